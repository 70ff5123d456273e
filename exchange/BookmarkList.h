#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace exchange {

// One link as a browser or a Favorites folder holds it, in UTF-8.
struct Bookmark {
    // Index into BookmarkList::folders(); kNoFolder for a link outside every folder.
    int folder = -1;
    std::string name;
    std::string address;
    std::string notes;
};

inline constexpr int kNoFolder = -1;

// Notes followed by a line "标签: a, b" for tags written as "a,b" (blanks
// around each tag trimmed, empty ones left out); without tags, the notes alone.
std::string notesWithTags(std::string notes, std::string_view commaSeparatedTags);

// What a reader found in one source: its links, the folders that hold them
// (each a path from the top, such as {"书签栏", "Linux"}) and a count of the
// entries it could not read.
//
// Each folder keeps its name and the index of the folder it is in, not its
// whole path, so that deeply nested folders take memory in proportion to
// their names.
class BookmarkList {
  public:
    explicit BookmarkList(std::string source = {}) : source_(std::move(source)) {}

    // How messages name where the links came from, e.g. "文件 /home/a/bookmarks.html".
    const std::string& source() const { return source_; }

    // The index of the folder with this path, added when it is new.
    int folderIndex(const std::vector<std::string>& path);
    // The index of the folder named name inside parent (kNoFolder: at the
    // top), added when it is new.
    int folderIndex(int parent, std::string name);
    std::size_t folderCount() const { return folders_.size(); }
    // The names of the folders from the top down to this one.
    std::vector<std::string> folderPath(int index) const;

    // A data file has at most 255 groups besides 全部: no more folders with
    // links can become groups.
    static constexpr int kMaxFoldersWithLinks = 255;

    // Adds a link; throws ExchangeError when it is the first link of one
    // folder more than kMaxFoldersWithLinks, so that a source that could
    // never be imported is turned away while it is read.
    void add(Bookmark b);
    std::vector<Bookmark>& bookmarks() { return bookmarks_; }
    const std::vector<Bookmark>& bookmarks() const { return bookmarks_; }

    // Entries that could not be read: links without an address, shortcut
    // files without a URL.
    int unreadable() const { return unreadable_; }
    void countUnreadable(int n = 1) { unreadable_ += n; }
    // Folders that could not be opened (no permission, a path longer than
    // the system allows); what they hold is left out.
    int unreachable() const { return unreachable_; }
    void countUnreachable() { ++unreachable_; }

  private:
    struct Folder {
        int parent;
        std::string name;
    };

    std::string source_;
    std::vector<Folder> folders_;
    // By parent index and name, kept apart by a character no index holds.
    std::unordered_map<std::string, int> folderIds_;
    std::vector<Bookmark> bookmarks_;
    // By folder index: whether the folder holds a link.
    std::vector<bool> withLinks_;
    int foldersWithLinks_ = 0;
    int unreadable_ = 0;
    int unreachable_ = 0;
};

}  // namespace exchange
