#include "store/ViewLoader.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "store/Connection.h"
#include "store/Statement.h"
#include "store/Table.h"

namespace store {

namespace {

// The engine reads a data file up to this size sooner than a thread and a
// connection of its own could be started for it.
constexpr std::uintmax_t kBackgroundScanBytes = 4u << 20;

// The rowids the query selects, read through a connection of its own that
// is closed again before they are returned.
std::vector<std::int64_t> rowsSelected(const Connection::Alike& file, const std::string& sql,
                                       const std::vector<Value>& params, const Progress& progress) {
    Connection connection;
    connection.openAlike(file, Connection::Use::Reading);
    connection.setProgress([&progress] { return progress(0, 0); });
    Statement st(connection, sql);
    st.bindAll(params);
    std::vector<std::int64_t> rows;
    while (st.step()) rows.push_back(st.columnInt(0));
    return rows;
}

}  // namespace

// One reading of a view by the engine: the view read, where the file stood
// when the reading began, and the rows found, stored by the reading's thread.
struct ViewLoader::Scan {
    Filter filter;
    std::string sql;
    Connection::Changes changes;
    std::vector<std::int64_t> rows;
};

ViewLoader::ViewLoader(Table& table, std::vector<std::string> searchedFields,
                       const std::string& orderedField, HandlerRunner runHandler)
    : table_(table),
      index_(table.connection(), table.tableName(), std::move(searchedFields), orderedField),
      runHandler_(std::move(runHandler)) {
    table_.setRowSource(this);
}

ViewLoader::~ViewLoader() {
    stopAndWait();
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
    {
        // Taken at once, so that a reading the check starts waits from its
        // beginning; while the engine answers in the index's stead, the
        // index's reading waits.
        const SearchIndex::EngineTurn engineTurn(index_);
        if (!index_.readyOrStartReading()) return engineRows(connection, view);
    }
    if (parts.engine.empty())
        if (std::optional<std::vector<std::int64_t>> rows =
                index_.matchingInOrder(parts.text, view.sort))
            return std::move(*rows);
    SearchIndex::Matcher matcher = index_.matcher(parts.text, parts.engine.empty());
    return engineRows(connection, {view.quotedTable, view.columns, parts.engine, view.sort},
                      [&matcher](std::int64_t rowid) { return matcher.matches(rowid); });
}

bool ViewLoader::smallFile() const {
    std::error_code ec;
    const std::uintmax_t bytes =
        std::filesystem::file_size(std::filesystem::u8path(table_.connection().path()), ec);
    return !ec && bytes < kBackgroundScanBytes;
}

bool ViewLoader::waitsForEngine(const Filter& filter) {
    const Parts parts = partsOf(filter);
    // A view without a search is read through the engine's own indexes.
    if (parts.text.empty() && !filter.empty()) return false;
    // Taken before the index is asked, so that a reading the question starts
    // waits from its beginning and leaves the processor to the engine.
    engineTurn_.emplace(index_);
    // The whole table comes from the index once it is read, but does not start its reading.
    const bool indexAnswers =
        parts.text.empty() ? index_.readyIfRead() : index_.readyOrStartReading();
    if (!indexAnswers && !smallFile()) return true;
    engineTurn_.reset();
    return false;
}

void ViewLoader::show(const Filter& filter) {
    std::vector<Value> params;
    const std::string sql = table_.active() ? table_.engineQuery(filter, params) : std::string();
    // The same view asked for again (a key reaches a window's filter twice,
    // once for the application) lets the reading under way go on.
    if (current_ && current_->filter.text() == filter.text() && current_->sql == sql) return;
    stop();
    if (!table_.active() || !waitsForEngine(filter)) {
        table_.setFilter(filter);
        return;
    }
    // The engine reads the file as stored: what was typed is committed first.
    table_.settle();
    if (filter.text() == table_.filterText()) {
        engineTurn_.reset();
        return;
    }
    startScan(filter, sql, std::move(params));
}

void ViewLoader::startScan(const Filter& filter, const std::string& sql,
                           std::vector<Value> params) {
    auto scan = std::make_shared<Scan>();
    scan->filter = filter;
    scan->sql = sql;
    scan->changes = table_.connection().changes();
    current_ = scan;
    scans_.start(
        [scan, params = std::move(params), file = table_.connection().alike(), before = beforeScan_,
         after = afterScan_](const Progress& progress) {
            if (before) before();
            if (!progress(0, 0)) throw Cancelled();
            scan->rows = rowsSelected(file, scan->sql, params, progress);
            if (after) after();
        },
        [this, scan](const std::exception_ptr& error) {
            runHandler_([&] { finish(*scan, error); });
        });
    setLoading(true);
}

void ViewLoader::finish(Scan& scan, const std::exception_ptr& error) {
    const std::optional<int> position = std::exchange(pendingPosition_, std::nullopt);
    stop();
    if (error) std::rethrow_exception(error);
    table_.settle();
    std::vector<Value> params;
    if (table_.connection().changes() != scan.changes ||
        table_.engineQuery(scan.filter, params) != scan.sql) {
        // The file changed (the table, a dialog or another connection wrote)
        // or the sort did while the engine read: the rows found may be out
        // of date, so the engine reads again.
        show(scan.filter);
    } else {
        table_.setFilterRows(scan.filter, std::move(scan.rows));
    }
    if (position) moveToWhenShown(*position);
}

void ViewLoader::stop() {
    scans_.drop();
    current_.reset();
    engineTurn_.reset();
    pendingPosition_.reset();
    setLoading(false);
}

void ViewLoader::stopAndWait() {
    stop();
    scans_.dropAndWait();
}

bool ViewLoader::loadingSearch() const { return current_ && !current_->filter.empty(); }

void ViewLoader::dropSearch() {
    if (!current_ || !current_->filter.empty()) stop();
}

void ViewLoader::moveToWhenShown(int position) {
    if (loading()) {
        pendingPosition_ = position;
        return;
    }
    // The view applied may have left the current record where it was, so
    // the count starts from its top.
    table_.first();
    table_.moveBy(position);
}

int ViewLoader::position() const { return pendingPosition_.value_or(table_.recNo() - 1); }

void ViewLoader::setLoading(bool loading) {
    if (loading == loadingShown_) return;
    loadingShown_ = loading;
    if (loadingChanged_) loadingChanged_(loading);
}

}  // namespace store
