#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/Filter.h"

namespace store {

class Connection;

// An in-memory, ASCII case-folded copy of the searchable text fields of one
// table, so that "contains" conditions are answered by a fast scan instead of
// the engine's pattern match over the whole file. It answers exactly as the
// engine's LIKE would: literal, ASCII case-insensitive containment, with a
// null field matching nothing. Built on first use, kept in step with the
// commits the table reports, and rebuilt when another process changed the file.
class SearchIndex {
  public:
    SearchIndex(Connection& connection, std::string table, std::vector<std::string> fields);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Whether a filter made only of "contains" conditions on these fields
    // (combined with and/or) can be answered here.
    bool covers(const Filter& filter) const;
    // Keeps, in order, the rows whose record matches the filter.
    void keepMatching(const Filter& filter, std::vector<std::int64_t>& rowids);

    // A record was written or deleted through the table.
    void rowWritten(std::int64_t rowid);
    void rowDeleted(std::int64_t rowid);
    // Forgets everything; the next search reads the table again.
    void invalidate();

  private:
    // Texts are kept in chunks of bounded size, so that building never
    // doubles a huge buffer; a record's text never spans two chunks.
    struct Slice {
        std::uint32_t chunk = 0;
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        bool null = true;
    };
    struct Entry {
        std::int64_t rowid = 0;
        bool dead = false;
        std::vector<Slice> slices;  // one per field
    };
    // A filter made ready for matching: fields by position, texts folded.
    struct Compiled {
        Filter::Kind kind = Filter::Kind::None;
        int field = -1;
        std::string needle;
        std::vector<Compiled> parts;
    };

    void ensureCurrent();
    void build();
    void append(std::int64_t rowid, const std::vector<std::string_view>& texts,
                const std::vector<bool>& nulls);
    void compactIfWasteful();
    int fieldIndex(const std::string& field) const;
    Compiled compile(const Filter& filter) const;
    // Evaluates the filter for all entries at once (full scans).
    std::vector<char> evaluateAll(const Compiled& filter) const;
    // Evaluates the filter for one entry.
    bool evaluateOne(const Compiled& filter, const Entry& entry) const;
    const char* text(size_t field, const Slice& slice) const {
        return chunks_[field][slice.chunk].data() + slice.start;
    }

    Connection& connection_;
    std::string table_;
    std::vector<std::string> fields_;
    bool built_ = false;
    long long dataVersion_ = -1;
    std::vector<Entry> entries_;
    // Per field, chunks of folded texts, each text followed by '\0'.
    std::vector<std::vector<std::string>> chunks_;
    std::unordered_map<std::int64_t, size_t> byRowid_;
    size_t deadCount_ = 0;
    int closeListenerId_ = 0;
};

}  // namespace store
