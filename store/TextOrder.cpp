#include "store/TextOrder.h"

#include <algorithm>
#include <optional>

#include "store/Statement.h"

namespace store {

namespace {

// The first eight bytes of a text, for comparing most pairs by one number;
// a shorter text is padded with zeros, below every byte a text can hold.
std::uint64_t prefixOf(std::string_view text) {
    std::uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return prefix;
}

}  // namespace

TextOrder::TextOrder(const SearchTexts& texts, size_t field) : field_(field) {
    // Each text's place and length taken once: the comparisons of the sort
    // neither look them up nor measure them.
    struct Entry {
        std::uint64_t prefix;
        std::string_view text;
        std::int64_t rowid;
        std::uint32_t record;
    };
    std::vector<Entry> nulls, entries;
    entries.reserve(texts.size() - texts.deadCount());
    for (size_t r = 0; r < texts.size(); ++r) {
        if (texts.dead(r)) continue;
        const auto record = static_cast<std::uint32_t>(r);
        if (const std::optional<std::string_view> text = texts.stored(r, field))
            entries.push_back({prefixOf(*text), *text, texts.rowid(r), record});
        else
            nulls.push_back({0, {}, texts.rowid(r), record});
    }
    const auto less = [](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int c = a.text.compare(b.text);
        return c != 0 ? c < 0 : a.rowid < b.rowid;
    };
    std::sort(nulls.begin(), nulls.end(), less);
    std::sort(entries.begin(), entries.end(), less);
    records_.reserve(nulls.size() + entries.size());
    for (const std::vector<Entry>* part : {&nulls, &entries})
        for (const Entry& e : *part) records_.push_back(e.record);
}

bool sortsAsText(const Statement& statement, int column) {
    if (statement.isNull(column)) return true;
    return statement.isText(column) && statement.text(column).find('\0') == std::string_view::npos;
}

bool TextOrder::before(const SearchTexts& texts, std::uint32_t a, std::uint32_t b) const {
    const std::optional<std::string_view> ta = texts.stored(a, field_);
    const std::optional<std::string_view> tb = texts.stored(b, field_);
    if (ta.has_value() != tb.has_value()) return !ta.has_value();
    const int c = ta ? ta->compare(*tb) : 0;
    return c != 0 ? c < 0 : texts.rowid(a) < texts.rowid(b);
}

void TextOrder::add(const SearchTexts& texts, std::vector<std::uint32_t> appended) {
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return before(texts, a, b); };
    // A record written twice was appended twice, the first time dead since.
    std::erase_if(appended, [&](std::uint32_t r) { return texts.dead(r); });
    std::sort(appended.begin(), appended.end(), less);
    // Each new record's place among the old ones, found by halving; the old
    // ones move once, in one pass. Dead records still hold their last text,
    // so the old order stays sorted for the search.
    std::vector<std::uint32_t> merged;
    merged.reserve(records_.size() + appended.size());
    auto from = records_.begin();
    for (const std::uint32_t record : appended) {
        const auto at = std::lower_bound(from, records_.end(), record, less);
        std::copy_if(from, at, std::back_inserter(merged),
                     [&](std::uint32_t r) { return !texts.dead(r); });
        merged.push_back(record);
        from = at;
    }
    std::copy_if(from, records_.end(), std::back_inserter(merged),
                 [&](std::uint32_t r) { return !texts.dead(r); });
    records_ = std::move(merged);
}

void TextOrder::renumber(const SearchTexts& before, const SearchTexts& after) {
    std::vector<std::uint32_t> renumbered;
    renumbered.reserve(records_.size());
    for (const std::uint32_t r : records_)
        if (const std::optional<size_t> now = after.find(before.rowid(r)); now && !before.dead(r))
            renumbered.push_back(static_cast<std::uint32_t>(*now));
    records_ = std::move(renumbered);
}

std::vector<std::int64_t> TextOrder::rowids(const SearchTexts& texts, const std::vector<char>& hits,
                                            bool descending) const {
    std::vector<std::int64_t> out;
    const auto keep = [&](std::uint32_t r) {
        if (hits[r]) out.push_back(texts.rowid(r));
    };
    if (descending)
        std::for_each(records_.rbegin(), records_.rend(), keep);
    else
        std::for_each(records_.begin(), records_.end(), keep);
    return out;
}

}  // namespace store
