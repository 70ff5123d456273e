#include "store/ViewLoader.h"

#include <QObject>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "store/Connection.h"
#include "store/SortOrder.h"
#include "store/Statement.h"
#include "store/Table.h"

namespace store {

namespace {

// The engine reads a data file up to this size sooner than a thread and a
// connection of its own could be started for it.
constexpr std::uintmax_t kBackgroundScanBytes = 4u << 20;

// The rows shown first, as soon as found: a screenful, and more.
constexpr size_t kFirstRows = 100;
// The rest follows in batches this far apart, so that the window adds rows
// a few times a second rather than for every one found.
constexpr auto kBatchInterval = std::chrono::milliseconds(200);
// Rows read between two looks at the clock.
constexpr size_t kRowsBetweenLooks = 1024;

}  // namespace

// One reading of a view, by the engine or the index: the view read, where the file stood
// when the reading began, and the rows found.
struct ViewLoader::Scan {
    Filter filter;
    std::string sql;
    std::vector<Value> params;
    Connection::Changes changes;
    // The view in force read anew, shown whole once read; otherwise a view
    // shown from its first rows on.
    bool reread = false;
    // Which of the loader's jobs reads it.
    size_t slot = 0;
    // The search index answers it on another thread (a search as typed over
    // large texts); otherwise the engine reads it.
    bool byIndex = false;
    // Read anew to complete the view shown in part: appended when the rows
    // shown are its first, otherwise shown in their stead.
    bool completes = false;

    // Rows found and not taken yet; stored by the reading's thread.
    std::mutex lock;
    std::vector<std::int64_t> found;

    // The owner's: the rows taken while the view is not shown, and whether it is.
    std::vector<std::int64_t> rows;
    bool shown = false;
};

ViewLoader::ViewLoader(Table& table, std::vector<std::string> searchedFields,
                       const std::string& orderedField, HandlerRunner runHandler)
    : table_(table),
      index_(table.connection(), table.tableName(), std::move(searchedFields), orderedField),
      runHandler_(std::move(runHandler)),
      receiver_(std::make_unique<QObject>()) {
    table_.setRowSource(this);
    index_.setReadingEnded([this] { runHandler_([this] { indexRead(); }); });
    // A view the table opens or closes itself is no longer the one read.
    listenerId_ = table_.addListener([this](const TableChange& change) {
        if (change.event != TableEvent::Closed) return;
        drop(next_);
        drop(inForce_);
        setLoading();
    });
}

ViewLoader::~ViewLoader() {
    stopAndWait();
    table_.removeListener(listenerId_);
    index_.setReadingEnded({});
    table_.setRowSource(nullptr);
}

ViewLoader::Parts ViewLoader::partsOf(const Filter& filter) const {
    if (index_.covers(filter)) return {Filter(), filter};
    if (filter.kind() != Filter::Kind::AllOf) return {filter, Filter()};
    std::vector<Filter> engine, text;
    for (const Filter& p : filter.parts()) (index_.covers(p) ? text : engine).push_back(p);
    return {Filter::allOf(std::move(engine)), Filter::allOf(std::move(text))};
}

std::vector<std::int64_t> ViewLoader::select(Connection& connection, const ViewQuery& view) {
    const Parts parts = partsOf(view.filter);
    if (parts.text.empty()) {
        // A whole table in the order kept is read from memory once the index
        // has been read anyway; it is not read for this.
        if (view.filter.empty() && index_.readyIfRead())
            if (std::optional<std::vector<std::int64_t>> rows =
                    index_.matchingInOrder(view.filter, view.sort))
                return std::move(*rows);
        return engineRows(connection, view);
    }
    if (!index_.readyOrStartReading()) return engineRows(connection, view);
    if (parts.engine.empty())
        if (std::optional<std::vector<std::int64_t>> rows =
                index_.matchingInOrder(parts.text, view.sort))
            return std::move(*rows);
    SearchIndex::Matcher matcher = index_.matcher(parts.text, parts.engine.empty());
    return engineRows(connection, {view.quotedTable, view.columns, parts.engine, view.sort},
                      [&matcher](std::int64_t rowid) { return matcher.matches(rowid); });
}

std::optional<std::vector<std::int64_t>> ViewLoader::reselect(Connection& connection,
                                                              const ViewQuery& view) {
    if (!table_.active() || !readsInBackground(view.filter)) return select(connection, view);
    startScan(view.filter, true);
    return std::nullopt;
}

bool ViewLoader::smallFile() const {
    std::error_code ec;
    const std::uintmax_t bytes =
        std::filesystem::file_size(std::filesystem::u8path(table_.connection().path()), ec);
    return !ec && bytes < kBackgroundScanBytes;
}

bool ViewLoader::answersAtOnce(const Filter& filter) {
    const Parts parts = partsOf(filter);
    // A view without a search is read through the engine's own indexes; the
    // whole table comes from the index once it is read, but does not start its reading.
    if (parts.text.empty()) return !filter.empty() || index_.readyIfRead();
    return index_.readyOrStartReading();
}

bool ViewLoader::waitsForEngine(const Filter& filter) {
    return !answersAtOnce(filter) && !smallFile();
}

bool ViewLoader::searchesLong(const Filter& filter) {
    const Parts parts = partsOf(filter);
    return !parts.text.empty() && index_.readyOrStartReading() && index_.searchesLong(parts.text);
}

bool ViewLoader::readsInBackground(const Filter& filter) {
    return searchesLong(filter) || waitsForEngine(filter);
}

void ViewLoader::show(const Filter& filter) {
    std::vector<Value> params;
    const std::string sql = table_.active() ? table_.engineQuery(filter, params) : std::string();
    // The same view asked for again (a key reaches a window's filter twice,
    // once for the application) lets the reading under way go on.
    if (next_ && next_->filter.text() == filter.text() && next_->sql == sql) return;
    if (next_) pendingPosition_.reset();
    drop(next_);
    if (!table_.active() || !readsInBackground(filter)) {
        const bool replaced = filter.text() != table_.filterText();
        table_.setFilter(filter);
        if (replaced) drop(inForce_);
        setLoading();
        return;
    }
    // The engine reads the file as stored: what was typed is committed first.
    table_.settle();
    // The view in force, whole or being completed, stays.
    if (filter.text() == table_.filterText()) {
        setLoading();
        return;
    }
    startScan(filter, false);
}

std::shared_ptr<ViewLoader::Scan> ViewLoader::startScan(const Filter& filter, bool reread,
                                                        bool completes) {
    auto scan = std::make_shared<Scan>();
    scan->filter = filter;
    scan->sql = table_.engineQuery(filter, scan->params);
    scan->changes = table_.connection().changes();
    scan->reread = reread;
    scan->byIndex = searchesLong(filter);
    scan->completes = completes;
    std::shared_ptr<Scan>& replaced = reread ? inForce_ : next_;
    const std::shared_ptr<Scan>& other = reread ? next_ : inForce_;
    drop(replaced);
    scan->slot = other && other->slot == 0 ? 1 : 0;
    replaced = scan;
    // Runs on the reading's thread: the owner hears of rows found through its event loop.
    Told told = [this, receiver = receiver_.get(), scan] {
        QMetaObject::invokeMethod(
            receiver, [this, scan] { runHandler_([&] { arrived(scan); }); }, Qt::QueuedConnection);
    };
    jobs_[scan->slot].start(
        scan->byIndex ? searchWork(scan, std::move(told)) : engineWork(scan, std::move(told)),
        [this, scan](const std::exception_ptr& error) {
            runHandler_([&] { finish(scan, error); });
        });
    setLoading();
    return scan;
}

void ViewLoader::hand(Scan& scan, std::vector<std::int64_t>& rows) {
    const std::lock_guard held(scan.lock);
    scan.found.insert(scan.found.end(), rows.begin(), rows.end());
    rows.clear();
}

BackgroundJob::Work ViewLoader::engineWork(const std::shared_ptr<Scan>& scan, Told told) const {
    return [scan, told = std::move(told), file = table_.connection().alike(), before = beforeScan_,
            after = afterScan_](const Progress& progress) {
        if (before) before();
        if (!progress(0, 0)) throw Cancelled();
        Connection connection;
        connection.openAlike(file, Connection::Use::Reading);
        connection.setProgress([&progress] { return progress(0, 0); });
        Statement st(connection, scan->sql);
        st.bindAll(scan->params);
        std::vector<std::int64_t> rows;
        bool firstTold = scan->reread;
        auto lastTold = std::chrono::steady_clock::now();
        for (size_t n = 1; st.step(); ++n) {
            rows.push_back(st.columnInt(0));
            if (!firstTold ? rows.size() < kFirstRows
                           : scan->reread || n % kRowsBetweenLooks != 0 ||
                                 std::chrono::steady_clock::now() - lastTold < kBatchInterval)
                continue;
            hand(*scan, rows);
            told();
            firstTold = true;
            lastTold = std::chrono::steady_clock::now();
        }
        if (after) after();
        hand(*scan, rows);
    };
}

BackgroundJob::Work ViewLoader::searchWork(const std::shared_ptr<Scan>& scan, Told told) const {
    // The index answers the text part; the rows that pass the rest, in the
    // view's order, come from the engine unless the index keeps that order.
    const Parts parts = partsOf(scan->filter);
    auto search = std::make_shared<const SearchIndex::Search>(index_.search(
        parts.text, SortOrder::parse(table_.sort(), table_.columns()), parts.engine.empty()));
    std::vector<Value> params;
    std::string sql = search->needsRows() ? table_.engineQuery(parts.engine, params) : "";
    return [scan, told = std::move(told), search, sql = std::move(sql), params = std::move(params),
            file = table_.connection().alike(), before = beforeScan_,
            after = afterScan_](const Progress& progress) {
        if (before) before();
        std::optional<std::vector<std::int64_t>> rows;
        if (!sql.empty()) {
            if (!progress(0, 0)) throw Cancelled();
            Connection connection;
            connection.openAlike(file, Connection::Use::Reading);
            connection.setProgress([&progress] { return progress(0, 0); });
            Statement st(connection, sql);
            st.bindAll(params);
            rows.emplace();
            while (st.step()) rows->push_back(st.columnInt(0));
        }
        std::vector<std::int64_t> found = search->run(
            rows ? &*rows : nullptr, kFirstRows,
            [&](std::vector<std::int64_t> first) {
                hand(*scan, first);
                // A view read anew is shown whole.
                if (!scan->reread) told();
            },
            progress);
        if (after) after();
        hand(*scan, found);
    };
}

bool ViewLoader::fresh(const Scan& scan) const {
    std::vector<Value> params;
    return table_.connection().changes() == scan.changes &&
           table_.engineQuery(scan.filter, params) == scan.sql;
}

std::vector<std::int64_t> ViewLoader::take(Scan& scan) {
    const std::lock_guard held(scan.lock);
    return std::exchange(scan.found, {});
}

bool ViewLoader::stillInForce(const std::shared_ptr<Scan>& scan) {
    if (scan != inForce_) return false;
    // Rows replaced by other code than this end the completing.
    if (scan->filter.text() == table_.filterText()) return true;
    drop(inForce_);
    setLoading();
    return false;
}

void ViewLoader::arrived(const std::shared_ptr<Scan>& scan) {
    if (scan == inForce_) {
        if (!stillInForce(scan)) return;
        // A view read anew is shown whole.
        if (!scan->shown) return;
        table_.appendRows(take(*scan));
        showPendingPosition();
        return;
    }
    if (scan != next_) return;
    const std::vector<std::int64_t> found = take(*scan);
    scan->rows.insert(scan->rows.end(), found.begin(), found.end());
    table_.settle();
    // The commit may have had the table reopened, which drops the reading;
    // rows that may be out of date are not shown: the view is read again
    // once this reading ends.
    if (scan != next_ || !fresh(*scan)) return;
    drop(inForce_);
    table_.setFilterRows(scan->filter, std::exchange(scan->rows, {}));
    scan->shown = true;
    inForce_ = std::exchange(next_, nullptr);
    showPendingPosition();
    setLoading();
}

void ViewLoader::finish(const std::shared_ptr<Scan>& scan, const std::exception_ptr& error) {
    const bool completing = stillInForce(scan);
    if (!completing && scan != next_) return;
    (completing ? inForce_ : next_).reset();
    setLoading();
    // The index changed while the search read it: the view is read again.
    const bool gaveUp = error && changedMeanwhile(error);
    if (error && !gaveUp) std::rethrow_exception(error);
    const std::vector<std::int64_t> rest = gaveUp ? std::vector<std::int64_t>() : take(*scan);
    if (scan->shown) {
        table_.appendRows(rest);
    } else {
        scan->rows.insert(scan->rows.end(), rest.begin(), rest.end());
    }
    table_.settle();
    // The commit may have had the table reopen its own view.
    if (completing && table_.filterText() != scan->filter.text()) return;
    if (gaveUp || !fresh(*scan)) {
        // The file changed (the table, a dialog or another connection
        // wrote), or the sort did, while the view was read: the rows found
        // may be out of date, so the view is read again; a search the index
        // answers completes the view shown in part.
        if (!completing)
            show(scan->filter);
        else if ((scan->shown || scan->completes) && searchesLong(scan->filter))
            startScan(scan->filter, true, true);
        else
            reread();
    } else if (completing) {
        if (scan->completes)
            complete(std::move(scan->rows));
        else if (!scan->shown)
            table_.refreshWith(std::move(scan->rows));
    } else {
        drop(inForce_);
        table_.setFilterRows(scan->filter, std::move(scan->rows));
    }
    showPendingPosition();
    setLoading();
}

void ViewLoader::indexRead() {
    // A search the index answers on another thread goes on as it is.
    if (next_ && !next_->byIndex && answersAtOnce(next_->filter)) {
        const Filter filter = next_->filter;
        drop(next_);
        table_.settle();
        if (filter.text() != table_.filterText()) {
            drop(inForce_);
            if (searchesLong(filter))
                startScan(filter, false);
            else
                table_.setFilter(filter);
        }
    }
    if (inForce_ && !inForce_->byIndex && answersAtOnce(inForce_->filter)) {
        const bool reread = inForce_->reread;
        const Filter filter = inForce_->filter;
        drop(inForce_);
        table_.settle();
        if (reread)
            table_.refresh();
        else if (searchesLong(filter))
            startScan(filter, true, true);
        else
            complete(table_.selectRows());
    }
    showPendingPosition();
    setLoading();
}

void ViewLoader::complete(std::vector<std::int64_t> rows) {
    const std::vector<std::int64_t>& shown = table_.viewRowids();
    if (rows.size() >= shown.size() && std::equal(shown.begin(), shown.end(), rows.begin()))
        table_.appendRows({rows.begin() + static_cast<std::ptrdiff_t>(shown.size()), rows.end()});
    else
        table_.refreshWith(std::move(rows));
}

void ViewLoader::reread() { table_.refresh(); }

bool ViewLoader::changedMeanwhile(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SearchIndex::Changed&) {
        return true;
    } catch (...) {
        return false;
    }
}

void ViewLoader::drop(std::shared_ptr<Scan>& scan) {
    if (!scan) return;
    jobs_[scan->slot].drop();
    scan.reset();
}

void ViewLoader::stop() {
    if (next_) pendingPosition_.reset();
    drop(next_);
    drop(inForce_);
    setLoading();
}

void ViewLoader::stopAndWait() {
    stop();
    pendingPosition_.reset();
    for (LatestJob& job : jobs_) job.dropAndWait();
}

bool ViewLoader::loadingSearch() const { return next_ && !next_->filter.empty(); }

void ViewLoader::dropSearch() {
    if (!next_ || next_->filter.empty()) return;
    pendingPosition_.reset();
    drop(next_);
    setLoading();
}

void ViewLoader::moveToWhenShown(int position) {
    pendingPosition_ = position;
    showPendingPosition();
}

void ViewLoader::showPendingPosition() {
    if (!pendingPosition_ || next_) return;
    // The rows still to come may hold it.
    if (inForce_ && *pendingPosition_ >= table_.recordCount()) return;
    const int position = *std::exchange(pendingPosition_, std::nullopt);
    // The view applied may have left the current record where it was, so
    // the count starts from its top.
    table_.first();
    table_.moveBy(position);
}

int ViewLoader::position() const { return pendingPosition_.value_or(table_.recNo() - 1); }

void ViewLoader::setLoading() {
    const bool now = loading();
    if (now == loadingShown_) return;
    loadingShown_ = now;
    if (loadingChanged_) loadingChanged_(now);
}

}  // namespace store
