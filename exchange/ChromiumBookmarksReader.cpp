/*
 * Describes the layout of a Chromium bookmarks file to JsonBookmarkTree, which does the reading,
 * and supplies the step particular to this format: finding the top folders. Both entry points
 * build a new tree from the same constant format and the reader's own progress and piece size.
 * readRoots walks the outer objects itself and calls readNode for each root folder it wants.
 */
#include "exchange/ChromiumBookmarksReader.h"

#include <array>
#include <optional>

#include "exchange/JsonBookmarkTree.h"

namespace exchange {

namespace {

using Node = JsonBookmarkTree::Node;

constexpr std::string_view kFolder = "folder";

struct Root {
    std::string_view key;
    std::string_view defaultName;
};

constexpr std::array<Root, 3> kRoots{{
    {"bookmark_bar", "书签栏"},
    {"other", "其他书签"},
    {"synced", "移动设备书签"},
}};

// The roots are the values of the keys of "roots", whatever their type;
// they become the top folders in the order above, whatever the file's order.
std::optional<Node> readRoots(JsonCursor& json, const JsonBookmarkTree::ReadNode& readNode) {
    // One slot per entry of kRoots, so a file that lists synced before bookmark_bar still yields
    // bookmark_bar first; a root that appears twice keeps its last value.
    std::array<std::optional<Node>, kRoots.size()> roots;
    bool sawRoots = false;
    json.enterObject();
    std::string key;
    while (json.nextKey(key)) {
        if (key != "roots" || json.peek() != JsonCursor::Type::Object) {
            json.skipValue();
            continue;
        }
        sawRoots = true;
        json.enterObject();
        // Reusing key is fine, since the outer loop has finished comparing it.
        while (json.nextKey(key)) {
            std::size_t r = 0;
            while (r < kRoots.size() && kRoots[r].key != key) ++r;
            // An unknown key leaves r at kRoots.size(), so the bound is tested before roots[r] is
            // touched.
            if (r < kRoots.size() && json.peek() == JsonCursor::Type::Object)
                roots[r] = readNode();
            else
                json.skipValue();
        }
    }
    // A missing "roots" object gives no result at all, while one without known roots gives a top
    // node without children.
    if (!sawRoots) return std::nullopt;
    Node top;
    for (std::size_t r = 0; r < kRoots.size(); ++r) {
        if (!roots[r]) continue;
        roots[r]->type = kFolder;
        if (roots[r]->name.empty()) roots[r]->name = kRoots[r].defaultName;
        top.children.push_back(std::move(*roots[r]));
    }
    return top;
}

const JsonBookmarkTree::Format kChromium{
    .kind = "Chromium 浏览器的书签文件",
    .typeKey = "type",
    .nameKey = "name",
    .addressKey = "url",
    .folderType = kFolder,
    .linkType = "url",
    .readTop = readRoots,
};

}  // namespace

BookmarkList ChromiumBookmarksReader::readFile(const std::string& path) {
    return JsonBookmarkTree(kChromium, progress_, pieceSize_).readFile(path);
}

BookmarkList ChromiumBookmarksReader::readText(std::string_view json, const std::string& path) {
    return JsonBookmarkTree(kChromium, progress_, pieceSize_).readText(json, path);
}

}  // namespace exchange
