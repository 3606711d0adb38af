// Makes the Nth call of one system function fail in the process it is preloaded into, in the
// manner of SQLite's I/O-error and out-of-memory loops. Calls are counted from the moment the
// program's main function sets its locale (its first act), so the dynamic loader's and the C
// library's start-up are left alone.
//
//   PQ_FAIL_CALL    open (open and openat), read, write, fsync (fsync and fdatasync),
//                   syncfs, rename (renameat and renameat2), unlink (unlinkat) or malloc
//   PQ_FAIL_AT      N, counted from 1
//   PQ_FAIL_REPORT  a file created when the Nth call is reached and failed, so that the caller
//                   knows when N has passed the calls the run makes
//
// Reads and writes on the standard streams are not counted: the program's messages are what
// the test reads. A failed call sets errno to EIO (ENOMEM for malloc), or to the number in
//   PQ_FAIL_ERRNO   when set (28, ENOSPC, makes the disk look full)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

static atomic_int armed;
static atomic_long calls;
static long failAt = -1;
static char failCall[16];
static int failErrno = EIO;
static int killInstead;

static void Report(void) {
    const char* path = getenv("PQ_FAIL_REPORT");
    if (path == NULL) return;
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) syscall(SYS_close, fd);
}

// Whether this call of `name` is the one to fail.
static int FailNow(const char* name) {
    if (!atomic_load(&armed) || strcmp(name, failCall) != 0) return 0;
    if (atomic_fetch_add(&calls, 1) + 1 != failAt) return 0;
    Report();
    if (killInstead) syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
    return 1;
}

char* setlocale(int category, const char* locale) {
    static char* (*real)(int, const char*);
    // Through a data pointer, as POSIX has dlsym's result turned into a function's.
    if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "setlocale");
    char* result = real(category, locale);
    if (!atomic_load(&armed)) {
        const char* call = getenv("PQ_FAIL_CALL");
        const char* at = getenv("PQ_FAIL_AT");
        if (call != NULL && at != NULL && strlen(call) < sizeof failCall) {
            strcpy(failCall, call);
            failAt = atol(at);
            const char* number = getenv("PQ_FAIL_ERRNO");
            if (number != NULL) failErrno = atoi(number);
            killInstead = getenv("PQ_FAIL_KILL") != NULL;
            atomic_store(&armed, 1);
        }
    }
    return result;
}

// The C library's own function of that name, looked up once.
#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (real_##name == NULL) *(void**)&real_##name = dlsym(RTLD_NEXT, #name)

static mode_t ModeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (FailNow("open")) return errno = failErrno, -1;
    REAL(open);
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (FailNow("open")) return errno = failErrno, -1;
    REAL(open64);
    return real_open64(path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (FailNow("open")) return errno = failErrno, -1;
    REAL(openat);
    return real_openat(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    if (FailNow("open")) return errno = failErrno, -1;
    REAL(openat64);
    return real_openat64(dirFd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
    if (fd > 2 && FailNow("read")) return errno = failErrno, -1;
    REAL(read);
    return real_read(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    if (fd > 2 && FailNow("write")) return errno = failErrno, -1;
    REAL(write);
    return real_write(fd, buffer, size);
}

int fsync(int fd) {
    if (FailNow("fsync")) return errno = failErrno, -1;
    REAL(fsync);
    return real_fsync(fd);
}

int fdatasync(int fd) {
    if (FailNow("fsync")) return errno = failErrno, -1;
    REAL(fdatasync);
    return real_fdatasync(fd);
}

int syncfs(int fd) {
    if (FailNow("syncfs")) return errno = EIO, -1;
    REAL(syncfs);
    return real_syncfs(fd);
}

int renameat(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath) {
    if (FailNow("rename")) return errno = failErrno, -1;
    REAL(renameat);
    return real_renameat(oldDirFd, oldPath, newDirFd, newPath);
}

int renameat2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
              unsigned int flags) {
    if (FailNow("rename")) return errno = failErrno, -1;
    REAL(renameat2);
    return real_renameat2(oldDirFd, oldPath, newDirFd, newPath, flags);
}

int unlinkat(int dirFd, const char* path, int flags) {
    if (FailNow("unlink")) return errno = failErrno, -1;
    REAL(unlinkat);
    return real_unlinkat(dirFd, path, flags);
}

void* malloc(size_t size) {
    if (FailNow("malloc")) return errno = ENOMEM, NULL;
    return __libc_malloc(size);
}
