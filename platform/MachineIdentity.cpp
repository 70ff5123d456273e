#include "platform/MachineIdentity.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/AsciiText.h"

namespace platform {

namespace {

#ifdef _WIN32
std::string utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string machineGuid() {
    wchar_t value[128];
    DWORD bytes = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
        return {};
    return utf8(value, static_cast<int>(bytes / sizeof(wchar_t)) - 1);
}

std::string computerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) return {};
    return utf8(name, static_cast<int>(length));
}
#else
std::string firstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return std::string(trimmed(line, " \t\r\n"));
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}
#endif

}  // namespace

std::string machineIdentity() {
#ifdef _WIN32
    std::string id = machineGuid();
    return id.empty() ? computerName() : id;
#else
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = firstLineOf(path);
        if (!id.empty()) return id;
    }
    return hostName();
#endif
}

std::string canonicalPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::u8path(path), ec);
    if (ec) resolved = fs::absolute(fs::u8path(path), ec);
    if (ec) return path;
    const std::u8string text = resolved.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
