/*
 * Keeps folders as a tree of parent indexes beside a flat list of links. A caller gets a folder's
 * index first, then adds links that carry it; a path is rebuilt by climbing the parents. Folders
 * are only appended, so an index stays valid as the list grows.
 */
#include "exchange/BookmarkList.h"

#include <algorithm>

#include "exchange/ExchangeError.h"
#include "exchange/HtmlText.h"

namespace exchange {

std::string notesWithTags(std::string notes, std::string_view tags) {
    std::string joined;
    std::size_t start = 0;
    // A missing comma counts as one at the end: for "a,b" start goes 0, 2, 4, which passes size 3
    // and ends the loop.
    while (start <= tags.size()) {
        std::size_t comma = tags.find(',', start);
        if (comma == std::string_view::npos) comma = tags.size();
        const std::string_view tag = HtmlText::trimmedBlanks(tags.substr(start, comma - start));
        if (!tag.empty()) {
            if (!joined.empty()) joined += ", ";
            joined.append(tag);
        }
        start = comma + 1;
    }
    if (joined.empty()) return notes;
    if (!notes.empty()) notes += '\n';
    return notes + "标签: " + joined;
}

int BookmarkList::folderIndex(const std::vector<std::string>& path) {
    int index = kNoFolder;
    for (const std::string& part : path) index = folderIndex(index, part);
    return index;
}

int BookmarkList::folderIndex(int parent, std::string name) {
    std::string key = std::to_string(parent);
    key += '/';
    key += name;
    // The new index is the size before the push below, so map and vector must grow together.
    const auto [it, added] = folderIds_.emplace(std::move(key), static_cast<int>(folders_.size()));
    if (added) folders_.push_back({parent, std::move(name)});
    return it->second;
}

void BookmarkList::add(Bookmark b) {
    if (b.folder != kNoFolder) {
        const auto index = static_cast<std::size_t>(b.folder);
        // Makes room only for indexes that folderIndex of this list gave out.
        if (withLinks_.size() <= index) withLinks_.resize(folders_.size());
        if (!withLinks_[index]) {
            // Checked before the link is stored: the 256th folder throws, while folders already
            // marked take more links.
            if (foldersWithLinks_ == kMaxFoldersWithLinks)
                throw ExchangeError(source_ + " 中有网站的文件夹多于 " +
                                    std::to_string(kMaxFoldersWithLinks) +
                                    " 个, 超过了分组数量的上限, 没有导入任何网站");
            withLinks_[index] = true;
            ++foldersWithLinks_;
        }
    }
    bookmarks_.push_back(std::move(b));
}

std::vector<std::string> BookmarkList::folderPath(int index) const {
    std::vector<std::string> path;
    for (; index != kNoFolder; index = folders_[static_cast<std::size_t>(index)].parent)
        path.push_back(folders_[static_cast<std::size_t>(index)].name);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace exchange
