#include "files/OutputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <pixelquarry/Failure.h>

#include "files/FileIo.h"
#include "files/PendingFiles.h"

namespace pq {
namespace {

std::atomic<bool> gFlushOutputs{true};

// A hidden name (the leading "." keeps it out of every listing) that nobody can guess ahead,
// so no other process can have put a file or a link there for us to find.
constexpr char kTemporaryPrefix[] = ".pixelquarry-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr std::size_t kTemporaryDigits = 16;
// A random name is taken only by a file someone put there, or by a chance of one in 2^64;
// after this many the output gives up as if the folder could not be written.
constexpr int kTemporaryNameAttempts = 8;

std::string NewTemporaryName() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        static std::atomic<std::uint64_t> counter{0};
        bits = static_cast<std::uint64_t>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter++ * 0x9E3779B97F4A7C15u);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name = kTemporaryPrefix;
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(bits >> shift) & 0xF];
    name += kTemporarySuffix;
    return name;
}

// Whether `name` is one NewTemporaryName gives: the prefix, 16 lower-case hex digits, the suffix.
bool IsTemporaryName(std::string_view name) {
    const std::string_view prefix = kTemporaryPrefix;
    const std::string_view suffix = kTemporarySuffix;
    if (name.size() != prefix.size() + kTemporaryDigits + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size(), kTemporaryDigits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Errors of a full or failing disk are reported as a failed write; anything else means the
// file could not be put in place under its name.
bool IsDiskFailure(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

// Whether NAME is a regular file of its own (one name, not a symbolic link) holding exactly
// these bytes. Any doubt (an error, a file that grows while it is read) answers no. Our own
// file is never a link.
bool HoldsExactly(int dirFd, const std::string& name, const void* data, std::size_t size) {
    const RegularFile file = OpenRegularFile(dirFd, name, Links::Refuse);
    if (file.fd.get() < 0 || file.status.st_nlink != 1 ||
        static_cast<std::uint64_t>(file.status.st_size) != size) {
        return false;
    }
    std::vector<char> held(size + 1);  // one byte more: a file that grew is seen
    const ssize_t got = ReadUpTo(file.fd.get(), held.data(), held.size());
    return got == static_cast<ssize_t>(size) && std::memcmp(held.data(), data, size) == 0;
}

}  // namespace

void CheckOutputReplaceable(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        throw CannotCreateFile(name, errno);
    }
    if (S_ISLNK(st.st_mode)) return;
    if (!S_ISREG(st.st_mode)) throw CannotCreateFile(name, 0);
    if ((st.st_mode & 0222) == 0) throw CannotCreateFile(name, EACCES);
    // A file this user may not write to is read-only for him, even though the rename would
    // be allowed by the folder's permissions.
    if (::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        throw CannotCreateFile(name, errno);
    }
}

OutputFile::OutputFile(int dirFd, const std::string& name) : dirFd_(dirFd), name_(name) {
    CheckOutputReplaceable(dirFd, name);
    // A replaced file keeps its permission bits (a gallery made readable for a web server
    // stays readable); a new one gets 0666 less the umask.
    struct stat old {};
    const bool replacesFile =
        ::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string tempName = NewTemporaryName();
        // A new file of our own, never one someone put there nor a link's target.
        const int fd = CreatePendingFile(
            dirFd, tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666, slot_);
        if (fd >= 0) {
            tempName_ = std::move(tempName);
            file_ = UniqueFd(fd);
            if (replacesFile)
                ::fchmod(fd, old.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID));
            return;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    throw CannotCreateFile(name, error);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() noexcept {
    file_.close();
    if (!tempName_.empty()) {
        ::unlinkat(dirFd_, tempName_.c_str(), 0);
        tempName_.clear();
    }
    ReleasePendingFile(std::exchange(slot_, -1));
}

bool OutputFile::Status(struct stat& st) const {
    return file_.get() >= 0 && ::fstat(file_.get(), &st) == 0;
}

void OutputFile::SetName(const std::string& name) {
    CheckOutputReplaceable(dirFd_, name);
    name_ = name;
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (file_.get() < 0) throw StreamWriteError();
    const auto* bytes = static_cast<const unsigned char*>(data);
    // One write stores everything on a working disk; the loop only takes up a write that an
    // interruption cut short. A write that stores nothing is a full or failing disk.
    while (size > 0) {
        const ssize_t written = ::write(file_.get(), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : 0;
            Discard();
            throw StreamWriteError(error);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        size_ += static_cast<std::size_t>(written);
    }
}

void OutputFile::Close() {
    if (closed_) return;
    // A network file system reports the failure to store the bytes here at the latest.
    const bool open = file_.get() >= 0;
    if (!open || !file_.close()) {
        const int error = open ? errno : 0;
        Discard();
        throw StreamWriteError(error);
    }
    closed_ = true;
}

void OutputFile::Flush() {
    if (flushed_) return;
    // A closed file is flushed by its batch, never alone.
    if (closed_ || file_.get() < 0) throw StreamWriteError();
    // Flushed before the rename, so that after a crash or power loss the name holds the old
    // bytes or the new ones, never a file whose data had not reached the disk yet. It costs a
    // few milliseconds per file (bench/output_flush_bench); for the many files of a folder an
    // OutputBatch shares one flush among them.
    const bool flushed =
        !gFlushOutputs.load(std::memory_order_relaxed) || ::fdatasync(file_.get()) == 0;
    if (!flushed) {
        const int error = errno;
        Discard();
        throw StreamWriteError(error);
    }
    Close();
    flushed_ = true;
}

void OutputFile::Commit() {
    if (tempName_.empty()) throw StreamWriteError();
    Flush();
    Rename();
}

void OutputFile::Rename() {
    if (tempName_.empty()) throw StreamWriteError();
    if (::renameat(dirFd_, tempName_.c_str(), dirFd_, name_.c_str()) != 0) {
        const int error = errno;
        Discard();
        if (IsDiskFailure(error)) throw StreamWriteError(error);
        throw CannotCreateFile(name_, error);
    }
    tempName_.clear();
    ReleasePendingFile(std::exchange(slot_, -1));
}

int OutputBatch::RankOf(const OutputFile& output, const std::shared_ptr<const UniqueFd>& handle) {
    if (handle && handle->get() != dirFd_) {
        struct stat own {};
        struct stat other {};
        // A duplicate of the batch's folder handle (the workers') names the same folder.
        const bool same = ::fstat(dirFd_, &own) == 0 && ::fstat(handle->get(), &other) == 0 &&
                          own.st_dev == other.st_dev && own.st_ino == other.st_ino;
        if (!same) return 0;
    }
    const std::string_view name = output.name_;
    if (!name.ends_with(".html")) return 1;
    return name == "index.html" ? 3 : 2;
}

OutputFile::Placed OutputFile::PutOver() {
    if (tempName_.empty()) throw StreamWriteError();
    if (::renameat2(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(), RENAME_EXCHANGE) == 0) {
        // The earlier entry waits under the temporary name. An exchange, unlike a rename, would
        // also take a folder that came under the name since it was checked: it goes back.
        struct stat earlier {};
        if (::fstatat(dirFd_, tempName_.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(earlier.st_mode)) {
            TakeBack(Placed::Exchanged);
            Discard();
            throw CannotCreateFile(name_, EISDIR);
        }
        return Placed::Exchanged;
    }
    const int error = errno;
    const bool created = error == ENOENT;
    if (!created && error != EINVAL && error != ENOSYS && error != ENOTSUP) {
        Discard();
        if (IsDiskFailure(error)) throw StreamWriteError(error);
        throw CannotCreateFile(name_, error);
    }
    Rename();
    return created ? Placed::Created : Placed::Replaced;
}

void OutputFile::TakeBack(Placed placed) noexcept {
    if (placed == Placed::Exchanged) {
        // The new file goes back under the temporary name, which Discard removes.
        ::renameat2(dirFd_, tempName_.c_str(), dirFd_, name_.c_str(), RENAME_EXCHANGE);
    } else if (placed == Placed::Created) {
        ::unlinkat(dirFd_, name_.c_str(), 0);
    }
}

void OutputFile::DropEarlier(Placed placed) noexcept {
    if (placed == Placed::Exchanged) Discard();
}

void OutputBatch::Add(std::unique_ptr<OutputFile> output, std::shared_ptr<const UniqueFd> handle) {
    // Closed now: a folder of thousands of photographs must not hold a handle per file.
    output->Close();
    const int rank = RankOf(*output, handle);
    pending_.push_back({std::move(handle), std::move(output), rank});
}

void OutputBatch::Place(bool flushFolders) {
    if (pending_.empty()) {
        // Renamed into earlier (by PutInPlace) and not flushed yet.
        if (flushFolders) {
            for (const std::shared_ptr<const UniqueFd>& folder : otherFolders_)
                FlushFolder(folder->get());
            if (renamed_) FlushFolder(dirFd_);
        }
        return;
    }
    // Whatever fails, nothing of this batch stays pending: the outputs not renamed are removed
    // when the vector is cleared.
    std::vector<Pending> outputs = std::exchange(pending_, {});
    std::stable_sort(outputs.begin(), outputs.end(),
                     [](const Pending& a, const Pending& b) { return a.rank < b.rank; });
    if (gFlushOutputs.load(std::memory_order_relaxed)) {
        // One flush of the file system, not one per file: the journal commits once for every
        // file of the batch (and for any other writer's, which is the price). The kernel
        // reports a failure to store any of them here, since the folder's handle was opened
        // before they were written. Only after it has returned may a name point at a new file.
        if (::syncfs(dirFd_) != 0) {
            // A system that forbids the call still lets the whole machine be flushed.
            if (errno != ENOSYS) throw StreamWriteError(errno);
            ::sync();
        }
    }
    // Room for the folders to flush, so that nothing between the renames can fail to allocate.
    otherFolders_.reserve(otherFolders_.size() +
                          static_cast<std::size_t>(std::count_if(
                              outputs.begin(), outputs.end(),
                              [](const Pending& pending) { return pending.rank == 0; })));
    std::vector<OutputFile::Placed> placed;
    placed.reserve(outputs.size());
    {
        const RenameScope renaming;
        try {
            for (Pending& pending : outputs) placed.push_back(pending.output->PutOver());
            if (flushFolders) FlushFoldersOf(outputs);
        } catch (...) {
            for (std::size_t k = placed.size(); k-- > 0;) outputs[k].output->TakeBack(placed[k]);
            throw;
        }
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        outputs[k].output->DropEarlier(placed[k]);
        if (outputs[k].rank != 0) {
            renamed_ = true;
        } else if (std::find(otherFolders_.begin(), otherFolders_.end(), outputs[k].handle) ==
                   otherFolders_.end()) {
            otherFolders_.push_back(outputs[k].handle);
        }
    }
}

void OutputBatch::FlushFoldersOf(const std::vector<Pending>& outputs) const {
    std::vector<const UniqueFd*> flushed;
    bool own = false;
    for (const Pending& pending : outputs) {
        if (pending.rank != 0) {
            own = true;
        } else if (std::find(flushed.begin(), flushed.end(), pending.handle.get()) ==
                   flushed.end()) {
            flushed.push_back(pending.handle.get());
            FlushFolder(pending.handle->get());
        }
    }
    if (own) FlushFolder(dirFd_);
}

std::unique_ptr<OutputFile> StartOutputFile(int dirFd, const std::string& name, const void* data,
                                            std::size_t size) {
    auto output = std::make_unique<OutputFile>(dirFd, name);
    output->Write(data, size);
    return output;
}

void WriteOutputFile(int dirFd, const std::string& name, const void* data, std::size_t size,
                     IfSame ifSame, OutputBatch* batch) {
    if (ifSame == IfSame::Keep) {
        CheckOutputReplaceable(dirFd, name);
        if (HoldsExactly(dirFd, name, data, size)) return;
    }
    std::unique_ptr<OutputFile> output = StartOutputFile(dirFd, name, data, size);
    if (batch) {
        batch->Add(std::move(output));
    } else {
        output->Commit();
    }
}

void RemoveLeftTemporaryFiles(int dirFd) {
    std::vector<std::string> left;
    DirectoryReader reader(dirFd);
    while (const dirent* entry = reader.Next()) {
        if (IsTemporaryName(entry->d_name)) left.emplace_back(entry->d_name);
    }
    for (const std::string& name : left) {
        // A link, a folder or a pipe of such a name was not made by us: it stays.
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(dirFd, name.c_str(), 0);
        }
    }
}

void FlushFolder(int dirFd) {
    if (!gFlushOutputs.load(std::memory_order_relaxed)) return;
    // One flush per folder and run, not per file: the renames are journalled together, so it
    // costs less than one file's flush (bench/README, "The folder's flush").
    if (::fsync(dirFd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP) return;
    throw StreamWriteError(errno);
}

void SetFlushOutputs(bool flush) { gFlushOutputs.store(flush); }

}  // namespace pq
