/*
 * Turns a browser's JSON bookmark text into a BookmarkList in two passes: readNode builds a tree
 * of Nodes through a JsonCursor, then place walks that tree and files its links under folder
 * indexes. The entry points form a chain: readFile loads the bytes, readBytes unpacks them and
 * makes them UTF-8, readText parses and places. Placing starts only after the text has been parsed
 * to its end, so damage near the end gives an error and not a partial list.
 */
#include "exchange/JsonBookmarkTree.h"

#include "exchange/ExchangeError.h"
#include "exchange/FileBytes.h"
#include "exchange/HtmlText.h"
#include "exchange/JsonFile.h"

namespace exchange {

namespace {

using Node = JsonBookmarkTree::Node;
using Format = JsonBookmarkTree::Format;

constexpr std::int64_t kStep = 1024 * 1024;
constexpr std::int64_t kProgressTotal = 1000;
constexpr std::int64_t kReadShare = 500;
constexpr std::string_view kChildren = "children";

// Whether a key or value is the one a format names; a format names none
// with an empty one, which a file's empty key must not match.
bool is(std::string_view text, std::string_view named) { return !named.empty() && text == named; }

// Leaves the cursor just after the value, whatever its type, as readNode needs. Name and value are
// compared only once the object has been read whole, because either may come first; both are fresh
// for each object, so one without a value cannot inherit the previous one's.
std::string readDescription(JsonCursor& json, std::string_view wanted) {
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
        if (name == wanted) description = std::move(value);
    }
    return description;
}

// Recurses once per level of folders. Each level opens an object and an array on the cursor, so
// JsonCursor::kMaxDepth also bounds this recursion, to 256 nodes for a depth of 512. If a string
// key is repeated, the last one wins; a repeated "children" adds to the same list.
Node readNode(JsonCursor& json, store::ProgressMeter& meter, const Format& format) {
    Node node;
    json.enterObject();
    std::string key;
    while (json.nextKey(key)) {
        if (is(key, format.typeKey)) {
            node.type = json.readStringOrSkip();
        } else if (is(key, format.nameKey)) {
            node.name = json.readStringOrSkip();
        } else if (is(key, format.addressKey)) {
            node.address = json.readStringOrSkip();
        } else if (is(key, format.rootKey)) {
            node.root = json.readStringOrSkip();
        } else if (is(key, format.tagsKey)) {
            node.tags = json.readStringOrSkip();
        } else if (is(key, format.annotationsKey)) {
            node.description = readDescription(json, format.descriptionAnnotation);
        } else if (key == kChildren && json.peek() == JsonCursor::Type::Array) {
            json.forEachObject([&] { node.children.push_back(readNode(json, meter, format)); });
        } else {
            json.skipValue();
        }
    }
    meter.update(static_cast<std::int64_t>(json.position()));
    return node;
}

// A node with a type is judged by the type alone, so one of an unknown type is neither folder nor
// link and place passes over it uncounted.
bool isFolder(const Node& node, const Format& format) {
    if (node.type.empty()) return format.untypedByContents && !node.children.empty();
    return node.type == format.folderType;
}

bool isLink(const Node& node, const Format& format) {
    if (node.type.empty()) return format.untypedByContents && !node.address.empty();
    return node.type == format.linkType;
}

std::string folderName(const Node& folder, const Format& format) {
    for (const JsonBookmarkTree::RootName& r : format.rootNames)
        if (is(folder.root, r.root)) return std::string(r.name);
    return folder.name;
}

// Files the links of a folder, whose index in the list is index.
void place(const Node& folder, int index, BookmarkList& list, const Format& format) {
    for (const Node& child : folder.children) {
        if (isFolder(child, format)) {
            if (is(child.root, format.leftOutRoot)) continue;
            // The child's links go in under the index of the folder around it, so no folder is
            // made for the child itself.
            if (is(child.root, format.unwrappedRoot)) {
                place(child, index, list, format);
                continue;
            }
            place(child, list.folderIndex(index, folderName(child, format)), list, format);
        } else if (isLink(child, format)) {
            // The test for an empty prefix is needed because every string starts with the empty
            // one, which would leave out every link.
            if (!format.leftOutAddressPrefix.empty() &&
                child.address.starts_with(format.leftOutAddressPrefix))
                continue;
            const bool missing = format.blankAddressIsMissing
                                     ? HtmlText::trimmedBlanks(child.address).empty()
                                     : child.address.empty();
            if (missing) {
                list.countUnreadable();
                continue;
            }
            // The address is filed as it was read; trimming above serves only the test for a
            // missing one. A link without a name is shown by its address.
            list.add({index, child.name.empty() ? child.address : child.name, child.address,
                      notesWithTags(child.description, child.tags)});
        }
    }
}

}  // namespace

BookmarkList JsonBookmarkTree::readFile(const std::string& path) const {
    FileBytes file(path);
    file.checkNotEmpty();
    // Reading takes the first 500 of 1000 progress units; a second tree object with the same
    // format then reports unpacking and parsing within 500 to 1000.
    std::string bytes = file.readAll(store::progressPart(progress_, 0, kReadShare, kProgressTotal));
    return JsonBookmarkTree(
               format_, store::progressPart(progress_, kReadShare, kProgressTotal, kProgressTotal),
               pieceSize_)
        .readBytes(std::move(bytes), path);
}

BookmarkList JsonBookmarkTree::readBytes(std::string bytes, const std::string& path) const {
    // Unpacking must come before the conversion to UTF-8, which would replace bytes of packed
    // content that are not valid text.
    if (format_.unpack) bytes = format_.unpack(std::move(bytes), path);
    const std::string text = JsonFile::utf8Text(std::move(bytes), pieceSize_);
    return readText(text, path);
}

BookmarkList JsonBookmarkTree::readText(std::string_view json, const std::string& path) const {
    const std::string notThisKind = "文件 " + path + " 不是 " + std::string(format_.kind);
    BookmarkList list("文件 " + path);
    store::ProgressMeter meter(progress_, static_cast<std::int64_t>(json.size()), kStep);
    std::optional<Node> top;
    try {
        JsonCursor cursor(json);
        if (cursor.peek() != JsonCursor::Type::Object) {
            // Text that is not JSON at all is damaged; other JSON is something else.
            cursor.skipValue();
            cursor.finish();
            throw ExchangeError(notThisKind);
        }
        // The callback shares this cursor and meter, so readTop decides where the nodes lie while
        // readNode moves the cursor over them.
        top = format_.readTop(cursor, [&] { return readNode(cursor, meter, format_); });
        cursor.finish();
    } catch (const JsonCursor::Error& e) {
        throw ExchangeError(JsonFile::damaged(path, e));
    }
    if (!top) throw ExchangeError(notThisKind);
    // The top node only holds the top folders: its own name is not used, and links directly in it
    // count as outside every folder.
    place(*top, kNoFolder, list, format_);
    meter.finish();
    return list;
}

}  // namespace exchange
