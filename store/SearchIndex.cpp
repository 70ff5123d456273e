#include "store/SearchIndex.h"

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>

#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"

namespace store {

namespace {

std::string quoteName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Only ASCII letters fold, as in the engine's LIKE.
inline char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

const char* findIn(const char* haystack, size_t length, const std::string& needle) {
    return static_cast<const char*>(memmem(haystack, length, needle.data(), needle.size()));
}

}  // namespace

SearchIndex::SearchIndex(Connection& connection, std::string table, std::vector<std::string> fields)
    : connection_(connection), table_(std::move(table)), fields_(std::move(fields)) {
    // Another connection may follow on the same object (compaction), whose
    // change counter starts afresh.
    closeListenerId_ = connection_.addCloseListener([this] { invalidate(); });
}

SearchIndex::~SearchIndex() { connection_.removeCloseListener(closeListenerId_); }

std::string SearchIndex::fold(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = foldByte(c);
    return out;
}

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
    buffers_.clear();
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
    buffers_.assign(fields_.size(), std::string());
    std::string sql = "SELECT rowid";
    for (const std::string& f : fields_) sql += ", " + quoteName(f);
    sql += " FROM " + quoteName(table_);
    sqlite3_stmt* raw = nullptr;
    // Read the texts in place rather than through copies of each value.
    if (sqlite3_prepare_v2(connection_.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        throw StoreError(sqlite3_errmsg(connection_.handle()));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(raw, sqlite3_finalize);
    std::vector<const char*> texts(fields_.size());
    std::vector<int> lengths(fields_.size());
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        for (size_t i = 0; i < fields_.size(); ++i) {
            const int col = static_cast<int>(i) + 1;
            if (sqlite3_column_type(raw, col) == SQLITE_NULL) {
                texts[i] = nullptr;
                lengths[i] = 0;
            } else {
                texts[i] = reinterpret_cast<const char*>(sqlite3_column_text(raw, col));
                lengths[i] = sqlite3_column_bytes(raw, col);
            }
        }
        append(sqlite3_column_int64(raw, 0), texts, lengths);
    }
    if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(connection_.handle());
        invalidate();
        throw StoreError(msg);
    }
    built_ = true;
}

void SearchIndex::append(std::int64_t rowid, const std::vector<const char*>& texts,
                         const std::vector<int>& lengths) {
    Entry e;
    e.rowid = rowid;
    e.slices.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        std::string& buf = buffers_[i];
        Slice& s = e.slices[i];
        s.start = buf.size();
        s.null = texts[i] == nullptr;
        s.length = static_cast<std::uint32_t>(lengths[i]);
        if (!s.null) {
            const size_t at = buf.size();
            buf.append(texts[i], static_cast<size_t>(lengths[i]));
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
    for (size_t i = 0; i < fields_.size(); ++i) sql += (i ? ", " : "") + quoteName(fields_[i]);
    sql += " FROM " + quoteName(table_) + " WHERE rowid = ?";
    Statement st(connection_.handle(), sql);
    st.bind(1, Value(static_cast<long long>(rowid)));
    if (!st.step()) return;
    std::vector<std::string> keep(fields_.size());
    std::vector<const char*> texts(fields_.size());
    std::vector<int> lengths(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        const Value v = st.column(static_cast<int>(i));
        if (v.isNull()) {
            texts[i] = nullptr;
            lengths[i] = 0;
        } else {
            keep[i] = v.asText();
            texts[i] = keep[i].data();
            lengths[i] = static_cast<int>(keep[i].size());
        }
    }
    append(rowid, texts, lengths);
}

void SearchIndex::compactIfWasteful() {
    // Rewritten records leave their old text behind; rebuild the buffers in
    // memory once a quarter of the entries are dead.
    if (deadCount_ < 1024 || deadCount_ * 4 < entries_.size()) return;
    std::vector<Entry> old = std::move(entries_);
    std::vector<std::string> oldBuffers = std::move(buffers_);
    entries_.clear();
    byRowid_.clear();
    buffers_.assign(fields_.size(), std::string());
    deadCount_ = 0;
    std::vector<const char*> texts(fields_.size());
    std::vector<int> lengths(fields_.size());
    for (const Entry& e : old) {
        if (e.dead) continue;
        for (size_t i = 0; i < fields_.size(); ++i) {
            texts[i] = e.slices[i].null ? nullptr : oldBuffers[i].data() + e.slices[i].start;
            lengths[i] = static_cast<int>(e.slices[i].length);
        }
        append(e.rowid, texts, lengths);  // already folded; folding again changes nothing
    }
}

bool SearchIndex::evaluateOne(const Filter& filter, const Entry& entry) const {
    switch (filter.kind()) {
        case Filter::Kind::Contains: {
            const int f = fieldIndex(filter.field());
            const Slice& s = entry.slices[f];
            if (s.null) return false;
            const std::string needle = fold(filter.value().asText());
            if (needle.empty()) return true;
            return findIn(buffers_[f].data() + s.start, s.length, needle) != nullptr;
        }
        case Filter::Kind::AllOf:
            return std::all_of(filter.parts().begin(), filter.parts().end(),
                               [&](const Filter& p) { return evaluateOne(p, entry); });
        case Filter::Kind::AnyOf:
            return std::any_of(filter.parts().begin(), filter.parts().end(),
                               [&](const Filter& p) { return evaluateOne(p, entry); });
        default:
            return false;
    }
}

std::vector<char> SearchIndex::evaluateAll(const Filter& filter) {
    const size_t n = entries_.size();
    switch (filter.kind()) {
        case Filter::Kind::Contains: {
            std::vector<char> hits(n, 0);
            const int f = fieldIndex(filter.field());
            const std::string needle = fold(filter.value().asText());
            if (needle.empty()) {
                for (size_t i = 0; i < n; ++i) hits[i] = !entries_[i].slices[f].null;
                return hits;
            }
            const std::string& buf = buffers_[f];
            const char* base = buf.data();
            size_t pos = 0;
            size_t entry = 0;
            while (pos < buf.size()) {
                const char* hit = findIn(base + pos, buf.size() - pos, needle);
                if (!hit) break;
                const auto at = static_cast<std::uint64_t>(hit - base);
                // Entries lie in the buffer in order; step to the one holding the hit.
                while (entry + 1 < n && entries_[entry + 1].slices[f].start <= at) ++entry;
                const Slice& s = entries_[entry].slices[f];
                hits[entry] = !s.null;
                pos = s.start + s.length + 1;
            }
            return hits;
        }
        case Filter::Kind::AllOf:
        case Filter::Kind::AnyOf: {
            const bool all = filter.kind() == Filter::Kind::AllOf;
            std::vector<char> out(n, all ? 1 : 0);
            for (const Filter& p : filter.parts()) {
                const std::vector<char> part = evaluateAll(p);
                for (size_t i = 0; i < n; ++i) out[i] = all ? (out[i] && part[i]) : (out[i] || part[i]);
            }
            return out;
        }
        default:
            return std::vector<char>(n, 0);
    }
}

void SearchIndex::keepMatching(const Filter& filter, std::vector<std::int64_t>& rowids) {
    ensureCurrent();
    const auto match = [this](std::int64_t rowid, auto&& test) {
        const auto it = byRowid_.find(rowid);
        return it != byRowid_.end() && test(it->second);
    };
    // A few rows (one group) are checked one by one; many rows by full scans.
    if (rowids.size() * 8 < byRowid_.size()) {
        std::erase_if(rowids, [&](std::int64_t r) {
            return !match(r, [&](size_t i) { return evaluateOne(filter, entries_[i]); });
        });
        return;
    }
    const std::vector<char> hits = evaluateAll(filter);
    std::erase_if(rowids, [&](std::int64_t r) {
        return !match(r, [&](size_t i) { return hits[i] != 0; });
    });
}

}  // namespace store
