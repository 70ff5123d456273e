/*
 * Copies chosen fields of a table into memory on a background thread and hands over the result, or
 * the exception that ended the reading, through a promise and its future. The constructor starts
 * the thread, which opens a connection of its own and steps through the rows, while the owner
 * polls or waits and then takes what was read. The pause flag and the thread's stop request steer
 * it from outside; both are looked at for each record.
 */
#include "store/SearchBuild.h"

#include <chrono>
#include <optional>
#include <string_view>

#include "store/Connection.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"

namespace store {

namespace {

void waitWhile(const std::atomic<bool>& paused) {
    // wait() returns only once the flag is no longer true, so a stray wake-up does not let the
    // reading go on.
    if (paused.load(std::memory_order_relaxed)) paused.wait(true);
}

SearchReading read(const std::string& connectionString, const std::string& table,
                   const std::vector<std::string>& fields, std::optional<size_t> orderedField,
                   const std::atomic<bool>& paused, const std::stop_token& stop) {
    // A reading paused from the start does not even open the file.
    waitWhile(paused);
    Connection connection;
    connection.setConnectionString(connectionString);
    connection.openForReading();
    std::string sql = "SELECT rowid";
    for (const std::string& f : fields) sql += ", " + quoteIdentifier(f);
    sql += " FROM " + quoteIdentifier(table) + " ORDER BY rowid";
    SearchTexts texts(fields.size());
    Statement st(connection, sql);
    std::vector<std::optional<std::string_view>> row(fields.size());
    bool ordered = orderedField.has_value();
    while (st.step()) {
        waitWhile(paused);
        // Looked at after the pause, so that a reading woken by the destructor ends; the exception
        // goes into the promise.
        if (stop.stop_requested()) throw StoreError("搜索索引的读取已停止");
        // One value that does not sort as a text rules the order out for good, and later rows are
        // not asked.
        if (!readRowTexts(st, 1, row, ordered ? orderedField : std::nullopt)) ordered = false;
        texts.append(st.columnInt(0), row);
    }
    std::optional<TextOrder> order;
    // Needs the texts, so it comes before they are moved out.
    if (ordered) order.emplace(texts, *orderedField);
    return {std::move(texts), std::move(order)};
}

}  // namespace

bool readRowTexts(const Statement& statement, int first,
                  std::vector<std::optional<std::string_view>>& texts,
                  std::optional<size_t> orderedField) {
    const bool sorts =
        !orderedField || sortsAsText(statement, first + static_cast<int>(*orderedField));
    for (size_t i = 0; i < texts.size(); ++i) {
        const int column = first + static_cast<int>(i);
        texts[i] = statement.isNull(column)
                       ? std::nullopt
                       : std::optional<std::string_view>(statement.text(column));
    }
    return sorts;
}

SearchBuild::SearchBuild(std::string connectionString, std::string table,
                         std::vector<std::string> fields, std::optional<size_t> orderedField,
                         std::function<void()> afterRead, bool paused)
    : paused_(paused) {
    std::promise<SearchReading> promise;
    // Taken before the promise moves into the thread's function.
    result_ = promise.get_future();
    thread_ = std::jthread([connectionString = std::move(connectionString),
                            table = std::move(table), fields = std::move(fields), orderedField,
                            afterRead = std::move(afterRead), promise = std::move(promise),
                            &paused = paused_](const std::stop_token& stop) mutable {
        try {
            SearchReading reading =
                read(connectionString, table, fields, orderedField, paused, stop);
            // Inside the try, so an exception from it fails the reading; finished() may still be
            // false while it runs.
            if (afterRead) afterRead();
            promise.set_value(std::move(reading));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
}

SearchBuild::~SearchBuild() {
    // A paused reading must see the stop.
    setPaused(false);
}

void SearchBuild::setPaused(bool paused) {
    paused_.store(paused);
    paused_.notify_all();
}

bool SearchBuild::finished() const {
    return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void SearchBuild::wait() const { result_.wait(); }

// get() leaves the future without a state: finished() and wait() must not be called afterwards.
SearchReading SearchBuild::take() { return result_.get(); }

}  // namespace store
