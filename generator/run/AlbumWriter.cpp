#include "run/AlbumWriter.h"

#include <algorithm>

#include <pixelquarry/Failure.h>

#include "files/ProgramFolder.h"
#include "run/RunPlanner.h"

namespace pq {
namespace {

// The folder's name as the album's title: its last part, "/" for the root.
std::string FolderTitle(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (path == "/" || slash == std::string::npos) return path;
    return path.substr(slash + 1);
}

}  // namespace

AlbumWriter::AlbumWriter(FolderWork& work, std::int32_t longest)
    : work_(work), recipe_(AlbumRecipe(longest)) {
    if (!work_.album) {
        work_.album = std::make_shared<const UniqueFd>(
            OpenProgramFolder(work_.folder, kAlbumFolderName, true));
    }
    RemoveLeftTemporaryFiles(work_.album->get());
    for (const auto& [photo, entry] : work_.albumManifest) {
        for (const std::string& file : EntryFiles(entry)) owners_[file] = photo;
    }
}

std::vector<std::string> AlbumWriter::ChooseNames(const std::string& photoName, std::size_t count) {
    const int album = work_.album->get();
    // A name is free for this photograph when no other photograph of the album has it, and
    // nothing in the album folder has it, or a regular file of ours that the manifest lists
    // for this very photograph (another photograph's file stays its own until the album drops
    // it).
    const auto free = [&](const std::string& name) {
        if (used_.count(name) > 0) return false;
        const auto owner = owners_.find(name);
        if (owner != owners_.end()) {
            return owner->second == photoName && OwnFileStatus(album, name).has_value();
        }
        return !NameTaken(album, name);
    };
    const std::string stem = PictureStem(photoName);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::vector<std::string> names = PictureNames(stem, count, attempt);
        if (std::all_of(names.begin(), names.end(), free)) return names;
    }
    throw CannotCreateFile(stem + "_d.jpg", EEXIST);
}

void AlbumWriter::AddMade(const std::string& photoName, MadeAlbumPictures& made) {
    AlbumPictures& pictures = made.pictures;
    const std::vector<std::string> names = ChooseNames(photoName, 1 + pictures.tiles.size());
    AlbumEntry entry;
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
        entry.fileBytes.push_back(picture.jpeg.size());
        auto output =
            StartOutputFile(work_.album->get(), names[i], picture.jpeg.data(), picture.jpeg.size());
        output->Close();
        pictures_.push_back(std::move(output));
        std::vector<unsigned char>().swap(picture.jpeg);
        used_.insert(names[i]);
    }
    entries_.push_back(std::move(entry));
}

void AlbumWriter::AddKept(const std::string& photoName) {
    const AlbumEntry& entry = work_.albumManifest.at(photoName);
    for (const std::string& file : EntryFiles(entry)) used_.insert(file);
    entries_.push_back(entry);
}

void AlbumWriter::Finish(OutputBatch& batch, const AlbumLinks& links, IfSame ifSame) {
    const int album = work_.album->get();
    for (const auto& [photo, entry] : work_.albumManifest) {
        for (const std::string& file : EntryFiles(entry)) {
            if (used_.count(file) == 0) RemoveOwnFile(album, file);
        }
    }
    const std::string manifest = ManifestText(entries_);
    if (manifest != ReadOwnFile(album, kAlbumManifestName, manifest.size())) {
        batch.Add(StartOutputFile(album, kAlbumManifestName, manifest.data(), manifest.size()),
                  work_.album);
    }
    for (std::unique_ptr<OutputFile>& picture : pictures_) {
        batch.Add(std::move(picture), work_.album);
    }
    pictures_.clear();
    batch.AlsoFlushFolder(work_.album);

    std::vector<AlbumPhoto> photos;
    for (const AlbumEntry& entry : entries_) photos.push_back(entry.photo);
    std::stable_sort(photos.begin(), photos.end(), [](const AlbumPhoto& a, const AlbumPhoto& b) {
        return AlbumOrder(a.name, b.name);
    });
    const std::string page = AlbumPageText(FolderTitle(work_.path), photos, links);
    WriteOutputFile(work_.folder, kAlbumPageName, page.data(), page.size(), ifSame, &batch);
    work_.albumWritten = true;
    if (!photos.empty() && !photos.front().tiles.empty()) {
        const AlbumPicture& cover = photos.front().tiles.front();
        work_.albumCover = std::string(kAlbumFolderName) + "/" + cover.file;
        work_.albumCoverWidth = cover.width;
        work_.albumCoverHeight = cover.height;
    }
}

}  // namespace pq
