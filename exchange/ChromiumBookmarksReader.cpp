#include "exchange/ChromiumBookmarksReader.h"

#include <array>
#include <optional>
#include <vector>

#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/JsonCursor.h"
#include "exchange/JsonFile.h"

namespace exchange {

namespace {

constexpr std::int64_t kStep = 1024 * 1024;
constexpr std::int64_t kProgressTotal = 1000;
constexpr std::int64_t kReadShare = 500;

struct Root {
    std::string_view key;
    std::string_view defaultName;
};

constexpr std::array<Root, 3> kRoots{{
    {"bookmark_bar", "书签栏"},
    {"other", "其他书签"},
    {"synced", "移动设备书签"},
}};

// The fields of a node that matter here. Keys come in any order (Chromium
// writes "children" before "name"), so a folder is read whole before its
// links are placed.
struct Node {
    std::string type;
    std::string name;
    std::string url;
    std::vector<Node> children;
};

Node readNode(JsonCursor& json, ProgressMeter& meter) {
    Node node;
    json.enterObject();
    std::string key;
    while (json.nextKey(key)) {
        if (key == "type") {
            node.type = json.readStringOrSkip();
        } else if (key == "name") {
            node.name = json.readStringOrSkip();
        } else if (key == "url") {
            node.url = json.readStringOrSkip();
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
        if (child.type == "folder") {
            place(child, list.folderIndex(index, child.name), list);
        } else if (child.type == "url") {
            if (child.url.empty()) {
                list.countUnreadable();
                continue;
            }
            list.add({index, child.name.empty() ? child.url : child.name, child.url, {}});
        }
    }
}

}  // namespace

BookmarkList ChromiumBookmarksReader::readFile(const std::string& path) {
    FileBytes file(path);
    file.checkNotEmpty();
    const std::string text = JsonFile::utf8Text(
        file.readAll(progressPart(progress_, 0, kReadShare, kProgressTotal)), pieceSize_);
    return ChromiumBookmarksReader(
               progressPart(progress_, kReadShare, kProgressTotal, kProgressTotal))
        .readText(text, path);
}

BookmarkList ChromiumBookmarksReader::readText(std::string_view json, const std::string& path) {
    const std::string notBookmarks = "文件 " + path + " 不是 Chromium 浏览器的书签文件";
    BookmarkList list("文件 " + path);
    ProgressMeter meter(progress_, static_cast<std::int64_t>(json.size()), kStep);
    std::array<std::optional<Node>, kRoots.size()> roots;
    try {
        JsonCursor cursor(json);
        if (cursor.peek() != JsonCursor::Type::Object) {
            // Text that is not JSON at all is damaged; other JSON is something else.
            cursor.skipValue();
            cursor.finish();
            throw ExchangeError(notBookmarks);
        }
        cursor.enterObject();
        bool sawRoots = false;
        std::string key;
        while (cursor.nextKey(key)) {
            if (key != "roots" || cursor.peek() != JsonCursor::Type::Object) {
                cursor.skipValue();
                continue;
            }
            sawRoots = true;
            cursor.enterObject();
            while (cursor.nextKey(key)) {
                std::size_t r = 0;
                while (r < kRoots.size() && kRoots[r].key != key) ++r;
                if (r < kRoots.size() && cursor.peek() == JsonCursor::Type::Object)
                    roots[r] = readNode(cursor, meter);
                else
                    cursor.skipValue();
            }
        }
        cursor.finish();
        if (!sawRoots) throw ExchangeError(notBookmarks);
    } catch (const JsonCursor::Error& e) {
        throw ExchangeError(JsonFile::damaged(path, e));
    }
    for (std::size_t r = 0; r < kRoots.size(); ++r) {
        if (!roots[r]) continue;
        place(
            *roots[r],
            list.folderIndex(kNoFolder, roots[r]->name.empty() ? std::string(kRoots[r].defaultName)
                                                               : roots[r]->name),
            list);
    }
    meter.finish();
    return list;
}

}  // namespace exchange
