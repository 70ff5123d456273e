#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "store/SearchTexts.h"

namespace store {

class Statement;

// The live records of SearchTexts in the order the engine sorts one of
// their fields with COLLATE NOCASE: nulls first, then the texts with ASCII
// letters folded, byte by byte, a text before any it begins; equal keys in
// rowid order. It is the order of a view sorted by that field, read back
// from memory instead of the engine's index. It holds only while every
// value of the field is null or a text without a NUL byte: numbers and
// blobs sort apart from texts, and a NUL ends the stored text early.
class TextOrder {
  public:
    // Sorts all live records.
    TextOrder(const SearchTexts& texts, size_t field);

    // The records appended since (new or rewritten ones) take their places;
    // dead ones leave.
    void add(const SearchTexts& texts, std::vector<std::uint32_t> appended);
    // Follows the texts compacted into `after`.
    void renumber(const SearchTexts& before, const SearchTexts& after);

    // The rowids of the records marked in hits (one element per record), in
    // the order or its reverse.
    std::vector<std::int64_t> rowids(const SearchTexts& texts, const std::vector<char>& hits,
                                     bool descending) const;

    size_t field() const { return field_; }
    // The live records, in the order.
    const std::vector<std::uint32_t>& records() const { return records_; }

  private:
    bool before(const SearchTexts& texts, std::uint32_t a, std::uint32_t b) const;

    size_t field_;
    std::vector<std::uint32_t> records_;
};

// Whether a column of the statement's current row keeps a TextOrder of its
// field valid. Asked before the column is read as text.
bool sortsAsText(const Statement& statement, int column);

}  // namespace store
