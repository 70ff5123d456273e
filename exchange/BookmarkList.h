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
class BookmarkList {
  public:
    explicit BookmarkList(std::string source = {}) : source_(std::move(source)) {}

    // How messages name where the links came from, e.g. "文件 /home/a/bookmarks.html".
    const std::string& source() const { return source_; }

    // The index of the folder with this path, added when it is new.
    int folderIndex(const std::vector<std::string>& path);
    const std::vector<std::vector<std::string>>& folders() const { return folders_; }

    std::vector<Bookmark>& bookmarks() { return bookmarks_; }
    const std::vector<Bookmark>& bookmarks() const { return bookmarks_; }

    // Entries that could not be read: links without an address, shortcut
    // files without a URL.
    int unreadable() const { return unreadable_; }
    void countUnreadable(int n = 1) { unreadable_ += n; }

  private:
    std::string source_;
    std::vector<std::vector<std::string>> folders_;
    std::unordered_map<std::string, int> folderIds_;
    std::vector<Bookmark> bookmarks_;
    int unreadable_ = 0;
};

}  // namespace exchange
