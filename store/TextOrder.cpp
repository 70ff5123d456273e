#include "store/TextOrder.h"

#include <algorithm>
#include <optional>

#include "store/Statement.h"

namespace store {

namespace {

// Eight bytes of a text from an offset on, as one number that compares as
// the bytes do; a text ending before is padded with zeros, below every byte
// a text holding no NUL can have.
std::uint64_t wordAt(std::string_view text, size_t offset) {
    std::uint64_t word = 0;
    for (size_t i = offset; i < offset + 8; ++i)
        word = (word << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return word;
}

struct Entry {
    std::uint64_t word;  // of the text at the depth being sorted
    std::string_view text;
    std::int64_t rowid;
    std::uint32_t record;
};

bool byRowid(const Entry& a, const Entry& b) { return a.rowid < b.rowid; }

// Sorts texts eight bytes at a time: by their first eight bytes, then each
// run that shares them by the next eight, and so on, so that the sort
// compares numbers, not texts, however long the prefixes that names share
// (a run of "www." or of one site's pages). Equal texts go by rowid. Runs
// wait on a list, not on the stack: a long name shared by many sites goes
// deep.
void sortByText(std::vector<Entry>& entries) {
    const auto byWord = [](const Entry& a, const Entry& b) { return a.word < b.word; };
    struct Run {
        size_t first, last, depth;
    };
    std::vector<Run> runs{{0, entries.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(run.first);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(run.last);
        for (auto e = first; e != last; ++e) e->word = wordAt(e->text, run.depth);
        std::sort(first, last, byWord);
        for (auto from = first; from != last;) {
            const auto to =
                std::find_if(from, last, [&](const Entry& e) { return e.word != from->word; });
            if (to - from > 1) {
                // The same eight bytes: texts that ended within them are equal.
                if (from->text.size() < run.depth + 8)
                    std::sort(from, to, byRowid);
                else
                    runs.push_back({static_cast<size_t>(from - entries.begin()),
                                    static_cast<size_t>(to - entries.begin()), run.depth + 8});
            }
            from = to;
        }
    }
}

}  // namespace

TextOrder::TextOrder(const SearchTexts& texts, size_t field) : field_(field) {
    // Each text's place and length taken once: the sort neither looks them
    // up nor measures them.
    std::vector<Entry> nulls, entries;
    entries.reserve(texts.size() - texts.deadCount());
    for (size_t r = 0; r < texts.size(); ++r) {
        if (texts.dead(r)) continue;
        const auto record = static_cast<std::uint32_t>(r);
        if (const std::optional<std::string_view> text = texts.stored(r, field))
            entries.push_back({0, *text, texts.rowid(r), record});
        else
            nulls.push_back({0, {}, texts.rowid(r), record});
    }
    std::sort(nulls.begin(), nulls.end(), byRowid);
    sortByText(entries);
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
