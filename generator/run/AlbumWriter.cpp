/*
 * Gathers one folder's album photograph by photograph, then passes its files to the output batch
 * and writes its page. For each photograph the caller uses WriteMade and then AddMade, or AddKept
 * alone, and calls Finish once at the end. owners_ holds the files the old manifest lists and
 * used_ the names this album has taken; together they settle which names are free and which old
 * files go.
 */
#include "run/AlbumWriter.h"

#include <algorithm>

#include <pixelquarry/Failure.h>

#include "files/ProgramFolder.h"
#include "run/RunPlanner.h"

namespace pq {
namespace {

// The folder's name as the album's title: its last part, "/" for the root.
std::string FolderTitle(const std::string& path) {
    // "/photos/spring" gives "spring"; a path without a slash is its own title.
    const std::size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return path;
    return path.substr(slash + 1);
}

}  // namespace

AlbumWriter::AlbumWriter(FolderWork& work, std::int32_t longest)
    : work_(work), recipe_(AlbumRecipe(longest)) {
    // The handle is shared because Finish passes it to the batch along with each album file.
    if (!work_.album) {
        work_.album = std::make_shared<const UniqueFd>(
            OpenProgramFolder(work_.folder, kAlbumFolderName, true));
    }
    RemoveLeftTemporaryFiles(work_.album->get());
    for (const auto& [photo, entry] : work_.albumManifest) {
        const std::vector<std::string> files = EntryFiles(entry);
        for (std::size_t i = 0; i < files.size() && i < entry.files.size(); ++i) {
            owners_[files[i]] = Owner{photo, entry.files[i]};
        }
    }
}

// used_ is left to ChooseNames, since KeepNamesFree asks here about names that are already in it.
bool AlbumWriter::FreeFor(const std::string& name, const std::string& photoName) const {
    // Nothing in the album folder has the name, or the very file of ours that the manifest
    // lists for this photograph (another photograph's file stays its own until the album
    // drops it; a file someone put under a listed name is not ours).
    const auto owner = owners_.find(name);
    if (owner != owners_.end()) {
        return owner->second.photo == photoName &&
               OwnFileStatus(work_.album->get(), name) == owner->second.file;
    }
    return !NameTaken(work_.album->get(), name);
}

// Display copy and tiles take the same attempt number, so one taken name moves the whole set on to
// "~1", "~2" and so on. The names are not reserved here; AddMade does that.
std::vector<std::string> AlbumWriter::ChooseNames(const std::string& photoName, std::size_t count) {
    const auto free = [&](const std::string& name) {
        return used_.count(name) == 0 && FreeFor(name, photoName);
    };
    const std::string stem = PictureStem(photoName);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::vector<std::string> names = PictureNames(stem, count, attempt);
        if (std::all_of(names.begin(), names.end(), free)) return names;
    }
    throw CannotCreateFile(stem + "_d.jpg", EEXIST);
}

AlbumWriter::WrittenPhoto AlbumWriter::WriteMade(const std::string& photoName,
                                                 MadeAlbumPictures& made) {
    AlbumPictures& pictures = made.pictures;
    const std::vector<std::string> names = ChooseNames(photoName, 1 + pictures.tiles.size());
    WrittenPhoto written;
    AlbumEntry& entry = written.entry;
    entry.photo.name = photoName;
    entry.photo.width = pictures.photo.width;
    entry.photo.height = pictures.photo.height;
    entry.photo.bytes = made.photoBytes;
    entry.photo.taken = pictures.taken;
    entry.modified = made.photoModified;
    entry.recipe = recipe_;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EncodedPicture& picture = i == 0 ? pictures.display : pictures.tiles[i - 1];
        const AlbumPicture shown{names[i], picture.size.width, picture.size.height};
        (i == 0 ? entry.photo.display : entry.photo.tiles.emplace_back()) = shown;
        auto output =
            StartOutputFile(work_.album->get(), names[i], picture.jpeg.data(), picture.jpeg.size());
        // Renaming a file keeps its inode, size and modified time, so the status taken from the
        // temporary file still fits once it has its final name.
        struct stat st {};
        if (!output->Status(st)) throw StreamWriteError(errno);
        entry.files.push_back(OwnFileOf(st));
        output->Close();
        written.outputs.push_back(std::move(output));
        // The swap gives the memory back at once, where clear() would keep the capacity.
        std::vector<unsigned char>().swap(picture.jpeg);
    }
    // The display copy serves as the last tile too: one more tile and file status, but no further
    // output. KeepNamesFree relies on it being last.
    if (pictures.displayIsTile) {
        entry.photo.tiles.push_back(entry.photo.display);
        entry.files.push_back(entry.files.front());
    }
    return written;
}

// Until this call the photograph has no entry and no names in used_, so a WrittenPhoto that is
// dropped leaves no trace in the album.
void AlbumWriter::AddMade(WrittenPhoto photo) {
    for (const std::string& file : EntryFiles(photo.entry)) used_.insert(file);
    entries_.push_back(std::move(photo.entry));
    // Stored as an index because entries_ may move its elements as it grows.
    pictures_.emplace_back(entries_.size() - 1, std::move(photo.outputs));
}

// The photograph must be in the manifest, or at() throws. Putting its names in used_ keeps Finish
// from removing the files.
void AlbumWriter::AddKept(const std::string& photoName) {
    const AlbumEntry& entry = work_.albumManifest.at(photoName);
    for (const std::string& file : EntryFiles(entry)) used_.insert(file);
    entries_.push_back(entry);
}

void AlbumWriter::KeepNamesFree(AlbumEntry& entry,
                                std::vector<std::unique_ptr<OutputFile>>& outputs) {
    const std::vector<std::string> old = EntryFiles(entry);
    const auto free = [&](const std::string& name) { return FreeFor(name, entry.photo.name); };
    if (std::all_of(old.begin(), old.end(), free)) return;
    // Given back first, or names this photograph no longer uses would stay blocked for those after
    // it.
    for (const std::string& name : old) used_.erase(name);
    // One name per file written; a tile that is the display copy (the last) shares its name.
    const std::vector<std::string> names = ChooseNames(entry.photo.name, outputs.size());
    for (std::size_t i = 0; i < names.size(); ++i) outputs[i]->SetName(names[i]);
    entry.photo.display.file = names[0];
    for (std::size_t i = 0; i < entry.photo.tiles.size(); ++i) {
        // With two files written and three pictures listed, tile 0 gets names[1] and tile 1, the
        // display copy, gets names[0].
        entry.photo.tiles[i].file = i + 1 < names.size() ? names[i + 1] : names[0];
    }
    used_.insert(names.begin(), names.end());
}

void AlbumWriter::Finish(OutputBatch& batch, const AlbumLinks& links, IfSame ifSame) {
    const int album = work_.album->get();
    // Goes by file name, so old files of a photograph whose new pictures got other names are
    // removed too.
    for (const auto& [file, owner] : owners_) {
        if (used_.count(file) == 0) RemoveOwnFile(album, file, owner.file);
    }
    // A name was free when its photograph came; someone may have put a file there since.
    for (auto& [index, outputs] : pictures_) KeepNamesFree(entries_[index], outputs);
    // Built only after KeepNamesFree, which may change the names in entries_.
    const std::string manifest = ManifestText(entries_);
    // The manifest goes ahead of the pictures: a picture in place that no manifest lists could not
    // be replaced or removed by a later run.
    if (manifest != ReadOwnFile(album, kAlbumManifestName, manifest.size())) {
        batch.Add(StartOutputFile(album, kAlbumManifestName, manifest.data(), manifest.size()),
                  work_.album);
    }
    for (auto& [index, outputs] : pictures_) {
        for (std::unique_ptr<OutputFile>& picture : outputs)
            batch.Add(std::move(picture), work_.album);
    }
    // The pointers were moved into the batch and are null now.
    pictures_.clear();

    std::vector<AlbumPhoto> photos;
    // Sorts copies, so the manifest keeps the order in which photographs were added.
    for (const AlbumEntry& entry : entries_) photos.push_back(entry.photo);
    std::stable_sort(photos.begin(), photos.end(), [](const AlbumPhoto& a, const AlbumPhoto& b) {
        return AlbumOrder(a.name, b.name);
    });
    const std::string page = AlbumPageText(FolderTitle(work_.path), photos, links);
    WriteOutputFile(work_.folder, kAlbumPageName, page.data(), page.size(), ifSame, &batch);
    work_.albumWritten = true;
    // The cover is the first tile of the page's first photograph, its path starting at the
    // photographs' folder.
    if (!photos.empty() && !photos.front().tiles.empty()) {
        const AlbumPicture& cover = photos.front().tiles.front();
        work_.albumCover = std::string(kAlbumFolderName) + "/" + cover.file;
        work_.albumCoverWidth = cover.width;
        work_.albumCoverHeight = cover.height;
    }
}

}  // namespace pq
