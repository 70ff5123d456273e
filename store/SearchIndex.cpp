#include "store/SearchIndex.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/Connection.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"

namespace store {

namespace {

constexpr size_t kChunkBytes = 8u << 20;

// Only ASCII letters fold, as in the engine's LIKE.
inline char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string folded(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = foldByte(c);
    return out;
}

// Finds needle in haystack. Sixteen positions at a time are tested for the
// needle's first and last byte before the bytes between are compared, which
// scans texts far faster than a general search.
const char* findIn(const char* haystack, size_t length, const std::string& needle) {
    const size_t k = needle.size();
    if (k == 0) return haystack;
    if (k > length) return nullptr;
    if (k == 1) return static_cast<const char*>(std::memchr(haystack, needle[0], length));
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[k - 1]);
    for (; i + k - 1 + 16 <= length; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i blockLast =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + k - 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(first, blockFirst), _mm_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            const char* at = haystack + i + bit;
            if (k == 2 || std::memcmp(at + 1, needle.data() + 1, k - 2) == 0) return at;
            mask &= mask - 1;
        }
    }
#endif
    const char* end = haystack + length;
    const char* hit = std::search(haystack + i, end, needle.begin(), needle.end());
    return hit == end ? nullptr : hit;
}

}  // namespace

SearchIndex::SearchIndex(Connection& connection, std::string table, std::vector<std::string> fields)
    : connection_(connection), table_(std::move(table)), fields_(std::move(fields)) {
    // Another connection may follow on the same object (compaction), whose
    // change counter starts afresh.
    closeListenerId_ = connection_.addCloseListener([this] { invalidate(); });
}

SearchIndex::~SearchIndex() { connection_.removeCloseListener(closeListenerId_); }

int SearchIndex::fieldIndex(const std::string& field) const {
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

bool SearchIndex::covers(const Filter& filter) const {
    switch (filter.kind()) {
        case Filter::Kind::Contains:
            // A text holding a NUL byte could match across two records.
            return fieldIndex(filter.field()) >= 0 &&
                   filter.value().asText().find('\0') == std::string::npos;
        case Filter::Kind::AllOf:
        case Filter::Kind::AnyOf:
            return std::all_of(filter.parts().begin(), filter.parts().end(),
                               [this](const Filter& p) { return covers(p); });
        default:
            return false;
    }
}

void SearchIndex::invalidate() {
    built_ = false;
    entries_.clear();
    chunks_.clear();
    byRowid_.clear();
    deadCount_ = 0;
}

void SearchIndex::ensureCurrent() {
    // data_version changes when another connection commits to the file.
    const long long version = connection_.scalar("PRAGMA data_version").asInt();
    if (built_ && version == dataVersion_) return;
    build();
    dataVersion_ = version;
}

void SearchIndex::build() {
    invalidate();
    chunks_.assign(fields_.size(), {});
    std::string sql = "SELECT rowid";
    for (const std::string& f : fields_) sql += ", " + quoteIdentifier(f);
    sql += " FROM " + quoteIdentifier(table_);
    Statement st(connection_, sql);
    std::vector<std::string_view> texts(fields_.size());
    std::vector<bool> nulls(fields_.size());
    try {
        while (st.step()) {
            for (size_t i = 0; i < fields_.size(); ++i) {
                const int column = static_cast<int>(i) + 1;
                nulls[i] = st.isNull(column);
                texts[i] = st.text(column);
            }
            append(st.columnInt(0), texts, nulls);
        }
    } catch (...) {
        invalidate();
        throw;
    }
    built_ = true;
}

void SearchIndex::append(std::int64_t rowid, const std::vector<std::string_view>& texts,
                         const std::vector<bool>& nulls) {
    Entry e;
    e.rowid = rowid;
    e.slices.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        std::vector<std::string>& chunks = chunks_[i];
        const size_t needed = texts[i].size() + 1;
        if (chunks.empty() || chunks.back().size() + needed > chunks.back().capacity()) {
            chunks.emplace_back();
            chunks.back().reserve(std::max(kChunkBytes, needed));
        }
        std::string& buf = chunks.back();
        Slice& s = e.slices[i];
        s.chunk = static_cast<std::uint32_t>(chunks.size() - 1);
        s.start = static_cast<std::uint32_t>(buf.size());
        s.null = nulls[i];
        s.length = static_cast<std::uint32_t>(texts[i].size());
        if (!s.null) {
            const size_t at = buf.size();
            buf.append(texts[i]);
            for (size_t k = at; k < buf.size(); ++k) buf[k] = foldByte(buf[k]);
        }
        buf.push_back('\0');
    }
    byRowid_[rowid] = entries_.size();
    entries_.push_back(std::move(e));
}

void SearchIndex::rowDeleted(std::int64_t rowid) {
    if (!built_) return;
    const auto it = byRowid_.find(rowid);
    if (it == byRowid_.end()) return;
    entries_[it->second].dead = true;
    byRowid_.erase(it);
    ++deadCount_;
    compactIfWasteful();
}

void SearchIndex::rowWritten(std::int64_t rowid) {
    if (!built_) return;
    rowDeleted(rowid);
    std::string sql = "SELECT ";
    for (size_t i = 0; i < fields_.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(fields_[i]);
    sql += " FROM " + quoteIdentifier(table_) + " WHERE rowid = ?";
    Statement st(connection_, sql);
    st.bind(1, Value(static_cast<long long>(rowid)));
    if (!st.step()) return;
    std::vector<std::string_view> texts(fields_.size());
    std::vector<bool> nulls(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        nulls[i] = st.isNull(static_cast<int>(i));
        texts[i] = st.text(static_cast<int>(i));
    }
    append(rowid, texts, nulls);
}

void SearchIndex::compactIfWasteful() {
    // Rewritten records leave their old text behind; rebuild the chunks in
    // memory once a quarter of the entries are dead.
    if (deadCount_ < 1024 || deadCount_ * 4 < entries_.size()) return;
    std::vector<Entry> old = std::move(entries_);
    std::vector<std::vector<std::string>> oldChunks = std::move(chunks_);
    entries_.clear();
    byRowid_.clear();
    chunks_.assign(fields_.size(), {});
    deadCount_ = 0;
    std::vector<std::string_view> texts(fields_.size());
    std::vector<bool> nulls(fields_.size());
    for (const Entry& e : old) {
        if (e.dead) continue;
        for (size_t i = 0; i < fields_.size(); ++i) {
            const Slice& s = e.slices[i];
            nulls[i] = s.null;
            texts[i] = {oldChunks[i][s.chunk].data() + s.start, s.length};
        }
        append(e.rowid, texts, nulls);  // already folded; folding again changes nothing
    }
}

SearchIndex::Compiled SearchIndex::compile(const Filter& filter) const {
    Compiled c;
    c.kind = filter.kind();
    if (c.kind == Filter::Kind::Contains) {
        c.field = fieldIndex(filter.field());
        c.needle = folded(filter.value().asText());
    }
    for (const Filter& p : filter.parts()) c.parts.push_back(compile(p));
    return c;
}

bool SearchIndex::evaluateOne(const Compiled& filter, const Entry& entry) const {
    switch (filter.kind) {
        case Filter::Kind::Contains: {
            const Slice& s = entry.slices[filter.field];
            if (s.null) return false;
            return findIn(text(filter.field, s), s.length, filter.needle) != nullptr;
        }
        case Filter::Kind::AllOf:
            return std::all_of(filter.parts.begin(), filter.parts.end(),
                               [&](const Compiled& p) { return evaluateOne(p, entry); });
        case Filter::Kind::AnyOf:
            return std::any_of(filter.parts.begin(), filter.parts.end(),
                               [&](const Compiled& p) { return evaluateOne(p, entry); });
        default:
            return false;
    }
}

std::vector<char> SearchIndex::evaluateAll(const Compiled& filter) const {
    const size_t n = entries_.size();
    switch (filter.kind) {
        case Filter::Kind::Contains: {
            std::vector<char> hits(n, 0);
            const int f = filter.field;
            if (filter.needle.empty()) {
                for (size_t i = 0; i < n; ++i) hits[i] = !entries_[i].slices[f].null;
                return hits;
            }
            // Entries lie in the chunks in order; a hit is credited to the
            // entry holding it, and the scan goes on after that entry.
            size_t entry = 0;
            const std::vector<std::string>& chunks = chunks_[f];
            for (std::uint32_t c = 0; c < chunks.size(); ++c) {
                const char* base = chunks[c].data();
                const size_t size = chunks[c].size();
                size_t pos = 0;
                while (pos < size) {
                    const char* hit = findIn(base + pos, size - pos, filter.needle);
                    if (!hit) break;
                    const auto at = static_cast<std::uint32_t>(hit - base);
                    const auto before = [&](size_t e) {
                        const Slice& s = entries_[e].slices[f];
                        return s.chunk < c || (s.chunk == c && s.start <= at);
                    };
                    while (entry + 1 < n && before(entry + 1)) ++entry;
                    const Slice& s = entries_[entry].slices[f];
                    hits[entry] = !s.null;
                    pos = static_cast<size_t>(s.start) + s.length + 1;
                }
            }
            return hits;
        }
        case Filter::Kind::AllOf:
        case Filter::Kind::AnyOf: {
            const bool all = filter.kind == Filter::Kind::AllOf;
            std::vector<char> out(n, all ? 1 : 0);
            for (const Compiled& p : filter.parts) {
                const std::vector<char> part = evaluateAll(p);
                for (size_t i = 0; i < n; ++i)
                    out[i] = all ? (out[i] && part[i]) : (out[i] || part[i]);
            }
            return out;
        }
        default:
            return std::vector<char>(n, 0);
    }
}

void SearchIndex::keepMatching(const Filter& filter, std::vector<std::int64_t>& rowids) {
    ensureCurrent();
    const Compiled compiled = compile(filter);
    const auto match = [this](std::int64_t rowid, auto&& test) {
        const auto it = byRowid_.find(rowid);
        return it != byRowid_.end() && test(it->second);
    };
    // A few rows (one group) are checked one by one; many rows by full scans.
    if (rowids.size() * 8 < byRowid_.size()) {
        std::erase_if(rowids, [&](std::int64_t r) {
            return !match(r, [&](size_t i) { return evaluateOne(compiled, entries_[i]); });
        });
        return;
    }
    const std::vector<char> hits = evaluateAll(compiled);
    std::erase_if(
        rowids, [&](std::int64_t r) { return !match(r, [&](size_t i) { return hits[i] != 0; }); });
}

}  // namespace store
