#include "store/SearchTexts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QThread>

#include "platform/AsciiText.h"
#include "platform/MemoryPages.h"
#include "store/HanNeedle.h"

namespace store {

namespace {

// Above the largest size for which the allocator would keep freed memory
// for reuse, so that every chunk is mapped apart and given back whole; the
// unused end of a chunk is never touched and takes no memory.
constexpr size_t kChunkBytes = 40u << 20;

// How far ahead of the texts a chunk's memory is given at most: giving it
// before the texts are copied in costs the system less than a fault at each
// page, and the memory the index takes is most of what its reading costs
// beyond the engine's own scan of the texts.
constexpr size_t kMemoryAhead = 2u << 20;

// The texts a search split among threads takes in one piece, about.
constexpr size_t kPieceBytes = 2u << 20;
// The threads a search is split among at most, the caller's included.
std::atomic<unsigned> mostThreads{SearchTexts::kMostThreads};

constexpr char foldByte(char c) { return platform::lowerAscii(c); }

// Runs work(0) to work(count - 1), each once, on this thread and as many
// others as the program may run at once (the processor's cores it may use),
// up to a limit; returns when all are done.
void inParallel(size_t count, const std::function<void(size_t)>& work) {
    const size_t threads = std::min<size_t>(count, SearchTexts::threads());
    std::atomic<size_t> next{0};
    const auto worker = [&] {
        for (size_t p = next++; p < count; p = next++) work(p);
    };
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(worker);
    worker();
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

// Copies the text folded, up to its first NUL byte, where it ends as it does
// for the engine's pattern match; returns the length copied. Sixteen bytes
// at a time while no NUL is among them, folded on the way: the index's
// reading copies every text once, and a byte at a time, or a copy and then a
// fold, would cost a good part of the engine's whole scan of them.
size_t copyFoldedUntilNul(char* to, const char* from, size_t length) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) != 0) break;
        // Bytes from 0x80 compare as negative and stay as they are.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_or_si128(v, _mm_and_si128(upper, caseBit)));
    }
#endif
    for (; i < length; ++i) {
        if (from[i] == '\0') return i;
        to[i] = foldByte(from[i]);
    }
    return length;
}

}  // namespace

SearchTexts::SearchTexts(size_t fields) : columns_(fields), ahead_(kMemoryAhead) {}

bool SearchTexts::runPiece(const Pieces& within, const std::function<void()>& piece) {
    if (within) return within(piece);
    piece();
    return true;
}

void SearchTexts::setMostThreads(unsigned threads) { mostThreads = std::max(1u, threads); }

unsigned SearchTexts::threads() {
    return std::min(static_cast<unsigned>(std::max(1, QThread::idealThreadCount())),
                    mostThreads.load());
}

std::string SearchTexts::folded(std::string text) {
    for (char& c : text) c = foldByte(c);
    return text;
}

void SearchTexts::append(std::int64_t rowid,
                         const std::vector<std::optional<std::string_view>>& texts) {
    const size_t record = rowids_.size();
    for (size_t f = 0; f < columns_.size(); ++f) {
        add(columns_[f], texts[f].value_or(std::string_view()), record);
        nulls_.push_back(!texts[f].has_value());
    }
    if (ordered_ == record && (record == 0 || rowid > rowids_.back()))
        ++ordered_;
    else
        later_[rowid] = static_cast<std::uint32_t>(record);
    rowids_.push_back(rowid);
    dead_.push_back(false);
}

void SearchTexts::add(Column& column, std::string_view text, size_t record) {
    // A record's text never spans two chunks, so that a scan of one chunk
    // sees it whole.
    const size_t needed = text.size() + 1;
    if (column.chunks.empty() ||
        column.chunks.back().size + needed > column.chunks.back().capacity) {
        const size_t capacity = std::max(kChunkBytes, needed);
        column.chunks.push_back({std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
        column.firstRecord.push_back(static_cast<std::uint32_t>(record));
    }
    Chunk& chunk = column.chunks.back();
    if (chunk.size + needed > chunk.ready) {
        // As much again as the chunk holds, up to a limit: a small
        // collection's index takes little more memory than its texts.
        const size_t ahead = std::min(ahead_, chunk.size + needed);
        const size_t ready = std::min(chunk.capacity, chunk.size + needed + ahead);
        platform::giveMemoryNow(chunk.bytes.get() + chunk.ready, ready - chunk.ready);
        chunk.ready = ready;
    }
    column.offsets.push_back(static_cast<std::uint32_t>(chunk.size));
    char* at = chunk.bytes.get() + chunk.size;
    const size_t length = copyFoldedUntilNul(at, text.data(), text.size());
    at[length] = '\0';
    chunk.size += length + 1;
}

std::optional<size_t> SearchTexts::find(std::int64_t rowid) const {
    if (const auto it = later_.find(rowid); it != later_.end()) return it->second;
    const auto end = rowids_.begin() + static_cast<std::ptrdiff_t>(ordered_);
    const auto it = std::lower_bound(rowids_.begin(), end, rowid);
    if (it == end || *it != rowid) return std::nullopt;
    const auto record = static_cast<size_t>(it - rowids_.begin());
    if (dead_[record]) return std::nullopt;
    return record;
}

bool SearchTexts::remove(std::int64_t rowid) {
    const std::optional<size_t> record = find(rowid);
    if (!record) return false;
    dead_[*record] = true;
    ++deadCount_;
    later_.erase(rowid);
    return true;
}

std::string_view SearchTexts::text(size_t record, size_t field) const {
    const Column& column = columns_[field];
    const auto after = std::upper_bound(column.firstRecord.begin(), column.firstRecord.end(),
                                        static_cast<std::uint32_t>(record));
    const Chunk& chunk = column.chunks[static_cast<size_t>(after - column.firstRecord.begin()) - 1];
    // The text ends, before its NUL, where the next record's of its chunk begins.
    const bool lastOfChunk =
        record + 1 == column.offsets.size() ||
        (after != column.firstRecord.end() && record + 1 == static_cast<size_t>(*after));
    const size_t begin = column.offsets[record];
    const size_t end = (lastOfChunk ? chunk.size : column.offsets[record + 1]) - 1;
    return {chunk.bytes.get() + begin, end - begin};
}

std::optional<std::string_view> SearchTexts::stored(size_t record, size_t field) const {
    if (isNull(record, field)) return std::nullopt;
    return text(record, field);
}

bool SearchTexts::contains(size_t record, size_t field, const std::string& needle) const {
    if (dead_[record] || isNull(record, field)) return false;
    const std::string_view t = text(record, field);
    return findIn(t.data(), t.size(), needle) != nullptr;
}

bool SearchTexts::contains(size_t record, size_t field, const HanNeedle& needle) const {
    if (dead_[record] || isNull(record, field)) return false;
    const std::string_view t = text(record, field);
    return needle.findIn(t.data(), t.size()) != nullptr;
}

template <class Find>
void SearchTexts::markFound(const Column& column, const Piece& piece, const Find& find,
                            std::vector<char>& hits) const {
    // Records lie in the chunks in order; a hit is credited to the record
    // holding it, and the scan goes on after that record's text. A null
    // field's text is empty, so nothing is found in it.
    const char* base = column.chunks[piece.chunk].bytes.get();
    const size_t end =
        piece.chunk + 1 < column.chunks.size() ? column.firstRecord[piece.chunk + 1] : size();
    size_t record = piece.firstRecord;
    size_t pos = piece.from;
    while (pos < piece.to) {
        const char* hit = find(base + pos, piece.to - pos);
        if (!hit) break;
        const auto at = static_cast<size_t>(hit - base);
        while (record + 1 < end && column.offsets[record + 1] <= at) ++record;
        if (!dead_[record]) hits[record] = 1;
        pos = at + std::strlen(hit) + 1;
    }
}

std::vector<SearchTexts::Piece> SearchTexts::piecesOf(size_t field, bool split) const {
    const Column& column = columns_[field];
    std::vector<Piece> pieces;
    for (size_t c = 0; c < column.chunks.size(); ++c) {
        const size_t first = column.firstRecord[c];
        const size_t end = c + 1 < column.chunks.size() ? column.firstRecord[c + 1] : size();
        const size_t bytes = column.chunks[c].size;
        if (!split || bytes <= kPieceBytes) {
            pieces.push_back({c, 0, bytes, first});
            continue;
        }
        // Each piece ends where a record's text begins.
        const auto offsets = column.offsets.begin();
        size_t from = 0, record = first;
        while (from < bytes) {
            const auto next = std::lower_bound(offsets + static_cast<std::ptrdiff_t>(record),
                                               offsets + static_cast<std::ptrdiff_t>(end),
                                               static_cast<std::uint32_t>(from + kPieceBytes));
            const auto nextRecord = static_cast<size_t>(next - offsets);
            const size_t to = nextRecord < end ? *next : bytes;
            pieces.push_back({c, from, to, record});
            from = to;
            record = nextRecord;
        }
    }
    return pieces;
}

template <class Find>
bool SearchTexts::markFound(size_t field, const Find& find, std::vector<char>& hits, bool split,
                            const Pieces& within) const {
    const auto run = [&within](const std::function<void()>& piece) {
        return runPiece(within, piece);
    };
    // Read a piece at a time, the texts are split all the same: a change of
    // them waits for the piece being read.
    std::vector<Piece> pieces;
    if (!run([&] { pieces = piecesOf(field, split || within); })) return false;
    std::atomic<bool> stopped{false};
    inParallel(pieces.size(), [&](size_t p) {
        if (stopped.load(std::memory_order_relaxed)) return;
        if (!run([&] { markFound(columns_[field], pieces[p], find, hits); }))
            stopped.store(true, std::memory_order_relaxed);
    });
    return !stopped.load();
}

bool SearchTexts::markLive(size_t field, std::vector<char>& hits, const Pieces& within) const {
    return runPiece(within, [&] {
        for (size_t r = 0; r < size(); ++r)
            hits[r] = static_cast<char>(!dead_[r] && !isNull(r, field));
    });
}

size_t SearchTexts::bytes(size_t field) const {
    size_t total = 0;
    for (const Chunk& chunk : columns_[field].chunks) total += chunk.size;
    return total;
}

bool SearchTexts::markContaining(size_t field, const std::string& needle, std::vector<char>& hits,
                                 const Pieces& within) const {
    if (needle.empty()) return markLive(field, hits, within);
    return markFound(
        field, [&needle](const char* from, size_t length) { return findIn(from, length, needle); },
        hits, false, within);
}

bool SearchTexts::markContaining(size_t field, const HanNeedle& needle, std::vector<char>& hits,
                                 const Pieces& within) const {
    if (needle.typed().empty()) return markLive(field, hits, within);
    // Slower than the literal search by the work each Chinese character
    // takes, it goes in pieces over the processor's cores.
    return markFound(
        field, [&needle](const char* from, size_t length) { return needle.findIn(from, length); },
        hits, true, within);
}

void SearchTexts::giveBackAhead() {
    // The records appended from now on are few at a time.
    ahead_ = 0;
    for (Column& column : columns_)
        for (Chunk& chunk : column.chunks) {
            if (chunk.ready <= chunk.size) continue;
            platform::takeMemoryBack(chunk.bytes.get() + chunk.size, chunk.ready - chunk.size);
            chunk.ready = chunk.size;
        }
}

SearchTexts SearchTexts::compacted() const {
    std::vector<size_t> live;
    live.reserve(size() - deadCount_);
    for (size_t r = 0; r < size(); ++r)
        if (!dead_[r]) live.push_back(r);
    std::sort(live.begin(), live.end(),
              [this](size_t a, size_t b) { return rowids_[a] < rowids_[b]; });
    SearchTexts out(fieldCount());
    std::vector<std::optional<std::string_view>> texts(fieldCount());
    for (const size_t r : live) {
        for (size_t f = 0; f < fieldCount(); ++f) texts[f] = stored(r, f);
        out.append(rowids_[r], texts);
    }
    out.giveBackAhead();
    return out;
}

}  // namespace store
