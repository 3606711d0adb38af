#include "CliOptions.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string_view>

#include <pixelquarry/FolderList.h>
#include <pixelquarry/Jobs.h>
#include <pixelquarry/TextCodes.h>
#include <pixelquarry/WholeNumber.h>
#include <pixelquarry/WorkingFolder.h>

namespace pqcli {
namespace {

// The arguments as the writable array of C strings getopt_long takes; it may permute them.
class ArgumentVector {
  public:
    explicit ArgumentVector(const std::vector<std::string>& arguments) : storage_(arguments) {
        for (std::string& argument : storage_) pointers_.push_back(argument.data());
        pointers_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(storage_.size()); }
    char** Data() { return pointers_.data(); }
    // The argument now at `index`, empty past the end.
    std::string At(int index) const { return index < Count() ? pointers_[index] : ""; }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

std::optional<pq::FrameLayout> LayoutNamed(const std::string& name) {
    if (name == "left") return pq::FrameLayout::Left;
    if (name == "top") return pq::FrameLayout::Top;
    if (name == "right") return pq::FrameLayout::Right;
    if (name == "bottom") return pq::FrameLayout::Bottom;
    return std::nullopt;
}

// What an option does to `options` with its value ("" for a flag): the usage error when the
// value is not one it takes, "" otherwise.
using ApplyFunction = std::string (*)(const std::string& value, CliOptions& options);

// A thumbnail side of 0 or less gives empty thumbnails in place of good ones, and one over
// libjpeg's limit fails every photograph: neither is what a user means, so both are refused
// before anything is written. (The window keeps its own rule.)
std::string SetSide(const char* option, const std::string& value, std::int32_t& side) {
    const std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
    if (!number) return std::string("--") + option + ": not a whole number: '" + value + "'";
    if (*number < 1 || *number > pq::kLargestThumbnailSide) {
        return std::string("--") + option + ": takes a whole number from 1 to " +
               std::to_string(pq::kLargestThumbnailSide) + ": '" + value + "'";
    }
    side = *number;
    return "";
}

std::string SetWidth(const std::string& value, CliOptions& options) {
    return SetSide("width", value, options.settings.width);
}

std::string SetHeight(const std::string& value, CliOptions& options) {
    return SetSide("height", value, options.settings.height);
}

// A page colour: three or six hex digits, with or without one '#'. The page puts its own '#'
// before the digits, so a colour given with one is stored without it; anything else (a
// colour name, say) would be written after that '#' and shown as some other colour.
template <std::string pq::GallerySettings::*colour>
std::string SetColour(const char* option, const std::string& value, CliOptions& options) {
    const std::string_view digits =
        !value.empty() && value[0] == '#' ? std::string_view(value).substr(1) : value;
    if (!pq::IsHexColour(digits)) {
        return std::string("--") + option +
               ": takes three or six hex digits, with or without '#': '" + value + "'";
    }
    options.settings.*colour = std::string(digits);
    return "";
}

std::string SetText(const std::string& value, CliOptions& options) {
    return SetColour<&pq::GallerySettings::text>("text", value, options);
}
std::string SetBgcolor(const std::string& value, CliOptions& options) {
    return SetColour<&pq::GallerySettings::bgcolor>("bgcolor", value, options);
}
std::string SetLink(const std::string& value, CliOptions& options) {
    return SetColour<&pq::GallerySettings::link>("link", value, options);
}
std::string SetVlink(const std::string& value, CliOptions& options) {
    return SetColour<&pq::GallerySettings::vlink>("vlink", value, options);
}
std::string SetAlink(const std::string& value, CliOptions& options) {
    return SetColour<&pq::GallerySettings::alink>("alink", value, options);
}

std::string SetLayout(const std::string& value, CliOptions& options) {
    const std::optional<pq::FrameLayout> layout = LayoutNamed(value);
    if (!layout) return "--layout: takes left, top, right or bottom: '" + value + "'";
    options.settings.layout = *layout;
    return "";
}

std::string SetJobs(const std::string& value, CliOptions& options) {
    const std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
    if (!number || *number < 1 || *number > pq::kMostJobs) {
        return "--jobs: takes a whole number from 1 to " + std::to_string(pq::kMostJobs) + ": '" +
               value + "'";
    }
    options.jobs = *number;
    return "";
}

// The largest N of --shard K/N: far more tasks than any array job runs, few enough that the
// shares' loads are kept in memory without a thought.
constexpr std::int32_t kMostShards = 100000;

// K/N: share K (from 0) of N, as an array job numbers its tasks.
std::string SetShard(const std::string& value, CliOptions& options) {
    const std::size_t slash = value.find('/');
    const std::optional<std::int32_t> index =
        slash == std::string::npos ? std::nullopt : pq::ParseWholeNumber(value.substr(0, slash));
    const std::optional<std::int32_t> count =
        slash == std::string::npos ? std::nullopt : pq::ParseWholeNumber(value.substr(slash + 1));
    if (!index || !count || *index < 0 || *index >= *count || *count > kMostShards) {
        return "--shard: takes K/N, whole numbers with 0 <= K < N <= " +
               std::to_string(kMostShards) + ": '" + value + "'";
    }
    options.shardIndex = static_cast<std::size_t>(*index);
    options.shardCount = static_cast<std::size_t>(*count);
    return "";
}

// Display copies smaller than a phone's screen would be blurred there, and larger than an 8K
// screen would only be slower.
std::string SetAlbumSize(const std::string& value, CliOptions& options) {
    constexpr std::int32_t kSmallest = 320, kLargest = 8192;
    const std::optional<std::int32_t> number = pq::ParseWholeNumber(value);
    if (!number || *number < kSmallest || *number > kLargest) {
        return "--album-size: takes a whole number from " + std::to_string(kSmallest) + " to " +
               std::to_string(kLargest) + ": '" + value + "'";
    }
    options.albumSize = *number;
    options.albumSizeGiven = true;
    return "";
}

template <bool CliOptions::*flag>
std::string SetFlag(const std::string&, CliOptions& options) {
    options.*flag = true;
    return "";
}

std::string SetNoGalleriesPage(const std::string&, CliOptions& options) {
    options.galleriesPage = false;
    return "";
}

std::string SetNoAutoOrient(const std::string&, CliOptions& options) {
    options.settings.autoOrient = false;
    return "";
}

std::string SetSmooth(const std::string&, CliOptions& options) {
    options.settings.smooth = true;
    return "";
}

// Every option: its long name (none for -0), whether it takes a value, its short letter
// (0: none) and what it does.
struct OptionRow {
    const char* name;
    bool takesValue;
    char letter;
    ApplyFunction apply;
};

using pq::GallerySettings;
const OptionRow kOptionRows[] = {
    {"width", true, 0, SetWidth},
    {"height", true, 0, SetHeight},
    {"text", true, 0, SetText},
    {"bgcolor", true, 0, SetBgcolor},
    {"link", true, 0, SetLink},
    {"vlink", true, 0, SetVlink},
    {"alink", true, 0, SetAlink},
    {"layout", true, 0, SetLayout},
    {"recursive", false, 'r', SetFlag<&CliOptions::recursive>},
    {"tree", false, 0, SetFlag<&CliOptions::tree>},
    {"keep-going", false, 0, SetFlag<&CliOptions::keepGoing>},
    {"jobs", true, 'j', SetJobs},
    {"update", false, 0, SetFlag<&CliOptions::update>},
    {"no-auto-orient", false, 0, SetNoAutoOrient},
    {"no-galleries-page", false, 0, SetNoGalleriesPage},
    {"smooth", false, 0, SetSmooth},
    {"album", false, 0, SetFlag<&CliOptions::album>},
    {"album-size", true, 0, SetAlbumSize},
    {"print-folders", false, 0, SetFlag<&CliOptions::printFolders>},
    {"shard", true, 0, SetShard},
    {nullptr, false, '0', SetFlag<&CliOptions::nulSeparated>},
    {"quiet", false, 0, SetFlag<&CliOptions::quiet>},
    {"help", false, 'h', SetFlag<&CliOptions::showHelp>},
    {"version", false, 0, SetFlag<&CliOptions::showVersion>},
};
constexpr int kRowCount = static_cast<int>(std::size(kOptionRows));

// getopt_long gives a short option's letter and a long option's row index offset by this, so
// that the two never meet.
constexpr int kLongOptionBase = 1000;

// The row of what getopt_long returned, or null.
const OptionRow* RowOf(int id) {
    if (id >= kLongOptionBase && id < kLongOptionBase + kRowCount) {
        return &kOptionRows[id - kLongOptionBase];
    }
    for (const OptionRow& row : kOptionRows) {
        if (row.letter != 0 && row.letter == id) return &row;
    }
    return nullptr;
}

// getopt_long's tables, made from kOptionRows.
struct GetoptTables {
    std::vector<option> longOptions;
    std::string shortOptions;
};

const GetoptTables& Tables() {
    static const GetoptTables tables = [] {
        GetoptTables made;
        // ':' first: a missing value is told apart from an unknown option.
        made.shortOptions = ":";
        for (int k = 0; k < kRowCount; ++k) {
            const OptionRow& row = kOptionRows[k];
            if (row.name != nullptr) {
                made.longOptions.push_back({row.name,
                                            row.takesValue ? required_argument : no_argument,
                                            nullptr, kLongOptionBase + k});
            }
            if (row.letter != 0) {
                made.shortOptions += row.letter;
                if (row.takesValue) made.shortOptions += ':';
            }
        }
        made.longOptions.push_back({nullptr, 0, nullptr, 0});
        return made;
    }();
    return tables;
}

// The option as the user knows it: "--width", or "-j" for a letter of its own given alone.
std::string Spelling(const OptionRow& row, bool asLetter) {
    if (asLetter || row.name == nullptr) return std::string("-") + row.letter;
    return std::string("--") + row.name;
}

// Edits (a letter left out, added, changed, or two neighbours swapped) from a to b.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The one long option within two edits of a misspelt `name`, when no other is as close.
std::string CloseOption(const std::string& name) {
    std::string best;
    std::size_t bestDistance = 3;
    bool tie = false;
    for (const OptionRow& row : kOptionRows) {
        if (row.name == nullptr) continue;
        const std::size_t distance = EditDistance(name, row.name);
        if (distance < bestDistance) {
            best = row.name, bestDistance = distance, tie = false;
        } else if (distance == bestDistance) {
            tie = true;
        }
    }
    return tie || best.empty() ? std::string() : "--" + best;
}

// The usage error for the word getopt_long refused (`id` is what it returned): an option
// without its value, a flag given a value with "=", an unknown option or an abbreviation
// that fits more than one.
std::string RefusedWordError(int id, const std::string& word) {
    const bool longWord = word.rfind("--", 0) == 0;
    const OptionRow* row = RowOf(optopt);
    if (id == ':' && row != nullptr) return Spelling(*row, !longWord) + ": missing value";
    if (row != nullptr && longWord) return Spelling(*row, false) + ": takes no value";
    if (!longWord) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    const std::string name = word.substr(2, word.find('=') - 2);
    for (const OptionRow& candidate : kOptionRows) {
        // A prefix that getopt_long did not take is one of two or more options.
        if (candidate.name != nullptr && !name.empty() &&
            std::string_view(candidate.name).starts_with(name)) {
            return "option '--" + name + "' is ambiguous";
        }
    }
    const std::string close = CloseOption(name);
    return "unknown option '--" + name + "'" +
           (close.empty() ? "" : "; did you mean '" + close + "'?");
}

// The usage error of options that do not go together or of a FOLDER count other than one.
std::string CombinationError(const CliOptions& options, int folders) {
    if (options.nulSeparated && !options.printFolders) return "-0 goes with --print-folders";
    if (options.shardCount > 0 && !options.recursive && !options.tree) {
        return "--shard goes with -r or --tree";
    }
    // A size given for no album is a mistake the user should hear of, not a silent no-op.
    if (options.albumSizeGiven && !options.album) return "--album-size goes with --album";
    if (folders == 0) return "no FOLDER given";
    if (folders > 1) return "more than one FOLDER given";
    return "";
}

}  // namespace

std::string UsageText() {
    return "Usage: pixelquarry-cli [OPTIONS] FOLDER\n"
           "Writes a web gallery (index.html, thumb_info.html, thumbs.html, thumbnails and\n"
           "pixelquarry.jpg) into FOLDER when it holds two or more .jpg or .jpeg files.\n"
           "\n"
           "  --width N, --height N   thumbnail size in pixels, 1 to 65500 (default 90)\n"
           "  --text C, --bgcolor C, --link C, --vlink C, --alink C\n"
           "                          page colours, three or six hex digits, with or\n"
           "                          without '#' (defaults BBBBBB, 000000, BBBBBB, BBBBBB,\n"
           "                          BBBBBB)\n"
           "  --layout left|top|right|bottom\n"
           "                          where the thumbnail frame sits (default left)\n"
           "  -r, --recursive         also FOLDER's direct subfolders, in list order\n"
           "  --tree                  FOLDER and every folder below it, depth first\n"
           "                          (hidden folders and links to folders are left out)\n"
           "  --keep-going            report a photograph that fails, leave it out of its\n"
           "                          gallery and go on; exit status 1 at the end\n"
           "  -j, --jobs N            make up to N thumbnails at once (default: one per CPU\n"
           "                          this process may use; 1 makes them one after another)\n"
           "  --update                remake a thumbnail only when it is missing, not newer\n"
           "                          than its photograph, or not a JPEG of the size and\n"
           "                          kind (baseline or progressive, turned or not, smooth\n"
           "                          or not) this run would write\n"
           "  --no-auto-orient        thumbnails show the pixels as stored, not turned as\n"
           "                          the photo's Exif orientation says\n"
           "  --no-galleries-page     with -r or --tree: write no galleries.html into\n"
           "                          FOLDER (by default it links every gallery of the run)\n"
           "  --smooth                thumbnails average the photo pixels under each of\n"
           "                          their pixels (calm on fine texture) instead of taking\n"
           "                          one of them\n"
           "  --album                 also write album.html beside each gallery: a page\n"
           "                          for phones and large screens with a viewer, and\n"
           "                          per photograph a display copy and grid thumbnails\n"
           "                          in the hidden folder .pixelquarry-album (no Exif)\n"
           "  --album-size N          with --album: the display copies' longest side,\n"
           "                          320 to 8192 pixels (default 2048)\n"
           "  --print-folders         print the folders the options select, one per line in\n"
           "                          the order a run takes them, and write nothing\n"
           "  -0                      with --print-folders: end each folder with a NUL byte\n"
           "  --shard K/N             with -r or --tree: only share K (0 to N-1) of N of\n"
           "                          the folders, split by photographs; no galleries.html\n"
           "  --quiet                 draw no progress bar, name no folder left without a\n"
           "                          gallery and print no gallery addresses\n"
           "  -h, --help              show this text\n"
           "  --version               show the version\n";
}

std::string AbsoluteFolderPath(const std::string& argument, const std::string& workingFolder) {
    std::string joined =
        (!argument.empty() && argument[0] == '/') ? argument : workingFolder + "/" + argument;
    std::string result;
    std::istringstream parts(joined);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".") continue;
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

namespace {

pq::FolderSet AllRequestedFolders(const CliOptions& options) {
    if (options.tree) return pq::FolderSet::WholeTree(options.folder);
    if (!options.recursive) return pq::FolderSet::OneFolder(options.folder);
    // FOLDER opened in the folder list has its own entry selected: the set is that entry and
    // every entry listed after it.
    return pq::FolderSet::FromFolderList(pq::FolderList(options.folder), true);
}

}  // namespace

pq::FolderSet RequestedFolders(const CliOptions& options) {
    pq::FolderSet folders = AllRequestedFolders(options);
    if (options.shardCount == 0) return folders;
    return folders.Share(options.shardIndex, options.shardCount);
}

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    ArgumentVector argv(arguments);
    CliOptions options;
    ParseResult result;
    optind = 0;  // full reinitialisation, so the parser can be called more than once
    opterr = 0;
    int id;
    const GetoptTables& tables = Tables();
    while ((id = getopt_long(argv.Count(), argv.Data(), tables.shortOptions.c_str(),
                             tables.longOptions.data(), nullptr)) != -1) {
        const OptionRow* row = RowOf(id);
        result.usageError = row == nullptr ? RefusedWordError(id, argv.At(optind - 1))
                                           : row->apply(optarg ? optarg : "", options);
        if (!result.usageError.empty()) return result;
    }
    if (!options.showHelp && !options.showVersion) {
        result.usageError = CombinationError(options, argv.Count() - optind);
        if (!result.usageError.empty()) return result;
        options.folder = AbsoluteFolderPath(argv.At(optind), pq::WorkingFolder());
    }
    result.options = options;
    return result;
}

}  // namespace pqcli
