#include "store/SearchIndex.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/MemoryPages.h"
#include "store/Connection.h"
#include "store/HanNeedle.h"
#include "store/SearchBuild.h"
#include "store/SortOrder.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/StoreLog.h"

namespace store {

namespace {

// A scan of all records costs about as much as looking this many records up
// one at a time (each text looked up, then searched from its start): asked
// about more than one record in so many, the matcher scans.
constexpr size_t kScanOneIn = 32;

// A search as typed over texts of more bytes than this for each thread it
// is split among keeps the index's thread longer than a frame.
std::atomic<size_t> longSearchBytes{SearchIndex::kLongSearchBytes};
// A search on another thread looks for its first screenful among this
// share of the view's rows at most, one by one in the view's order (at
// 1,000,000 sites on two cores, a sixteenth cost a quarter of the whole
// search's time); and reads that many records at a time (sixteen times as
// many where it only looks them up), so that a change of the index waits
// a millisecond or two at most.
constexpr size_t kFirstRowsAmongOneIn = 64;
constexpr size_t kRecordsAtATime = 1024;

QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

SearchIndex::SearchIndex(Connection& connection, std::string table, std::vector<std::string> fields,
                         const std::string& orderedField)
    : connection_(connection), table_(std::move(table)), fields_(std::move(fields)) {
    // A name that is not among the fields leaves orderedField_ unset, and no order is built.
    if (const int field = fieldIndex(orderedField); field >= 0)
        orderedField_ = static_cast<size_t>(field);
    // Another connection may follow on the same object (compaction), whose
    // change counter starts afresh.
    closeListenerId_ = connection_.addCloseListener([this] {
        invalidate();
        watchId_ = 0;  // the connection's watches end with it
    });
}

SearchIndex::~SearchIndex() {
    connection_.removeCloseListener(closeListenerId_);
    // The watch calls back into this object; the close listener has zeroed the id if the
    // connection was closed before.
    if (watchId_) connection_.unwatchRows(watchId_);
}

int SearchIndex::fieldIndex(const std::string& field) const {
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

bool SearchIndex::covers(const Filter& filter) const {
    switch (filter.kind()) {
        case Filter::Kind::Contains:
        case Filter::Kind::ContainsAsTyped:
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

std::uint64_t SearchIndex::Readers::generation() const {
    const std::lock_guard held(mutex_);
    return generation_;
}

bool SearchIndex::Readers::read(std::uint64_t generation, const std::function<void()>& piece) {
    {
        const std::lock_guard held(mutex_);
        if (generation != generation_) return false;
        ++reading_;
    }
    struct Leaving {
        Readers& readers;
        ~Leaving() {
            const std::lock_guard held(readers.mutex_);
            if (--readers.reading_ == 0) readers.left_.notify_all();
        }
    } leaving{*this};
    piece();
    return true;
}

void SearchIndex::Readers::changing() {
    std::unique_lock held(mutex_);
    ++generation_;
    left_.wait(held, [this] { return reading_ == 0; });
}

void SearchIndex::dropTexts() {
    const bool held = texts_ != nullptr;
    if (held) readers_.changing();
    texts_.reset();
    order_.reset();
    // The texts are as large as the file, and the next ones are read on
    // another thread: what they leave free goes back to the system.
    if (held) platform::giveFreedMemoryBack();
}

// Forgets all that was read or noted, failures included, so that the next check begins anew.
// Resetting a running reading blocks until its thread has ended. The watch is left alone.
void SearchIndex::invalidate() {
    reading_.reset();
    dropTexts();
    textsVersion_ = -1;
    writtenMeanwhile_.clear();
    written_.clear();
    failedVersion_ = -1;
    failure_ = nullptr;
}

// Commits of this connection do not change the number; those rows come in through the watch
// instead.
long long SearchIndex::dataVersion() {
    // data_version changes when another connection commits to the file.
    return connection_.scalar("PRAGMA data_version").asInt();
}

bool SearchIndex::watchWrites() {
    if (watchId_) return true;
    // Made outside any transaction, so that no rollback can undo it unseen.
    if (connection_.inTransaction()) return false;
    // The callback only notes the rowid; the row is read at the next check, not in the middle of
    // the write.
    watchId_ = connection_.watchRows(table_, fields_,
                                     [this](std::int64_t rowid) { written_.push_back(rowid); });
    return true;
}

void SearchIndex::applyWrites() {
    if (written_.empty()) return;
    // Each row is read once however often it was written: 7, 3, 7 becomes 3, 7.
    std::vector<std::int64_t> rows = std::exchange(written_, {});
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // There are no texts to correct yet, and the reading may already be past these rows, so they
    // are kept for takeOver().
    if (reading_) {
        writtenMeanwhile_.insert(writtenMeanwhile_.end(), rows.begin(), rows.end());
        return;
    }
    reread(rows);
}

// The order of the steps matters: writes are followed before a reading starts, noted rows are
// applied before a reading is taken over, and only then is the version of the texts compared.
// Inside a transaction without a watch the answer is false, and nothing is started.
bool SearchIndex::ready(bool mayStartReading) {
    const long long version = dataVersion();
    if (version == failedVersion_) return false;
    try {
        // Before any reading starts, so that no write escapes it.
        if (!watchWrites()) return false;
    } catch (...) {
        failedVersion_ = version;
        failure_ = std::current_exception();
        qCWarning(storeLog).noquote()
            << "the writes to" << QString::fromStdString(table_)
            << "cannot be followed; the engine answers until the file changes -"
            << messageOf(failure_);
        return false;
    }
    applyWrites();
    if (reading_ && reading_->finished()) takeOver();
    if (texts_) {
        if (version == textsVersion_) return true;
        dropTexts();
    }
    // failedVersion_ is compared again because takeOver() may just have set it. If a reading of
    // version 5 failed and the file is still at 5, none is started; if it is at 6 by now, one is.
    if (mayStartReading && !reading_ && version != failedVersion_) startReading(version);
    return false;
}

void SearchIndex::startReading(long long version) {
    // The version is taken before the reading begins: a commit of another
    // connection after this point shows as a changed version on taking over.
    readingVersion_ = version;
    writtenMeanwhile_.clear();
    reading_ = std::make_unique<SearchBuild>(connection_.alike(), table_, fields_, orderedField_,
                                             afterRead_, [this] {
                                                 if (readingEnded_) readingEnded_();
                                             });
}

void SearchIndex::takeOver() {
    const std::unique_ptr<SearchBuild> done = std::move(reading_);
    const std::vector<std::int64_t> written = std::exchange(writtenMeanwhile_, {});
    std::optional<SearchReading> reading;
    try {
        reading = done->take();
    } catch (...) {
        failedVersion_ = readingVersion_;
        failure_ = std::current_exception();
        qCWarning(storeLog).noquote()
            << "reading the search index of" << QString::fromStdString(table_)
            << "failed; the engine answers until the file changes -" << messageOf(failure_);
        return;
    }
    if (dataVersion() != readingVersion_) return;  // read again by the caller
    readers_.changing();
    texts_ = std::make_shared<SearchTexts>(std::move(reading->texts));
    order_ = std::move(reading->order);
    textsVersion_ = readingVersion_;
    // The reading may or may not have seen these commits; they are read again.
    reread(written);
}

// Takes more than one round if the file changes during a reading, since the next check then starts
// another. After a failed reading reading_ is empty, and its exception is thrown here.
void SearchIndex::waitUntilReady() {
    while (!readyOrStartReading()) {
        if (!reading_) std::rethrow_exception(failure_);
        reading_->wait();
    }
}

void SearchIndex::reread(const std::vector<std::int64_t>& rowids) {
    if (rowids.empty() || !texts_) return;
    readers_.changing();
    // The commits themselves have succeeded; if a record cannot be read, the
    // index is dropped and the engine answers until it is read anew.
    try {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < fields_.size(); ++i)
            sql += (i ? ", " : "") + quoteIdentifier(fields_[i]);
        sql += " FROM " + quoteIdentifier(table_) + " WHERE rowid = ?";
        Statement st(connection_, sql);
        std::vector<std::optional<std::string_view>> texts(fields_.size());
        std::vector<std::uint32_t> appended;
        for (const std::int64_t rowid : rowids) {
            texts_->remove(rowid);
            st.reset();
            st.bind(1, Value(static_cast<long long>(rowid)));
            if (!st.step()) continue;
            if (!readRowTexts(st, 0, texts, order_ ? std::optional(order_->field()) : std::nullopt))
                order_.reset();
            texts_->append(rowid, texts);
            appended.push_back(static_cast<std::uint32_t>(texts_->size() - 1));
        }
        if (order_) order_->add(*texts_, std::move(appended));
        compactIfWasteful();
    } catch (const std::exception& e) {
        qCWarning(storeLog).noquote()
            << "the search index of" << QString::fromStdString(table_)
            << "is dropped and read anew, a written record could not be read -"
            << QString::fromUtf8(e.what());
        dropTexts();
    }
}

void SearchIndex::compactIfWasteful() {
    // Rewritten records leave their old text behind; the texts are copied
    // afresh once a quarter of the records are dead.
    const size_t dead = texts_->deadCount();
    if (dead < 1024 || dead * 4 < texts_->size()) return;
    auto compacted = std::make_shared<SearchTexts>(texts_->compacted());
    if (order_) order_->renumber(*texts_, *compacted);
    texts_ = std::move(compacted);
    platform::giveFreedMemoryBack();
}

SearchIndex::Compiled SearchIndex::compile(const Filter& filter) const {
    TypedNeedles made;
    return compile(filter, made);
}

SearchIndex::Compiled SearchIndex::compile(const Filter& filter, TypedNeedles& made) const {
    Compiled c;
    c.kind = filter.kind();
    if (c.kind == Filter::Kind::Contains) {
        c.field = fieldIndex(filter.field());
        c.needle = SearchTexts::folded(filter.value().asText());
    } else if (c.kind == Filter::Kind::ContainsAsTyped) {
        c.field = fieldIndex(filter.field());
        const std::string& text = filter.value().asText();
        const auto same =
            std::find_if(made.begin(), made.end(), [&](const auto& m) { return m.first == text; });
        c.typed = same != made.end()
                      ? same->second
                      : made.emplace_back(text, std::make_shared<HanNeedle>(text)).second;
    }
    for (const Filter& p : filter.parts()) c.parts.push_back(compile(p, made));
    return c;
}

bool SearchIndex::evaluateOne(const SearchTexts& texts, const Compiled& filter, size_t record) {
    switch (filter.kind) {
        case Filter::Kind::Contains:
            return texts.contains(record, static_cast<size_t>(filter.field), filter.needle);
        case Filter::Kind::ContainsAsTyped:
            return texts.contains(record, static_cast<size_t>(filter.field), *filter.typed);
        case Filter::Kind::AllOf:
            return std::all_of(filter.parts.begin(), filter.parts.end(),
                               [&](const Compiled& p) { return evaluateOne(texts, p, record); });
        case Filter::Kind::AnyOf:
            return std::any_of(filter.parts.begin(), filter.parts.end(),
                               [&](const Compiled& p) { return evaluateOne(texts, p, record); });
        default:
            return false;
    }
}

std::optional<std::vector<char>> SearchIndex::evaluateAll(const SearchTexts& texts,
                                                          const Compiled& filter,
                                                          const SearchTexts::Pieces& within) {
    size_t n = 0;
    if (!SearchTexts::runPiece(within, [&] { n = texts.size(); })) return std::nullopt;
    std::vector<char> hits(n, 0);
    bool read = true;
    switch (filter.kind) {
        case Filter::Kind::Contains:
            read = texts.markContaining(static_cast<size_t>(filter.field), filter.needle, hits,
                                        within);
            break;
        case Filter::Kind::ContainsAsTyped:
            read = texts.markContaining(static_cast<size_t>(filter.field), *filter.typed, hits,
                                        within);
            break;
        case Filter::Kind::AllOf:
        case Filter::Kind::AnyOf: {
            const bool all = filter.kind == Filter::Kind::AllOf;
            std::fill(hits.begin(), hits.end(), all ? 1 : 0);
            for (const Compiled& p : filter.parts) {
                const std::optional<std::vector<char>> part = evaluateAll(texts, p, within);
                if (!part) return std::nullopt;
                for (size_t i = 0; i < n; ++i)
                    hits[i] = all ? (hits[i] && (*part)[i]) : (hits[i] || (*part)[i]);
            }
            break;
        }
        default:
            break;
    }
    if (!read) return std::nullopt;
    return hits;
}

// The matcher refers to the index and reads its texts at each question, so the texts must not be
// dropped while it is in use.
SearchIndex::Matcher SearchIndex::matcher(const Filter& filter, bool allRows) const {
    if (!texts_) throw StoreError("搜索索引还没有准备好");
    return Matcher(*this, compile(filter), allRows);
}

SearchIndex::Matcher::Matcher(const SearchIndex& index, Compiled filter, bool allRows)
    : index_(index), filter_(std::move(filter)) {
    if (allRows) scan();
}

void SearchIndex::Matcher::scan() {
    const SearchTexts& texts = *index_.texts_;
    const std::vector<char> hits = *evaluateAll(texts, filter_);
    for (size_t r = 0; r < hits.size(); ++r)
        if (hits[r] && !texts.dead(r)) matched_.push_back(texts.rowid(r));
    std::sort(matched_.begin(), matched_.end());
    scanned_ = true;
}

bool SearchIndex::Matcher::matches(std::int64_t rowid) {
    const SearchTexts& texts = *index_.texts_;
    if (!scanned_ && ++asked_ * kScanOneIn > texts.size() - texts.deadCount()) scan();
    if (scanned_) return std::binary_search(matched_.begin(), matched_.end(), rowid);
    const std::optional<size_t> record = texts.find(rowid);
    return record && evaluateOne(texts, filter_, *record);
}

std::optional<std::vector<std::int64_t>> SearchIndex::matchingInOrder(const Filter& filter,
                                                                      const SortOrder& sort) const {
    if (!texts_) throw StoreError("搜索索引还没有准备好");
    if (!ordersBy(sort)) return std::nullopt;
    std::vector<char> hits;
    if (filter.empty()) {
        hits.resize(texts_->size());
        for (size_t r = 0; r < hits.size(); ++r) hits[r] = texts_->dead(r) ? 0 : 1;
    } else {
        hits = *evaluateAll(*texts_, compile(filter));
    }
    return order_->rowids(*texts_, hits, sort.keys()[0].descending);
}

bool SearchIndex::ordersBy(const SortOrder& sort) const {
    const std::vector<SortOrder::Key>& keys = sort.keys();
    return order_ && keys.size() == 1 &&
           fieldIndex(keys[0].column) == static_cast<int>(order_->field());
}

void SearchIndex::keepMatching(const Filter& filter, std::vector<std::int64_t>& rowids) const {
    const size_t live = texts_ ? texts_->size() - texts_->deadCount() : 0;
    Matcher m = matcher(filter, rowids.size() * kScanOneIn > live);
    std::erase_if(rowids, [&](std::int64_t r) { return !m.matches(r); });
}

void SearchIndex::setLongSearchBytes(size_t bytes) { longSearchBytes = bytes; }

bool SearchIndex::searchesLong(const Filter& filter) const {
    if (!texts_) return false;
    size_t bytes = 0;
    const std::function<void(const Filter&)> add = [&](const Filter& f) {
        if (f.kind() == Filter::Kind::ContainsAsTyped)
            if (const int field = fieldIndex(f.field()); field >= 0)
                bytes += texts_->bytes(static_cast<size_t>(field));
        for (const Filter& p : f.parts()) add(p);
    };
    add(filter);
    return bytes > longSearchBytes.load() * SearchTexts::threads();
}

SearchIndex::Search SearchIndex::search(const Filter& filter, const SortOrder& sort,
                                        bool byItself) const {
    if (!texts_) throw StoreError("搜索索引还没有准备好");
    const bool inOrder = byItself && ordersBy(sort);
    return Search(*this, filter, inOrder, inOrder && sort.keys()[0].descending);
}

SearchIndex::Search::Search(const SearchIndex& index, Filter filter, bool inOrder, bool descending)
    : index_(index),
      texts_(index.texts_),
      filter_(std::move(filter)),
      inOrder_(inOrder),
      descending_(descending),
      generation_(index.readers_.generation()) {}

std::vector<std::int64_t> SearchIndex::Search::run(
    const std::vector<std::int64_t>* rows, size_t count,
    const std::function<void(std::vector<std::int64_t> first)>& first,
    const Progress& progress) const {
    const SearchTexts& texts = *texts_;
    // Made ready here, off the window's thread.
    const Compiled filter = index_.compile(filter_);
    const SearchTexts::Pieces within = [&](const std::function<void()>& piece) {
        return progress(0, 0) && index_.readers_.read(generation_, piece);
    };
    const auto stop = [&] {
        if (!progress(0, 0)) throw Cancelled();
        throw Changed();
    };
    const auto read = [&](const std::function<void()>& piece) {
        if (!within(piece)) stop();
    };
    // Runs each(i) for i from `from` to `to`, a block at a time.
    const auto readEach = [&](size_t from, size_t to, const auto& each) {
        for (size_t block = from; block < to; block += kRecordsAtATime * 16)
            read([&] {
                for (size_t i = block; i < std::min(to, block + kRecordsAtATime * 16); ++i) each(i);
            });
    };
    // The view's records, in its order.
    std::vector<std::uint32_t> records;
    size_t live = 0;
    read([&] {
        live = texts.size() - texts.deadCount();
        if (rows) return;
        const std::vector<std::uint32_t>& ordered = index_.order_->records();
        if (descending_)
            records.assign(ordered.rbegin(), ordered.rend());
        else
            records = ordered;
    });
    if (rows) {
        records.reserve(rows->size());
        readEach(0, rows->size(), [&](size_t i) {
            if (const std::optional<size_t> record = texts.find((*rows)[i]))
                records.push_back(static_cast<std::uint32_t>(*record));
        });
    }
    // The records one by one from the view's top, until a screenful is
    // found or a share of the view was looked at: a text found often is
    // shown at once, one found seldom waits for the whole search.
    std::vector<std::int64_t> found;
    size_t looked = 0;
    const size_t lookAtMost =
        std::min(records.size(), std::max(count, records.size() / kFirstRowsAmongOneIn));
    const auto lookAt = [&](size_t until, size_t enough) {
        while (looked < until && found.size() < enough)
            read([&] {
                for (const size_t end = std::min(until, looked + kRecordsAtATime);
                     looked < end && found.size() < enough; ++looked)
                    if (evaluateOne(texts, filter, records[looked]))
                        found.push_back(texts.rowid(records[looked]));
            });
    };
    lookAt(lookAtMost, count);
    if (looked == records.size()) return found;
    if (found.size() >= count) first(std::exchange(found, {}));
    // The rest: from one scan of all records when many are left, else one by one.
    if ((records.size() - looked) * kScanOneIn <= live) {
        lookAt(records.size(), records.size());
        return found;
    }
    const std::optional<std::vector<char>> hits = evaluateAll(texts, filter, within);
    if (!hits) stop();
    readEach(looked, records.size(), [&](size_t q) {
        if ((*hits)[records[q]]) found.push_back(texts.rowid(records[q]));
    });
    return found;
}

}  // namespace store
