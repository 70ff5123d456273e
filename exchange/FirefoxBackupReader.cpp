/*
 * Describes a Firefox bookmark backup to JsonBookmarkTree and finds the newest backup in a
 * profile. The constant format carries two functions of this code: unpacked turns a compressed
 * backup into its JSON text, and readTopNode checks the outermost node and wraps it. newestBackup
 * stands apart from the reading: it only returns a path, which can then be given to readFile.
 */
#include "exchange/FirefoxBackupReader.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "exchange/FileBytes.h"
#include "exchange/JsonBookmarkTree.h"
#include "exchange/MozLz4.h"
#include "exchange/Utf8.h"

namespace exchange {

namespace {

namespace fs = std::filesystem;

using Node = JsonBookmarkTree::Node;

constexpr std::string_view kContainer = "text/x-moz-place-container";

constexpr std::array<JsonBookmarkTree::RootName, 4> kRootNames{{
    {"bookmarksMenuFolder", "书签菜单"},
    {"toolbarFolder", "书签工具栏"},
    {"unfiledBookmarksFolder", "其他书签"},
    {"mobileFolder", "移动设备书签"},
}};

// Bytes that are not in the compressed container pass through unchanged, so plain JSON backups
// take the same route. The unpacked size is held to the cap used for files, since a small file can
// expand to a large one.
std::string unpacked(std::string bytes, const std::string& path) {
    if (!MozLz4::isContainer(bytes)) return bytes;
    return MozLz4::decompress(bytes, path, FileBytes::kMaxSize);
}

// The top node is the root of all; a backup of one folder has that folder on top.
std::optional<Node> readTopNode(JsonCursor&, const JsonBookmarkTree::ReadNode& readNode) {
    Node node = readNode();
    // A top node that is not a container means this is no backup. Otherwise it becomes the single
    // child of an unnamed node, so that the folder of a one-folder backup is kept as a folder.
    if (node.type != kContainer) return std::nullopt;
    Node top;
    top.children.push_back(std::move(node));
    return top;
}

// The tags folder of old backups repeats tagged links; the root holds the
// root folders without being one itself.
const JsonBookmarkTree::Format kFirefox{
    .kind = "Firefox 的书签备份",
    .typeKey = "type",
    .nameKey = "title",
    .addressKey = "uri",
    .rootKey = "root",
    .tagsKey = "tags",
    .annotationsKey = "annos",
    .descriptionAnnotation = "bookmarkProperties/description",
    .folderType = kContainer,
    .linkType = "text/x-moz-place",
    .untypedByContents = true,
    .blankAddressIsMissing = true,
    .leftOutAddressPrefix = "place:",
    .rootNames = kRootNames,
    .leftOutRoot = "tagsFolder",
    .unwrappedRoot = "placesRoot",
    .unpack = unpacked,
    .readTop = readTopNode,
};

// Takes the ten characters after the prefix: bookmarks-YYYY-MM-DD.json gives YYYY-MM-DD. Other
// names give an empty string, which sorts before every date.
std::string dateInName(const fs::path& file) {
    const std::string name = file.filename().string();
    constexpr std::string_view prefix = "bookmarks-";
    return name.starts_with(prefix) ? name.substr(prefix.size(), 10) : std::string();
}

}  // namespace

std::optional<std::string> FirefoxBackupReader::newestBackup(const std::string& profileFolder) {
    std::error_code ec;
    const fs::path folder = fs::u8path(profileFolder) / "bookmarkbackups";
    // Tuples compare from left to right: the date in the name decides, then the time of last
    // writing, then the path. Dates with the year first sort correctly as text.
    std::optional<std::tuple<std::string, fs::file_time_type, fs::path>> newest;
    // A folder that is missing or cannot be opened sets ec, so the loop does not run and the
    // result is empty instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        if ((ext != ".jsonlz4" && ext != ".json") || !it->is_regular_file(ec)) continue;
        auto candidate = std::make_tuple(dateInName(p), it->last_write_time(ec), p);
        if (!newest || candidate > *newest) newest = std::move(candidate);
    }
    if (!newest) return std::nullopt;
    return utf8Path(std::get<2>(*newest));
}

BookmarkList FirefoxBackupReader::readFile(const std::string& path) {
    return JsonBookmarkTree(kFirefox, progress_, pieceSize_).readFile(path);
}

BookmarkList FirefoxBackupReader::readBytes(std::string bytes, const std::string& path) {
    return JsonBookmarkTree(kFirefox, progress_, pieceSize_).readBytes(std::move(bytes), path);
}

}  // namespace exchange
