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

// Every file a run writes goes through here ("How files are written" in docs/ARCHITECTURE.md).

// Throws "Cannot create file NAME" when NAME is a read-only file, a folder or neither a regular
// file nor a link. Writes nothing.
void CheckOutputReplaceable(int dirFd, const std::string& name);

// One output in its temporary file; the destructor removes it unless committed. Failures are
// "Cannot create file NAME" (constructor, SetName) or "Stream write error" (Write, Flush).
// Flush sends the bytes to the disk and closes the file; Close only closes it, for a batch.
// Flush and Close may run on another thread than Commit, never at the same time.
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

    // The temporary file's status, kept through the rename; only before Close.
    bool Status(struct stat& st) const;
    // Another name to put the output in place under; before Commit.
    void SetName(const std::string& name);

    // Empty once committed or discarded.
    const std::string& TemporaryName() const { return tempName_; }
    std::size_t size() const { return size_; }

  private:
    friend class OutputBatch;
    // The rename alone, for a file whose bytes are on the disk already.
    void Rename();
    // How PutOver put the file in place, for TakeBack and DropEarlier.
    enum class Placed { Exchanged, Created, Replaced };
    // Exchanges the file with the earlier one of its name, so a batch can take it back.
    Placed PutOver();
    // Undoes PutOver where it can (not after Replaced).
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

// A folder's outputs, put in place together after one syncfs; dropping it removes them. The
// rename order and the take-back are in "How files are written" (docs/ARCHITECTURE.md).
// Failures are "Stream write error" or "Cannot create file NAME".
class OutputBatch {
  public:
    explicit OutputBatch(int dirFd) : dirFd_(dirFd) {}
    ~OutputBatch() = default;
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

    // Takes a fully written output; one created relative to another handle than the batch's
    // must come with that handle, which the batch keeps open while it needs it.
    void Add(std::unique_ptr<OutputFile> output, std::shared_ptr<const UniqueFd> handle = {});
    void PutInPlace() { Place(false); }
    // PutInPlace, then the fsync of each folder renamed into.
    void FinishFolder() { Place(true); }
    bool RenamedAny() const { return renamed_ || !otherFolders_.empty(); }

  private:
    // Members in reverse order of release: the output goes before the handle it names a file by.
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

// When NAME already holds the new bytes: Keep leaves it if it is a regular file with one name.
enum class IfSame { Rewrite, Keep };

// Writes and puts in place the whole output; with a batch, only when the batch puts it in place.
void WriteOutputFile(int dirFd, const std::string& name, const void* data, std::size_t size,
                     IfSame ifSame = IfSame::Rewrite, OutputBatch* batch = nullptr);

// WriteOutputFile without putting in place; the caller commits or drops the result.
std::unique_ptr<OutputFile> StartOutputFile(int dirFd, const std::string& name, const void* data,
                                            std::size_t size);

// Removes temporary files a killed run left in `dirFd`. Call only under the folder's FolderLock,
// before writing into the folder.
void RemoveLeftTemporaryFiles(int dirFd);

// fsyncs the folder after its renames. Throws "Stream write error"; a file system that cannot
// flush a folder passes.
void FlushFolder(int dirFd);

// Whether outputs are flushed before their rename (default on); off only for benchmarks.
void SetFlushOutputs(bool flush);

}  // namespace pq
