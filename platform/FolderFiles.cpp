#include "platform/FolderFiles.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& utf8) { return fs::u8path(utf8); }

FolderError errorOf(int code) {
    switch (code) {
        case 0:
            return FolderError::None;
        case ENOENT:
        case ENOTDIR:
            return FolderError::NotFound;
        case EEXIST:
            return FolderError::Exists;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return FolderError::NoSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return FolderError::Denied;
        default:
            return FolderError::Other;
    }
}

FolderResult failed(int code) { return {errorOf(code), std::generic_category().message(code)}; }

FolderResult failed(const std::error_code& ec) { return {errorOf(ec.value()), ec.message()}; }

// Writes the bytes into a new file at path and puts them on the disk.
FolderResult writeSynced(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
    const int fd = _wopen(pathOf(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    if (fd < 0) return failed(errno);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const std::size_t part = std::min<std::size_t>(bytes.size() - done, 1 << 24);
#ifdef _WIN32
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(part));
#else
        const ssize_t n = ::write(fd, bytes.data() + done, part);
#endif
        if (n < 0) {
            if (errno != EINTR) error = errno;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
#ifdef _WIN32
    if (error == 0 && _commit(fd) != 0) error = errno;
    _close(fd);
#else
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
#endif
    if (error != 0) {
        std::error_code ignored;
        fs::remove(pathOf(path), ignored);
        return failed(error);
    }
    return {};
}

#ifdef _WIN32
FolderResult failedWindows(DWORD code) {
    switch (code) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return {FolderError::Exists, "file exists"};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return {FolderError::NotFound, "not found"};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return {FolderError::NoSpace, "disk full"};
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return {FolderError::Denied, "access denied"};
        default:
            return {FolderError::Other, "system error " + std::to_string(code)};
    }
}

FolderResult moveInto(const std::string& from, const std::string& to, bool replace) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(pathOf(from).c_str(), pathOf(to).c_str(), flags)) return {};
    return failedWindows(GetLastError());
}
#else
FolderResult syncFolderOf(const std::string& path) {
    const std::string folder = pathOf(path).parent_path().string();
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    // Some file systems (network shares among them) cannot sync a folder;
    // the rename itself was made.
    ::fsync(fd);
    ::close(fd);
    return {};
}

// Gives the temporary file the final name without replacing a file there:
// a hard link fails when the name is taken. File systems without links
// (FAT on a USB stick) take a rename after a look.
FolderResult linkInto(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    const int error = errno;
    // ENOTSUP is EOPNOTSUPP here.
    if (error != EPERM && error != ENOTSUP && error != ENOSYS && error != EMLINK)
        return failed(error);
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) return failed(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return failed(errno);
    return {};
}
#endif

FolderResult publish(const std::string& temporary, const std::string& final,
                     const std::string& bytes, bool replace) {
    FolderResult written = writeSynced(temporary, bytes);
    if (!written.ok()) return written;
#ifdef _WIN32
    FolderResult moved = moveInto(temporary, final, replace);
#else
    FolderResult moved =
        replace ? (::rename(temporary.c_str(), final.c_str()) == 0 ? FolderResult{} : failed(errno))
                : linkInto(temporary, final);
    if (moved.ok()) syncFolderOf(final);
#endif
    if (!moved.ok()) {
        std::error_code ignored;
        fs::remove(pathOf(temporary), ignored);
    }
    return moved;
}

}  // namespace

FolderResult checkFolder(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(pathOf(path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return failed(ec);
    if (!fs::is_directory(status)) return {FolderError::NotFound, "no folder"};
    return {};
}

FolderResult makeFolder(const std::string& path) {
    std::error_code ec;
    if (fs::create_directory(pathOf(path), ec)) return {};
    if (ec) return failed(ec);
    return {FolderError::Exists, "folder exists"};
}

namespace {

FolderResult entryOf(const fs::path& p, FolderEntry& entry) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return failed(ec);
    const auto modified = fs::last_write_time(p, ec);
    if (ec) return failed(ec);
    entry.size = static_cast<std::int64_t>(size);
    entry.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    return {};
}

}  // namespace

FolderResult listFolder(const std::string& path, std::vector<FolderEntry>& files) {
    files.clear();
    std::error_code ec;
    fs::directory_iterator it(pathOf(path), ec);
    if (ec) return failed(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        if (!it->is_regular_file(statusError)) continue;
        FolderEntry entry;
        const std::u8string name = it->path().filename().u8string();
        entry.name.assign(name.begin(), name.end());
        // A file gone since the listing began is left out.
        if (entryOf(it->path(), entry).ok()) files.push_back(std::move(entry));
    }
    if (ec) return failed(ec);
    return {};
}

FolderResult fileEntry(const std::string& path, FolderEntry& entry) {
    return entryOf(pathOf(path), entry);
}

FolderResult readWholeFile(const std::string& path, std::string& bytes) {
    std::error_code ec;
    if (!fs::exists(pathOf(path), ec)) return {FolderError::NotFound, "no such file"};
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in) return {FolderError::Denied, "cannot open the file"};
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return {FolderError::Other, "cannot read the file"};
    return {};
}

FolderResult publishNewFile(const std::string& temporary, const std::string& final,
                            const std::string& bytes) {
    return publish(temporary, final, bytes, false);
}

FolderResult publishReplacement(const std::string& temporary, const std::string& final,
                                const std::string& bytes) {
    return publish(temporary, final, bytes, true);
}

FolderResult removeFile(const std::string& path) {
    std::error_code ec;
    fs::remove(pathOf(path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return failed(ec);
    return {};
}

}  // namespace platform
