#include "exchange/BookmarkList.h"

#include "exchange/HtmlText.h"

namespace exchange {

std::string notesWithTags(std::string notes, std::string_view tags) {
    std::string joined;
    std::size_t start = 0;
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
    // A separator no folder name can hold keeps {"a/b"} and {"a", "b"} apart.
    std::string key;
    for (const std::string& part : path) {
        key += part;
        key += '\0';
    }
    const auto [it, added] = folderIds_.emplace(std::move(key), static_cast<int>(folders_.size()));
    if (added) folders_.push_back(path);
    return it->second;
}

}  // namespace exchange
