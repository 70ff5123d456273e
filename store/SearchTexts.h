#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

class HanNeedle;

// The ASCII case-folded texts of a few fields of many records, held
// compactly: per field the texts lie one after another in large chunks, each
// ended by a NUL byte, with one 32-bit offset per record; rowids and flags
// lie beside. Records are only appended; a rewritten record is appended
// anew and its old version marked dead.
class SearchTexts {
  public:
    explicit SearchTexts(size_t fields);
    SearchTexts(SearchTexts&&) noexcept = default;
    SearchTexts& operator=(SearchTexts&&) noexcept = default;

    // Only ASCII letters fold, as in the engine's LIKE.
    static std::string folded(std::string text);

    // Adds a record: one text per field, nullopt for a null field. A text
    // ends at its first NUL byte, as it does for the engine's pattern match.
    void append(std::int64_t rowid, const std::vector<std::optional<std::string_view>>& texts);
    // Marks the live record with this rowid dead; false if there is none.
    bool remove(std::int64_t rowid);

    size_t fieldCount() const { return columns_.size(); }
    // Records, dead ones included.
    size_t size() const { return rowids_.size(); }
    size_t deadCount() const { return deadCount_; }
    std::int64_t rowid(size_t record) const { return rowids_[record]; }
    bool dead(size_t record) const { return dead_[record]; }
    // The live record holding a rowid.
    std::optional<size_t> find(std::int64_t rowid) const;

    // The folded text of a record's field; nullopt for a null field.
    std::optional<std::string_view> stored(size_t record, size_t field) const;

    // The bytes of a field's texts, their NUL bytes included.
    size_t bytes(size_t field) const;

    // Runs a piece of a search's reading of the texts, and tells whether it
    // ran; when not, the search stops where it is. A search on another
    // thread reads the texts a piece at a time, each while they cannot
    // change. Empty: every piece runs at once.
    using Pieces = std::function<bool(const std::function<void()>& piece)>;
    // Runs the piece through within, or at once when it is empty.
    static bool runPiece(const Pieces& within, const std::function<void()>& piece);

    // Whether the field of a live record holds the folded needle.
    bool contains(size_t record, size_t field, const std::string& needle) const;
    // Sets hits[record] for every live record whose field holds the folded
    // needle; hits has one element per record. False when within stopped it.
    bool markContaining(size_t field, const std::string& needle, std::vector<char>& hits,
                        const Pieces& within = {}) const;
    // The same for a needle found the way Chinese users type. Over large
    // texts the search is split among threads, as many as the processor
    // lets the program run at once, up to a limit.
    bool contains(size_t record, size_t field, const HanNeedle& needle) const;
    bool markContaining(size_t field, const HanNeedle& needle, std::vector<char>& hits,
                        const Pieces& within = {}) const;
    // Sets that limit (benchmarks: the figures of a processor with fewer cores).
    static constexpr unsigned kMostThreads = 8;
    static void setMostThreads(unsigned threads);
    // The threads a large search is split among.
    static unsigned threads();

    // The live records only, in the order of their rowids.
    SearchTexts compacted() const;

    // Lets the system take back the memory given ahead of the texts and not
    // written yet, once many records have been appended: those appended
    // later, a few at a time, get their memory as they are written.
    void giveBackAhead();

  private:
    // Texts one after another, each ended by a NUL byte. Every byte is
    // written once, by the append that puts it there, and not cleared before.
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t capacity = 0;
        size_t ready = 0;  // bytes given their memory, the texts' and some ahead
    };
    struct Column {
        std::vector<Chunk> chunks;
        std::vector<std::uint32_t> firstRecord;  // per chunk
        std::vector<std::uint32_t> offsets;      // per record, within its chunk
    };
    void add(Column& column, std::string_view text, size_t record);
    // Marks the live records whose field holds what find(from, length)
    // finds: a pointer into the first text from there that holds it. Split
    // among threads, the work goes in pieces of a chunk, each a run of
    // whole records.
    struct Piece {
        size_t chunk, from, to, firstRecord;
    };
    std::vector<Piece> piecesOf(size_t field, bool split) const;
    template <class Find>
    bool markFound(size_t field, const Find& find, std::vector<char>& hits, bool split,
                   const Pieces& within) const;
    template <class Find>
    void markFound(const Column& column, const Piece& piece, const Find& find,
                   std::vector<char>& hits) const;
    // Marks the live records whose field is not null: what an empty needle finds.
    bool markLive(size_t field, std::vector<char>& hits, const Pieces& within) const;
    std::string_view text(size_t record, size_t field) const;
    bool isNull(size_t record, size_t field) const { return nulls_[record * fieldCount() + field]; }

    std::vector<Column> columns_;
    std::vector<std::int64_t> rowids_;
    std::vector<bool> nulls_;  // per record and field
    std::vector<bool> dead_;
    size_t deadCount_ = 0;
    // How much memory the system gives ahead of the texts appended.
    size_t ahead_;
    // Records [0, ordered_) have ascending rowids and are found by binary
    // search; those appended after them out of order, by this map.
    size_t ordered_ = 0;
    std::unordered_map<std::int64_t, std::uint32_t> later_;
};

}  // namespace store
