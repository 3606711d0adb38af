#include "pixelquarry/GalleriesPage.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <pixelquarry/Failure.h>
#include <pixelquarry/TextCodes.h>

#include "pages/AlbumText.h"
#include "pages/GalleriesPageMark.h"
#include "pages/Pages.h"
#include "pages/TextPage.h"

namespace pq {
namespace {

// A name or path as page text: the characters of markup as references, and control bytes
// (a newline in a folder's name among them), which a browser would show as nothing or as a
// space, as the replacement character, so that what is shown is plainly not a plain space.
std::string TextOf(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\xEF\xBF\xBD";
        } else if (const char* reference = CharacterReference(c)) {
            out += reference;
        } else {
            out += c;
        }
    }
    return out;
}

// A colour of the run for the style sheet: the galleries take it exactly as given, which a
// style sheet cannot do safely; hex digits alone (as "BBBBBB") go in, anything else leaves the
// browser's own colour.
std::string ColourRule(const std::string& selector, const char* property,
                       const std::string& colour) {
    if (!IsHexColour(colour)) return "";
    return selector + "{" + property + ":#" + colour + "}";
}

// A relative address of a file below the page's folder: each name encoded as a cell of the
// thumbnail list encodes it; "./" in front, so that a first name with a ":" is never read as
// the address's scheme.
std::string AddressBelow(const std::string& relative, const std::string& file) {
    std::string address = ".";
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        address +=
            "/" + NameForUrlAttribute(std::string_view(relative).substr(start, slash - start));
        start = slash + 1;
    }
    return address + "/" + NameForUrlAttribute(file);
}

std::string Count(std::size_t photos) {
    return std::to_string(photos) + (photos == 1 ? " photograph" : " photographs");
}

struct Shown {
    const ArchiveFolder* folder;
    std::string relative;  // "" for the page's own folder
    std::string name;
    std::size_t depth;
    bool below = false;  // something below it is shown
};

// The folders of the run below `top`, in order, with what of them is shown.
std::vector<Shown> ShownFolders(const std::string& top, const std::vector<ArchiveFolder>& folders) {
    const std::string prefix = top == "/" ? "/" : top + "/";
    std::vector<Shown> shown;
    for (const ArchiveFolder& folder : folders) {
        Shown entry{&folder, "", "", 0};
        if (folder.path == top) {
            entry.name = top == "/" ? "/" : top.substr(top.rfind('/') + 1);
        } else if (folder.path.size() > prefix.size() && folder.path.rfind(prefix, 0) == 0) {
            entry.relative = folder.path.substr(prefix.size());
            entry.name = entry.relative.substr(entry.relative.rfind('/') + 1);
            entry.depth = static_cast<std::size_t>(
                              std::count(entry.relative.begin(), entry.relative.end(), '/')) +
                          1;
        } else {
            continue;
        }
        shown.push_back(std::move(entry));
    }
    // Each folder shown marks the folders above it, which come before it in the run's order.
    std::vector<std::size_t> above;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::string& relative = shown[k].relative;
        while (!above.empty()) {
            const std::string& candidate = shown[above.back()].relative;
            const bool isAbove = shown[above.back()].depth == 0 ||
                                 (relative.size() > candidate.size() &&
                                  relative.compare(0, candidate.size(), candidate) == 0 &&
                                  relative[candidate.size()] == '/');
            if (isAbove) break;
            above.pop_back();
        }
        if (shown[k].folder->kind != ArchiveFolder::Kind::Nothing) {
            for (auto it = above.rbegin(); it != above.rend() && !shown[*it].below; ++it) {
                shown[*it].below = true;
            }
        }
        above.push_back(k);
    }
    return shown;
}

void AddStyleSheet(TextPage& page, const GallerySettings& settings) {
    const std::string coverWidth = std::to_string(std::max<std::int32_t>(settings.width, 0));
    const std::string coverHeight = std::to_string(std::max<std::int32_t>(settings.height, 0));
    page.push_back("<style>");
    page.push_back("body{margin:0;padding:1rem 1.25rem 2rem;font:16px/1.4 sans-serif}");
    page.push_back(ColourRule("body", "color", settings.text) +
                   ColourRule("body", "background", settings.bgcolor));
    page.push_back(ColourRule("a:link", "color", settings.link) +
                   ColourRule("a:visited", "color", settings.vlink) +
                   ColourRule("a:active", "color", settings.alink));
    page.push_back("h1{font-size:1.6rem;margin:0 0 .25rem}");
    page.push_back("h2,h3,h4,h5,h6{font-size:1.15rem;margin:0 0 .6rem}");
    page.push_back("h1,h2,h3,h4,h5,h6,.name,.path{overflow-wrap:anywhere}");
    page.push_back(".summary{margin:0 0 1.25rem;opacity:.75}");
    // A rule down the side of a folder's section shows what lies in it, also where the
    // section's last tiles are followed by those of the folder above.
    page.push_back(
        "section{margin:1.5rem 0 0;padding-left:.75rem;"
        "border-left:2px solid rgba(128,128,128,.35)}");
    page.push_back("section+.tiles{margin-top:1.5rem}");
    page.push_back(
        ".tiles{list-style:none;margin:0;padding:0;display:grid;gap:1rem;"
        "grid-template-columns:repeat(auto-fill,minmax(min(100%,max(9rem," +
        coverWidth + "px)),1fr))}");
    page.push_back(
        ".tile{display:flex;flex-direction:column;padding:.5rem;border-radius:6px;"
        "border:1px solid rgba(128,128,128,.35)}");
    page.push_back(
        ".tile a{text-decoration:none;color:inherit;display:flex;"
        "flex-direction:column;flex:1}");
    page.push_back(".tile a:hover .name,.tile a:focus .name{text-decoration:underline}");
    page.push_back(
        ".cover{display:flex;align-items:center;justify-content:center;"
        "min-height:min(" +
        coverHeight + "px,60vw);margin-bottom:.4rem}");
    page.push_back(".cover img{display:block;max-width:100%;height:auto}");
    page.push_back(".cover img.photo{object-fit:contain;width:min(100%," + coverWidth +
                   "px);height:min(" + coverHeight + "px,60vw)}");
    page.push_back(".name{font-weight:bold}");
    page.push_back(".path,.count{font-size:.85rem;opacity:.75}");
    page.push_back(".failed{border-style:dashed}");
    page.push_back(
        ".stopped{margin:0 0 1.25rem;padding:.5rem .75rem;border:1px dashed "
        "rgba(128,128,128,.6);border-radius:6px}");
    page.push_back(".stopped p{margin:0 0 .4rem}.stopped ul{margin:0;padding-left:1.25rem}");
    page.push_back(".failure{font-size:.85rem;margin:.3rem 0 0}");
    page.push_back("</style>");
}

std::string SizeAttributes(const GallerySettings& settings) {
    if (settings.width <= 0 || settings.height <= 0) return "";
    return " width='" + std::to_string(settings.width) + "' height='" +
           std::to_string(settings.height) + "'";
}

// An address below the page's folder of a file the program named itself.
std::string PathAddress(const std::string& path) {
    std::string address = ".";
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        address += "/" + AlbumUrlName(std::string_view(path).substr(start, slash - start));
        start = slash + 1;
    }
    return address;
}

// The album's tile as a gallery's cover: a path below its folder, of the program's own naming.
std::string AlbumCover(const Shown& shown, const ArchiveFolder& folder) {
    std::string href = AddressBelow(shown.relative, "");
    href.pop_back();  // the "/" before the empty name
    href += PathAddress(folder.albumCover).substr(1);
    const std::string size = folder.albumCoverWidth > 0 && folder.albumCoverHeight > 0
                                 ? " width='" + std::to_string(folder.albumCoverWidth) +
                                       "' height='" + std::to_string(folder.albumCoverHeight) + "'"
                                 : "";
    return "<span class='cover'><img src='" + href + "'" + size + " alt='' loading='lazy'></span>";
}

void AddTile(TextPage& page, const Shown& shown, const GallerySettings& settings) {
    const ArchiveFolder& folder = *shown.folder;
    const std::string path = TextOf(shown.relative.empty() ? "./" : shown.relative + "/");
    const std::string caption = "<span class='name'>" + TextOf(shown.name) +
                                "</span><span class='path'>" + path + "</span>";
    switch (folder.kind) {
        case ArchiveFolder::Kind::Gallery: {
            page.push_back(
                "<li class='tile'><a href='" +
                AddressBelow(shown.relative, folder.album ? "album.html" : "index.html") + "'>");
            page.push_back(!folder.albumCover.empty() ? AlbumCover(shown, folder)
                           : folder.photos.empty()
                               ? "<span class='cover'></span>"
                               : "<span class='cover'><img src='" +
                                     AddressBelow(shown.relative, ThumbnailName(folder.photos[0])) +
                                     "'" + SizeAttributes(settings) +
                                     " alt='' loading='lazy'></span>");
            page.push_back(caption + "<span class='count'>" + Count(folder.photos.size()) +
                           "</span></a></li>");
            break;
        }
        case ArchiveFolder::Kind::OnePhoto: {
            const std::string photo =
                AddressBelow(shown.relative, folder.photos.empty() ? "" : folder.photos[0]);
            page.push_back("<li class='tile'><a href='" + photo + "'>");
            page.push_back(folder.ownCover.empty()
                               ? "<span class='cover'></span>"
                               : "<span class='cover'><img class='photo' src='" +
                                     PathAddress(folder.ownCover) + "'" + SizeAttributes(settings) +
                                     " alt='' loading='lazy'></span>");
            page.push_back(caption + "<span class='count'>" + Count(1) + "</span></a></li>");
            break;
        }
        case ArchiveFolder::Kind::Failed:
            page.push_back("<li class='tile failed'>");
            page.push_back(caption + "<p class='failure'>No gallery: " + TextOf(folder.failure) +
                           "</p></li>");
            break;
        case ArchiveFolder::Kind::Nothing:
            break;
    }
}

// A folder of the run below the page's folder: its path below it ("" for the page's own
// folder); false for a folder outside it.
bool RelativeBelow(const std::string& top, const std::string& path, std::string& relative) {
    const std::string prefix = top == "/" ? "/" : top + "/";
    relative.clear();
    if (path == top) return true;
    if (path.size() <= prefix.size() || path.rfind(prefix, 0) != 0) return false;
    relative = path.substr(prefix.size());
    return true;
}

// How the top of the page names a folder: its path below the page's folder with a "/" after
// it ("./" for the page's own folder), or its whole path.
std::string ShownPath(const std::string& top, const std::string& path) {
    std::string relative;
    if (!RelativeBelow(top, path, relative)) return TextOf(path);
    return TextOf(relative.empty() ? "./" : relative + "/");
}

// What a stopped run says at the top of the page: where and why it stopped, and the folders
// after it that it did not reach, an earlier gallery of theirs linked.
void AddRunStop(TextPage& page, const std::string& top, const RunStop& stop) {
    page.push_back("<div class='stopped'>");
    page.push_back("<p>The run stopped at <span class='name'>" + ShownPath(top, stop.folder) +
                   "</span>: " + TextOf(stop.reason) + "</p>");
    const std::size_t count = stop.notReached.size();
    if (count == 0) {
        page.push_back("<p>It was the last folder of the run.</p>");
        page.push_back("</div>");
        return;
    }
    // The note on links only where there is one to follow.
    const bool anyGallery = std::any_of(stop.notReached.begin(), stop.notReached.end(),
                                        [](const RunStop::NotReached& f) { return f.gallery; });
    page.push_back("<p>" + std::to_string(count) + (count == 1 ? " folder" : " folders") +
                   " after it " + (count == 1 ? "was" : "were") + " not processed" +
                   (anyGallery ? "; where an earlier run made a gallery, it is linked:" : ":") +
                   "</p>");
    page.push_back("<ul>");
    for (const RunStop::NotReached& folder : stop.notReached) {
        std::string relative;
        if (folder.gallery && RelativeBelow(top, folder.path, relative)) {
            page.push_back("<li><a href='" + AddressBelow(relative, "index.html") + "'>" +
                           ShownPath(top, folder.path) + "</a></li>");
        } else {
            page.push_back("<li>" + ShownPath(top, folder.path) + "</li>");
        }
    }
    page.push_back("</ul>");
    page.push_back("</div>");
}

void AddSectionHeading(TextPage& page, const Shown& entry) {
    const std::string level = std::to_string(std::min<std::size_t>(entry.depth + 1, 6));
    page.push_back("<section>");
    // Below the first level, the path says where the heading's folder lies.
    const std::string path =
        entry.depth == 1 ? "" : " <span class='path'>" + TextOf(entry.relative + "/") + "</span>";
    page.push_back("<h" + level + ">" + TextOf(entry.name) + path + "</h" + level + ">");
}

void AddPageHead(TextPage& page, const std::string& title, const GallerySettings& settings) {
    page.push_back("<!DOCTYPE html>");
    page.push_back("<html lang='en'>");
    page.push_back("<head>");
    page.push_back("<meta charset='utf-8'>");
    page.push_back(kGalleriesPageMark);
    page.push_back("<meta name='viewport' content='width=device-width, initial-scale=1'>");
    page.push_back("<title>" + title + "</title>");
    AddStyleSheet(page, settings);
    page.push_back("</head>");
}

// How many galleries the page links, or that it links none.
void AddSummary(TextPage& page, const std::vector<Shown>& shown) {
    std::size_t galleries = 0;
    for (const Shown& entry : shown) {
        if (entry.folder->kind == ArchiveFolder::Kind::Gallery) ++galleries;
    }
    page.push_back("<p class='summary'>" +
                   (galleries == 0 ? std::string("No gallery below this folder.")
                                   : std::to_string(galleries) +
                                         (galleries == 1 ? " gallery" : " galleries")) +
                   "</p>");
}

// The tiles of the folders shown, in lists, within one nested section per folder below the
// top that holds some of them, headed by the folder's name.
void AddFolderSections(TextPage& page, const std::vector<Shown>& shown,
                       const GallerySettings& settings) {
    bool listOpen = false;
    std::vector<std::size_t> sections;  // the depths of the sections open
    auto closeList = [&] {
        if (listOpen) page.push_back("</ul>");
        listOpen = false;
    };
    for (const Shown& entry : shown) {
        const bool appears = entry.folder->kind != ArchiveFolder::Kind::Nothing;
        if (!appears && !entry.below) continue;
        while (!sections.empty() && sections.back() >= entry.depth) {
            closeList();
            page.push_back("</section>");
            sections.pop_back();
        }
        if (entry.below && entry.depth > 0) {
            closeList();
            AddSectionHeading(page, entry);
            sections.push_back(entry.depth);
        }
        if (appears) {
            if (!listOpen) page.push_back("<ul class='tiles'>");
            listOpen = true;
            AddTile(page, entry, settings);
        }
    }
    closeList();
    for (std::size_t k = 0; k < sections.size(); ++k) page.push_back("</section>");
}

}  // namespace

std::string GalleriesPageText(const std::string& top, const std::vector<ArchiveFolder>& folders,
                              const GallerySettings& settings, const RunStop* stop) {
    const std::vector<Shown> shown = ShownFolders(top, folders);
    const std::string title = TextOf(top == "/" ? "/" : top.substr(top.rfind('/') + 1));
    TextPage page;
    AddPageHead(page, title, settings);
    page.push_back("<body>");
    page.push_back("<h1>" + title + "</h1>");
    AddSummary(page, shown);
    if (stop != nullptr) AddRunStop(page, top, *stop);
    AddFolderSections(page, shown, settings);
    page.push_back("</body>");
    page.push_back("</html>");
    return RenderTextPage(page);
}

}  // namespace pq
