#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/BookmarkList.h"
#include "exchange/Charset.h"
#include "exchange/JsonCursor.h"
#include "store/Progress.h"

namespace exchange {

// Reads the bookmarks of a browser that keeps them as a JSON tree of folders
// and links (Chromium's "Bookmarks", Firefox's backups). The walk of the tree
// is the same for every browser; the keys and rules of one are its Format.
class JsonBookmarkTree {
  public:
    // The fields of a node that matter. A folder is read whole before its
    // links are placed, since keys come in any order (Chromium writes
    // "children" before "name").
    struct Node {
        std::string type;
        std::string name;
        std::string address;
        std::string root;
        std::string tags;
        std::string description;
        std::vector<Node> children;
    };

    // Reads the node at the cursor, with the browser's keys.
    using ReadNode = std::function<Node()>;

    // A folder whose root field is root is named name.
    struct RootName {
        std::string_view root;
        std::string_view name;
    };

    // How one browser writes its tree. An empty key or value is one the
    // browser does not have.
    struct Format {
        // Says what the file should have been: "文件 X 不是 " + kind.
        std::string_view kind = {};
        std::string_view typeKey = {};
        std::string_view nameKey = {};
        std::string_view addressKey = {};
        std::string_view rootKey = {};
        // Tags written as "a,b", which go into a link's notes.
        std::string_view tagsKey = {};
        // A list of {"name", "value"} objects; the value of the one named
        // descriptionAnnotation (the last, if several) is the link's notes.
        std::string_view annotationsKey = {};
        std::string_view descriptionAnnotation = {};
        std::string_view folderType = {};
        std::string_view linkType = {};
        // Whether a node without a type is a folder when it has children and
        // a link when it has an address; otherwise it is left out.
        bool untypedByContents = false;
        // Whether an address of blanks alone counts as missing.
        bool blankAddressIsMissing = false;
        // Links whose address starts with this are left out, not counted.
        std::string_view leftOutAddressPrefix = {};
        std::span<const RootName> rootNames = {};
        // A folder with this root is left out with all it holds.
        std::string_view leftOutRoot = {};
        // A folder with this root is no folder: what it holds goes into the
        // folder around it.
        std::string_view unwrappedRoot = {};
        // The file's bytes as JSON text; nullptr when they are JSON already.
        std::string (*unpack)(std::string bytes, const std::string& path) = nullptr;
        // Reads the top object of the file (the cursor is at it) into a node
        // whose children are the top folders; nothing when it is JSON of
        // another kind.
        std::optional<Node> (*readTop)(JsonCursor& json, const ReadNode& readNode) = nullptr;
    };

    // format: a browser's constant, kept by reference. pieceSize: how many
    // bytes of a file that is not valid UTF-8 are converted at a time.
    JsonBookmarkTree(const Format& format, store::Progress progress, std::size_t pieceSize)
        : format_(format), progress_(std::move(progress)), pieceSize_(pieceSize) {}

    // Throws ExchangeError naming the file when it cannot be read, is not of
    // the format's kind, is cut short or too large; Cancelled when asked to stop.
    BookmarkList readFile(const std::string& path) const;
    // The same for the file's bytes; path only names it in messages.
    BookmarkList readBytes(std::string bytes, const std::string& path) const;
    // The same for the file's JSON text.
    BookmarkList readText(std::string_view json, const std::string& path) const;

  private:
    const Format& format_;
    store::Progress progress_;
    std::size_t pieceSize_;
};

}  // namespace exchange
