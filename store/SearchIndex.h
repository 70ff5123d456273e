#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/Filter.h"
#include "store/Progress.h"
#include "store/SearchTexts.h"
#include "store/TextOrder.h"

namespace store {

class Connection;
class HanNeedle;
class SearchBuild;
class SortOrder;

// An in-memory, ASCII case-folded copy of the searchable text fields of one
// table, so that "contains" conditions are answered by a fast scan instead of
// the engine's pattern match over the whole file. It answers exactly as the
// engine's LIKE would: literal, ASCII case-insensitive containment, with a
// null field matching nothing; and a text found as typed exactly as the
// engine's finds_as_typed.
//
// It is read on a thread of its own, started by the first search; no search
// waits for it: until it is ready (and again after another process changed
// the file, while it is read anew) the engine answers. Every record the
// connection's statements write or delete meanwhile, through whatever code,
// is read again before the index answers next.
//
// It may also keep the records in the order of one of the fields, so that a
// view sorted by that field alone and filtered only by what the index
// answers is put in order without the engine.
class SearchIndex {
    // A filter made ready for matching: fields by position, texts folded.
    struct Compiled {
        Filter::Kind kind = Filter::Kind::None;
        int field = -1;
        std::string needle;
        std::shared_ptr<const HanNeedle> typed;  // a text found as typed
        std::vector<Compiled> parts;
    };

    // Lets searches on other threads read the texts a piece at a time, and
    // the index's thread change them once none is reading: every search
    // begun before a change gives up at its next piece.
    class Readers {
      public:
        std::uint64_t generation() const;
        // Runs the piece unless the index changed since that generation.
        bool read(std::uint64_t generation, const std::function<void()>& piece);
        // Waits until no piece runs; the searches begun so far give up.
        void changing();

      private:
        mutable std::mutex mutex_;
        std::condition_variable left_;
        std::uint64_t generation_ = 0;
        int reading_ = 0;
    };

  public:
    // The index changed while a search on another thread read it, which
    // gave up.
    class Changed : public std::runtime_error {
      public:
        Changed() : std::runtime_error("搜索索引已更新") {}
    };

    // A search of the index made ready on its thread (once it is ready) and
    // run on another, reading the index a piece at a time: a change of the
    // index meanwhile (records read again, the texts dropped or read anew)
    // waits only until the piece being read is done, and the search then
    // throws Changed. The index must outlive it.
    class Search {
      public:
        // Whether the view's rows in order must be given: unless the view
        // is of the whole table in the order kept.
        bool needsRows() const { return !inOrder_; }
        // On another thread: the rows of the view the filter holds for, in
        // its order, among the rows given (the view's without the search,
        // in order, when needed). A screenful of the first of them (count)
        // goes to first as soon as found, if it is found in a moment, and
        // the rest is returned; otherwise all are returned. Stops with
        // Cancelled when progress asks it to.
        std::vector<std::int64_t> run(
            const std::vector<std::int64_t>* rows, size_t count,
            const std::function<void(std::vector<std::int64_t> first)>& first,
            const Progress& progress) const;

      private:
        friend class SearchIndex;
        Search(const SearchIndex& index, Filter filter, bool inOrder, bool descending);
        const SearchIndex& index_;
        std::shared_ptr<const SearchTexts> texts_;
        Filter filter_;
        bool inOrder_, descending_;
        std::uint64_t generation_;
    };

    // Tells row by row whether the record matches a filter: one record at a
    // time while few rows were asked about (one group), from one scan of all
    // records once they are many, or at once when all rows will be asked
    // about. Valid while the index does not change.
    class Matcher {
      public:
        bool matches(std::int64_t rowid);

      private:
        friend class SearchIndex;
        Matcher(const SearchIndex& index, Compiled filter, bool allRows);
        void scan();
        const SearchIndex& index_;
        Compiled filter_;
        size_t asked_ = 0;
        bool scanned_ = false;
        std::vector<std::int64_t> matched_;  // in order, once scanned
    };

    SearchIndex(Connection& connection, std::string table, std::vector<std::string> fields,
                const std::string& orderedField = {});
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Whether a filter made only of "contains" conditions on these fields,
    // literal or as typed (combined with and/or), can be answered here.
    bool covers(const Filter& filter) const;
    // Whether the index is current and can answer now. On the way it reads
    // again the records written since it was last asked, takes over a
    // finished reading, and starts one when there is none or the file
    // changed; it never waits.
    bool readyOrStartReading() { return ready(true); }
    // The same, but starts no reading: for views that need no search.
    bool readyIfRead() { return ready(false); }
    // Only when ready, and as of the last readyOrStartReading.
    Matcher matcher(const Filter& filter, bool allRows) const;
    // The rows whose record matches the filter (all rows for an empty one),
    // in the order of a view with this sort; nullopt unless the sort is by
    // the ordered field alone and that order is kept. As matcher.
    std::optional<std::vector<std::int64_t>> matchingInOrder(const Filter& filter,
                                                             const SortOrder& sort) const;
    // Whether the order of the ordered field is kept now: not while a value
    // of it does not sort as a text.
    bool keepsOrder() const { return order_.has_value(); }
    // Keeps, in order, the rows whose record matches the filter; as matcher.
    void keepMatching(const Filter& filter, std::vector<std::int64_t>& rowids) const;

    // Whether the filter finds a text as typed in texts so large that its
    // search would keep this thread more than a frame. Only when ready.
    bool searchesLong(const Filter& filter) const;
    // The texts' bytes for each thread a search is split among above which
    // a search as typed counts as long (tests: a long search over a small
    // collection).
    static constexpr size_t kLongSearchBytes = 16u << 20;
    static void setLongSearchBytes(size_t bytes);
    // A search of the rows the filter holds for in the order of a view with
    // this sort, of the whole table (byItself) or of the rows given to it.
    // Only when ready, and as of the last readyOrStartReading.
    Search search(const Filter& filter, const SortOrder& sort, bool byItself) const;

    // Forgets everything and stops a reading; the next search starts anew.
    void invalidate();

    // Waits until the index answers, reading the table as often as it
    // changed meanwhile (tests and benchmarks).
    void waitUntilReady();
    // Runs on the reading thread after each reading of the table, before it
    // is handed over; lets tests hold a reading in progress.
    void setAfterRead(std::function<void()> hook) { afterRead_ = std::move(hook); }
    // Runs on the index's thread, through its event loop, once a reading has
    // ended (read or failed), so that a view the engine is reading meanwhile
    // can be answered here instead.
    void setReadingEnded(std::function<void()> ended) { readingEnded_ = std::move(ended); }

  private:
    bool ready(bool mayStartReading);
    long long dataVersion();
    void startReading(long long version);
    void dropTexts();
    void takeOver();
    // Has the connection report every record its statements write; false
    // while that cannot be set up yet.
    bool watchWrites();
    // Reads again the records written since the last call.
    void applyWrites();
    // Reads records again through the table's connection, with one query.
    void reread(const std::vector<std::int64_t>& rowids);
    void compactIfWasteful();
    int fieldIndex(const std::string& field) const;
    // Texts found as typed are made ready once for all the fields that look for them.
    using TypedNeedles = std::vector<std::pair<std::string, std::shared_ptr<const HanNeedle>>>;
    Compiled compile(const Filter& filter, TypedNeedles& made) const;
    Compiled compile(const Filter& filter) const;
    // Evaluates the filter for all records at once (full scans), piece by
    // piece through within; nullopt when it stopped them.
    static std::optional<std::vector<char>> evaluateAll(const SearchTexts& texts,
                                                        const Compiled& filter,
                                                        const SearchTexts::Pieces& within = {});
    // Evaluates the filter for one record.
    static bool evaluateOne(const SearchTexts& texts, const Compiled& filter, size_t record);
    // Whether the order kept answers a view with this sort.
    bool ordersBy(const SortOrder& sort) const;

    Connection& connection_;
    std::string table_;
    std::vector<std::string> fields_;
    std::optional<size_t> orderedField_;
    // Null until ready; shared with the searches on other threads, which
    // read it only through readers_.
    std::shared_ptr<SearchTexts> texts_;
    mutable Readers readers_;
    std::optional<TextOrder> order_;  // of texts_, when kept
    // The file's change counter as the table's connection saw it when the
    // texts were read; another connection's commit changes it.
    long long textsVersion_ = -1;
    std::unique_ptr<SearchBuild> reading_;
    long long readingVersion_ = -1;
    // Records written on the connection, as reported by it; read again
    // before the index answers.
    std::vector<std::int64_t> written_;
    int watchId_ = 0;
    // Records written while the reading ran; read again on taking over.
    std::vector<std::int64_t> writtenMeanwhile_;
    // A reading failed at this version; the engine answers until the file changes.
    long long failedVersion_ = -1;
    std::exception_ptr failure_;
    std::function<void()> afterRead_;
    std::function<void()> readingEnded_;
    int closeListenerId_ = 0;
};

}  // namespace store
