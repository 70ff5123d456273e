/*
 * Wraps system file calls for exclusive creation, flushing to disk and access tests, with a
 * Windows and a POSIX branch. Apart from the yes-or-no access tests, failures come back as a
 * FileResult whose reason is read from errno.
 */
#include "platform/Files.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

// The system's text for the last error; std::strerror may not be called from
// two threads at once.
FileResult failedWithErrno() {
    // Must be called straight after the failing call, before another one can change errno.
    return {errno == EEXIST ? FileOutcome::AlreadyExists : FileOutcome::Failed,
            std::generic_category().message(errno)};
}

#ifndef _WIN32
// Syncs what is open at FD and closes it.
FileResult syncAndClose(int fd) {
    // Accepts a failed open, so callers can pass its result in directly.
    if (fd < 0) return failedWithErrno();
    // The result is made before the close, which could overwrite errno.
    FileResult result = ::fsync(fd) == 0 ? FileResult{} : failedWithErrno();
    ::close(fd);
    return result;
}
#endif

}  // namespace

FileResult createEmptyFile(const std::string& path) {
#ifdef _WIN32
    const int fd = _wopen(fs::u8path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return failedWithErrno();
    _close(fd);
#else
    // O_EXCL makes a taken name fail with EEXIST, which becomes AlreadyExists; O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failedWithErrno();
    ::close(fd);
#endif
    return {};
}

FileResult makeFileAhead(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return {FileOutcome::NotNeeded, {}};
#else
    return createEmptyFile(path);
#endif
}

FileResult syncFile(const std::string& path) {
#ifdef _WIN32
    // Opened for writing although nothing is written: _commit needs a writable handle, whereas
    // fsync below works on a read-only one.
    const int fd = _wopen(fs::u8path(path).c_str(), _O_RDWR | _O_BINARY);
    if (fd < 0) return failedWithErrno();
    FileResult result = _commit(fd) == 0 ? FileResult{} : failedWithErrno();
    _close(fd);
    return result;
#else
    return syncAndClose(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
#endif
}

FileResult syncFolder(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return {FileOutcome::NotNeeded, {}};
#else
    // O_DIRECTORY makes the open fail when the path is not a folder.
    return syncAndClose(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#endif
}

namespace {

// The answer holds only for this moment; opening the file can still fail, so callers must handle
// that too.
bool allowed(const fs::path& path, int mode) {
#ifdef _WIN32
    return ::_waccess(path.c_str(), mode) == 0;
#else
    return ::access(path.c_str(), mode) == 0;
#endif
}

#ifdef _WIN32
// _waccess takes these as plain numbers; its headers give them no names.
constexpr int kRead = 4;
constexpr int kWrite = 2;
#else
constexpr int kRead = R_OK;
constexpr int kWrite = W_OK;
#endif

}  // namespace

bool mayRead(const fs::path& path) { return allowed(path, kRead); }
bool mayWrite(const fs::path& path) { return allowed(path, kWrite); }

}  // namespace platform
