#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/FileIo.h"

namespace pq {

// Every file a run writes (pages, thumbnails, the banner picture) goes through here. The bytes
// go to a temporary file in the same folder, created relative to the folder's handle under a
// hidden, unpredictable name, and the file is renamed over its real name only when it is
// complete: the folder holds the old file or the new one, never an empty or cut one. An
// existing symbolic link or hard link of the name is replaced, never written through.

// Fails with "Cannot create file NAME" when an existing entry of that name must not be
// replaced: a regular file without write permission (no write bit at all counts as read-only
// even for root, as a read-only file does on other systems), a folder, or anything else that is
// neither a regular file nor a symbolic link. A free name passes. Nothing is written.
void CheckOutputReplaceable(int dirFd, const std::string& name);

// One output being written. The constructor checks the name as above and creates the
// temporary file ("Cannot create file NAME"); Write adds bytes ("Stream write error" when fewer
// are stored than asked); Flush sends them to the disk and closes the file ("Stream write
// error"); Close only closes it, for an output that an OutputBatch puts in place; Commit
// flushes the file unless that is done and renames it over its name. Until the output is in
// place the destructor (or Discard) removes the temporary file, so a failure or an abandoned
// output leaves the folder as it was. While the temporary file exists its name is registered
// for RemovePendingOutputs (PendingFiles.h). Flush and Close may run on another thread than Commit
// (a worker takes the wait for the disk off the thread that puts files in place), not at the same
// time.
class OutputFile {
  public:
    OutputFile(int dirFd, const std::string& name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Close();
    void Flush();
    void Commit();
    void Discard() noexcept;

    // The temporary file's status (its inode, size and time stay the same through the
    // rename), while it is open: before Close. False when it cannot be had.
    bool Status(struct stat& st) const;
    // Puts the output in place under another name than it was started with, checked as the
    // constructor checks its name ("Cannot create file NAME"); before Commit.
    void SetName(const std::string& name);

    // The hidden name the bytes go to until Commit; empty once the output is committed or
    // discarded.
    const std::string& TemporaryName() const { return tempName_; }
    std::size_t size() const { return size_; }

  private:
    friend class OutputBatch;
    // The rename alone, for a file whose bytes are on the disk already.
    void Rename();
    // How PutOver put the file in place, for TakeBack and DropEarlier.
    enum class Placed { Exchanged, Created, Replaced };
    // For a batch, which may have to take its renames back: puts the file over its name by an
    // exchange with the earlier file, which then waits under the temporary name; a new name is
    // renamed into; where the file system cannot exchange, the earlier file is replaced.
    Placed PutOver();
    // Undoes PutOver where it can (not after Replaced): the earlier file goes back under its
    // name, and the new one is removed. Never fails: what cannot be undone stays.
    void TakeBack(Placed placed) noexcept;
    // After every file of the batch is in place: removes the earlier file of an exchange.
    void DropEarlier(Placed placed) noexcept;

    int dirFd_;
    std::string name_;
    std::string tempName_;
    UniqueFd file_;
    int slot_ = -1;
    std::size_t size_ = 0;
    bool closed_ = false;
    bool flushed_ = false;
};

// The outputs of one folder's gallery, put in place together once every one of them is
// written, at the cost of one flush for all of them instead of one per file. Each output is
// written and closed in its temporary file, where it waits; until PutInPlace the folder holds
// exactly what it held before, and a failure, a signal or a dropped batch removes the waiting
// files. PutInPlace flushes the whole file system the folder is on (syncfs) and only after
// that renames the outputs over their names: the bytes of every file are on the disk before
// any of its names can point at it, so after a power loss each name holds the old file or the
// new one, whole. An ending signal lets the renames finish (RenameScope in PendingFiles.h).
//
// The renames go in this order, each rank in the order the outputs were added: outputs in
// another folder than the batch's (the album's hidden folder), then pictures (every name not
// ending in ".html"), then the pages other than "index.html", then "index.html". Renames
// that stop part way (a kill, a power loss, a failed rename) leave pages that name only files
// in place: an old page shows new pictures of the same names, never a missing one, and
// "index.html", which opens the rest, comes last. FinishFolder then flushes every folder
// renamed into, so that the names survive a power loss too.
//
// Every failure of the flush or of a rename is "Stream write error" or "Cannot create file
// NAME", as for a single output. The renames done before a failed one are then taken back (each
// file is put over its name by an exchange with the earlier one, which waits under the hidden
// name until every rename is done), so the folders hold what they held before; only on a file
// system that cannot exchange names (FAT, NFS) does such a failure leave the mixture above.
class OutputBatch {
  public:
    explicit OutputBatch(int dirFd) : dirFd_(dirFd) {}
    ~OutputBatch() = default;
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Takes an output whose bytes are all written (and that may be closed already; it is
    // closed here otherwise). An output created relative to another handle than the batch's
    // (another handle of the same folder, or a folder inside it) comes with that handle,
    // which the batch keeps open for as long as it needs it.
    void Add(std::unique_ptr<OutputFile> output, std::shared_ptr<const UniqueFd> handle = {});
    void PutInPlace() { Place(false); }
    // PutInPlace, then the flush of each folder this batch renamed a file into, before the
    // earlier files go: a failed flush takes the renames back too.
    void FinishFolder() { Place(true); }
    bool RenamedAny() const { return renamed_ || !otherFolders_.empty(); }

  private:
    // The members go in reverse order: the output (which may remove its temporary file)
    // before the handle it names the file by.
    struct Pending {
        std::shared_ptr<const UniqueFd> handle;
        std::unique_ptr<OutputFile> output;
        int rank = 0;
    };
    int RankOf(const OutputFile& output, const std::shared_ptr<const UniqueFd>& handle);
    void Place(bool flushFolders);
    void FlushFoldersOf(const std::vector<Pending>& outputs) const;

    int dirFd_;
    std::vector<Pending> pending_;
    // Folders other than the batch's that a file was renamed into, for their flush.
    std::vector<std::shared_ptr<const UniqueFd>> otherFolders_;
    bool renamed_ = false;
};

// What a write does when NAME already holds exactly the new bytes. Keep leaves such a file as
// it is when it is a regular file of its own (not a link, no second name): a re-run that
// changes nothing then writes nothing and waits for no disk. The name is checked all the same.
enum class IfSame { Rewrite, Keep };

// The whole output in one call: checks the name, writes the bytes to a temporary file and
// renames it over NAME. Afterwards NAME holds exactly these bytes, or, after a failure,
// whatever it held before.
// With a batch the output is put in place with the batch's others (as OutputBatch says), and
// NAME holds the new bytes only from then on.
void WriteOutputFile(int dirFd, const std::string& name, const void* data, std::size_t size,
                     IfSame ifSame = IfSame::Rewrite, OutputBatch* batch = nullptr);

// The first half of WriteOutputFile: checks the name and writes the bytes to a temporary
// file, which the caller flushes and commits (or drops) later.
std::unique_ptr<OutputFile> StartOutputFile(int dirFd, const std::string& name, const void* data,
                                            std::size_t size);

// Removes the temporary files that an earlier run left in the folder `dirFd` when it was
// killed before it could clean up (SIGKILL, the out-of-memory killer, a power loss): only
// regular files whose names are of the pattern this file gives its temporary files. To be
// called under the folder's lock (FolderLock), before the run writes into the folder, so that
// no file of a run at work can be taken for a left one. Whatever cannot be removed is left.
void RemoveLeftTemporaryFiles(int dirFd);

// Makes the renames of the folder `dirFd` durable: an fsync of the folder itself, once after
// its files are in place, so that after a power loss its names hold the new files (about
// 0.3 ms a folder on an ext4 disk, against 0.5 ms for each file's own flush). Fails with
// "Stream write error" when the disk fails; a file system that cannot flush a folder passes.
// Nothing is done while outputs are not flushed (SetFlushOutputs).
void FlushFolder(int dirFd);

// Whether outputs are flushed to the disk before they are renamed into place (on by default,
// so that a crash or power loss cannot leave an empty file under an output's name), by their
// own flush or by their batch's. For
// benchmarks that measure what the flush costs.
void SetFlushOutputs(bool flush);

}  // namespace pq
