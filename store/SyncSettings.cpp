#include "store/SyncSettings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/PrivateFile.h"
#include "store/StoreError.h"

namespace store {

namespace {

constexpr const char* kHeader = "[sync]";

// A value on one line: a password may hold any character, a line break too.
std::string escaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescaped(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

SyncSettings SyncSettings::load(const std::string& path) {
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StoreError("无法读取同步设置文件 " + path);
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '[' || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        values[line.substr(0, eq)] = unescaped(line.substr(eq + 1));
    }
    if (in.bad()) throw StoreError("无法读取同步设置文件 " + path);
    SyncSettings s;
    s.place = values["place"];
    s.davUser = values["dav_user"];
    s.davPassword = values["dav_password"];
    s.syncPassword = values["sync_password"];
    s.atStartAndExit = values["at_start_and_exit"] == "1";
    const std::string& at = values["last_sync_at"];
    if (std::from_chars(at.data(), at.data() + at.size(), s.lastSyncAt).ec != std::errc())
        s.lastSyncAt = 0;
    s.lastOutcome = values["last_outcome"];
    return s;
}

void SyncSettings::save(const std::string& path) const {
    std::ostringstream text;
    text << kHeader << "\n"
         << "place=" << escaped(place) << "\n"
         << "dav_user=" << escaped(davUser) << "\n"
         << "dav_password=" << escaped(davPassword) << "\n"
         << "sync_password=" << escaped(syncPassword) << "\n"
         << "at_start_and_exit=" << (atStartAndExit ? "1" : "0") << "\n"
         << "last_sync_at=" << lastSyncAt << "\n"
         << "last_outcome=" << escaped(lastOutcome) << "\n";
    if (!platform::replacePrivateFile(path, text.str()))
        throw StoreError("无法写入同步设置文件 " + path);
}

void SyncSettings::recordOutcome(const std::string& path, long long at,
                                 const std::string& outcome) {
    SyncSettings s = load(path);
    s.lastSyncAt = at;
    s.lastOutcome = outcome;
    s.save(path);
}

}  // namespace store
