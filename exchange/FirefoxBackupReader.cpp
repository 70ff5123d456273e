#include "exchange/FirefoxBackupReader.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>

#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/HtmlText.h"
#include "exchange/JsonCursor.h"
#include "exchange/JsonFile.h"
#include "exchange/MozLz4.h"
#include "exchange/Utf8.h"

namespace exchange {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStep = 1024 * 1024;
constexpr std::int64_t kProgressTotal = 1000;
constexpr std::int64_t kReadShare = 500;

constexpr std::string_view kContainer = "text/x-moz-place-container";
constexpr std::string_view kPlace = "text/x-moz-place";
constexpr std::string_view kDescription = "bookmarkProperties/description";

struct RootName {
    std::string_view root;
    std::string_view name;
};

constexpr std::array<RootName, 4> kRootNames{{
    {"bookmarksMenuFolder", "书签菜单"},
    {"toolbarFolder", "书签工具栏"},
    {"unfiledBookmarksFolder", "其他书签"},
    {"mobileFolder", "移动设备书签"},
}};

// The fields of a node that matter here; a folder is read whole before its
// links are placed, since keys may come in any order.
struct Node {
    std::string type;
    std::string title;
    std::string uri;
    std::string root;
    std::string tags;
    std::string description;
    std::vector<Node> children;
};

std::string readDescription(JsonCursor& json) {
    std::string description;
    if (json.peek() != JsonCursor::Type::Array) {
        json.skipValue();
        return description;
    }
    json.enterArray();
    while (json.nextElement()) {
        if (json.peek() != JsonCursor::Type::Object) {
            json.skipValue();
            continue;
        }
        std::string name, value, key;
        json.enterObject();
        while (json.nextKey(key)) {
            if (key == "name")
                name = json.readStringOrSkip();
            else if (key == "value")
                value = json.readStringOrSkip();
            else
                json.skipValue();
        }
        if (name == kDescription) description = std::move(value);
    }
    return description;
}

Node readNode(JsonCursor& json, ProgressMeter& meter) {
    Node node;
    json.enterObject();
    std::string key;
    while (json.nextKey(key)) {
        if (key == "type") {
            node.type = json.readStringOrSkip();
        } else if (key == "title") {
            node.title = json.readStringOrSkip();
        } else if (key == "uri") {
            node.uri = json.readStringOrSkip();
        } else if (key == "root") {
            node.root = json.readStringOrSkip();
        } else if (key == "tags") {
            node.tags = json.readStringOrSkip();
        } else if (key == "annos") {
            node.description = readDescription(json);
        } else if (key == "children" && json.peek() == JsonCursor::Type::Array) {
            json.forEachObject([&] { node.children.push_back(readNode(json, meter)); });
        } else {
            json.skipValue();
        }
    }
    meter.update(static_cast<std::int64_t>(json.position()));
    return node;
}

// Files the links of a folder, whose index in the list is index.
void place(const Node& folder, int index, BookmarkList& list) {
    for (const Node& child : folder.children) {
        const bool container =
            child.type == kContainer || (child.type.empty() && !child.children.empty());
        if (container) {
            // The tags folder of old backups repeats tagged links; the root
            // holds the root folders without being one itself.
            if (child.root == "tagsFolder") continue;
            if (child.root == "placesRoot") {
                place(child, index, list);
                continue;
            }
            std::string name = child.title;
            for (const RootName& r : kRootNames)
                if (child.root == r.root) name = r.name;
            place(child, list.folderIndex(index, std::move(name)), list);
        } else if (child.type == kPlace || (child.type.empty() && !child.uri.empty())) {
            if (child.uri.starts_with("place:")) continue;
            if (HtmlText::trimmedBlanks(child.uri).empty()) {
                list.countUnreadable();
                continue;
            }
            list.add({index, child.title.empty() ? child.uri : child.title, child.uri,
                      notesWithTags(child.description, child.tags)});
        }
    }
}

std::string dateInName(const fs::path& file) {
    const std::string name = file.filename().string();
    constexpr std::string_view prefix = "bookmarks-";
    return name.starts_with(prefix) ? name.substr(prefix.size(), 10) : std::string();
}

}  // namespace

std::optional<std::string> FirefoxBackupReader::newestBackup(const std::string& profileFolder) {
    std::error_code ec;
    const fs::path folder = fs::u8path(profileFolder) / "bookmarkbackups";
    std::optional<std::tuple<std::string, fs::file_time_type, fs::path>> newest;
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
    FileBytes file(path);
    file.checkNotEmpty();
    std::string bytes = file.readAll(progressPart(progress_, 0, kReadShare, kProgressTotal));
    return FirefoxBackupReader(progressPart(progress_, kReadShare, kProgressTotal, kProgressTotal),
                               pieceSize_)
        .readBytes(std::move(bytes), path);
}

BookmarkList FirefoxBackupReader::readBytes(std::string bytes, const std::string& path) {
    if (MozLz4::isContainer(bytes)) {
        std::string json = MozLz4::decompress(bytes, path, FileBytes::kMaxSize);
        std::string().swap(bytes);
        bytes = std::move(json);
    }
    const std::string text = JsonFile::utf8Text(std::move(bytes), pieceSize_);
    return readText(text, path);
}

BookmarkList FirefoxBackupReader::readText(std::string_view json, const std::string& path) {
    const std::string notBackup = "文件 " + path + " 不是 Firefox 的书签备份";
    BookmarkList list("文件 " + path);
    ProgressMeter meter(progress_, static_cast<std::int64_t>(json.size()), kStep);
    Node top;
    try {
        JsonCursor cursor(json);
        if (cursor.peek() != JsonCursor::Type::Object) {
            // Text that is not JSON at all is damaged; other JSON is something else.
            cursor.skipValue();
            cursor.finish();
            throw ExchangeError(notBackup);
        }
        top = readNode(cursor, meter);
        cursor.finish();
    } catch (const JsonCursor::Error& e) {
        throw ExchangeError(JsonFile::damaged(path, e));
    }
    if (top.type != kContainer) throw ExchangeError(notBackup);
    // The top node is the root of all; a backup of one folder has that folder on top.
    Node wrapper;
    wrapper.children.push_back(std::move(top));
    place(wrapper, kNoFolder, list);
    meter.finish();
    return list;
}

}  // namespace exchange
