#include "sync/PlaceFromSettings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "store/SyncSettings.h"
#include "sync/FolderPlace.h"
#include "sync/SyncError.h"

namespace sitesync {

namespace {

bool startsWithNoCase(const std::string& text, const std::string& start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The folder as one path, whatever separators and dots it was written with.
std::string normalFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(fs::u8path(folder), ec);
    if (ec) path = fs::u8path(folder);
    path = path.lexically_normal();
    if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

bool isWebDavAddress(const std::string& place) {
    const std::string p = trimmed(place);
    return startsWithNoCase(p, "http://") || startsWithNoCase(p, "https://");
}

std::unique_ptr<Place> placeFromSettings(const store::SyncSettings& settings,
                                         const WebDavOptions& options) {
    const std::string place = trimmed(settings.place);
    if (place.empty()) throw SyncError(SyncProblem::Local, "还没有选择同步位置");
    if (isWebDavAddress(place))
        return std::make_unique<WebDavPlace>(place, FolderPlace::kSyncFolder, settings.davUser,
                                             settings.davPassword, options);
    if (place.find("://") != std::string::npos)
        throw SyncError(SyncProblem::Local, "同步位置 " + place +
                                                " 既不是文件夹, 也不是 http:// 或 https:// 开头的 "
                                                "WebDAV 地址");
    return std::make_unique<FolderPlace>(normalFolder(place));
}

}  // namespace sitesync
