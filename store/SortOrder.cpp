#include "store/SortOrder.h"

#include <algorithm>
#include <cctype>

#include "store/SqlText.h"
#include "store/StoreError.h"
#include "store/Trim.h"

namespace store {

namespace {

std::string replaced(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}

std::string upper(std::string s) {
    // The character passes as unsigned because toupper is undefined for negative values, which
    // bytes of UTF-8 text can be.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

SortOrder SortOrder::parse(const std::string& text, const std::vector<std::string>& columns) {
    SortOrder order;
    const std::string s = trimmed(text);
    size_t start = 0;
    while (!s.empty() && start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = trimmed(
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Without a further comma, start goes past the end and stops the loop.
        start = comma == std::string::npos ? s.size() + 1 : comma + 1;
        if (item.empty()) continue;
        Key key{item, false};
        // Only the last word can be a direction, so names may hold blanks: "site name DESC" gives
        // "site name" descending, while "site name" alone stays whole because NAME is no
        // direction.
        const size_t blank = item.rfind(' ');
        if (blank != std::string::npos) {
            const std::string word = upper(trimmed(item.substr(blank + 1)));
            if (word == "ASC" || word == "DESC") {
                key.descending = word == "DESC";
                key.column = trimmed(item.substr(0, blank));
            }
        }
        if (std::find(columns.begin(), columns.end(), key.column) == columns.end())
            throw StoreError("不能按字段 " + key.column + " 排序");
        order.keys_.push_back(std::move(key));
    }
    return order;
}

std::string SortOrder::orderBy() const {
    std::string out;
    for (const Key& key : keys_)
        out += quoteIdentifier(key.column) + " COLLATE NOCASE " +
               (key.descending ? "DESC" : "ASC") + ", ";
    // The rowid follows the last key's direction: "a DESC, b" ends in rowid ASC, and no keys at
    // all give just rowid ASC.
    const bool lastDescending = !keys_.empty() && keys_.back().descending;
    return out + "rowid " + (lastDescending ? "DESC" : "ASC");
}

std::string SortOrder::toSettingText(const std::string& sort) { return replaced(sort, ',', ';'); }

std::string SortOrder::fromSettingText(const std::string& text) { return replaced(text, ';', ','); }

}  // namespace store
