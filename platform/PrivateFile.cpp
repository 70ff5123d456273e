#include "platform/PrivateFile.h"

#include <filesystem>

#include "platform/Files.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <aclapi.h>

#include <memory>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace platform {

namespace {

// The folder a file's name is in, as UTF-8.
std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::u8path(path).parent_path();
    if (parent.empty()) return ".";
    const std::u8string text = parent.u8string();
    return {text.begin(), text.end()};
}

#ifdef _WIN32
struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A security descriptor whose access list holds one entry: full access for
// the user this process runs as. Protected, so the folder's rights do not
// flow in.
class OwnerOnlySecurity {
  public:
    bool make() {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
        const Handle token(raw);
        DWORD size = 0;
        // Without a buffer this call only yields the size needed; the second one fills user_.
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        user_.resize(size);
        if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size))
            return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        // The SID's length varies, and so does the list's: a header of 8, an entry of 12 and a SID
        // of 28 bytes give 48.
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        auto* acl = reinterpret_cast<PACL>(acl_.data());
        return InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
               AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
               InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorOwner(&descriptor_, sid, FALSE) &&
               SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    SECURITY_ATTRIBUTES* attributes() {
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return &attributes_;
    }

  private:
    // The descriptor points into this buffer and acl_, so both must stay alive and unresized while
    // it is in use.
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};
#endif

}  // namespace

PrivateFileResult writeNewPrivateFile(const std::string& path, const std::string& text) {
#ifdef _WIN32
    OwnerOnlySecurity security;
    if (!security.make()) return PrivateFileResult::Failed;
    const std::wstring name = std::filesystem::u8path(path).wstring();
    const Handle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // Read at once, before another call can replace the error.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                   ? PrivateFileResult::AlreadyExists
                   : PrivateFileResult::Failed;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size() && FlushFileBuffers(file.get());
    return ok ? PrivateFileResult::Written : PrivateFileResult::Failed;
#else
    // O_EXCL with O_CREAT makes this fail on an existing path, even a symbolic link; the umask can
    // only take bits away from the mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST ? PrivateFileResult::AlreadyExists : PrivateFileResult::Failed;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // An interrupted write stored nothing and is tried again. A short one moves written on:
        // with 4 of 10 bytes taken, the next starts at offset 4.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return written == text.size() && synced ? PrivateFileResult::Written
                                            : PrivateFileResult::Failed;
#endif
}

bool replacePrivateFile(const std::string& path, const std::string& text) {
    const std::string next = path + ".new";
    // A file left by a write that was cut short holds nothing of value.
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(next), ec);
    if (writeNewPrivateFile(next, text) != PrivateFileResult::Written) {
        std::filesystem::remove(std::filesystem::u8path(next), ec);
        return false;
    }
#ifdef _WIN32
    const bool moved = MoveFileExW(std::filesystem::u8path(next).wstring().c_str(),
                                   std::filesystem::u8path(path).wstring().c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    const bool moved = std::rename(next.c_str(), path.c_str()) == 0;
#endif
    if (!moved) {
        std::filesystem::remove(std::filesystem::u8path(next), ec);
        return false;
    }
    return syncFolder(folderOf(path)).outcome != FileOutcome::Failed;
}

}  // namespace platform
