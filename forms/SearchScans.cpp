#include "forms/SearchScans.h"

#include <QThread>
#include <algorithm>
#include <atomic>

#include "store/Connection.h"
#include "store/Statement.h"

namespace forms {

namespace {

// The rowids the query selects, read through a connection of its own that
// is closed again before they are returned.
std::vector<std::int64_t> rowsSelected(const std::string& connectionString, const std::string& sql,
                                       const std::vector<store::Value>& params,
                                       const std::atomic<bool>& cancelled) {
    store::Connection connection;
    connection.setConnectionString(connectionString);
    connection.openForReading();
    connection.setProgress([&cancelled] { return !cancelled.load(); });
    store::Statement st(connection, sql);
    st.bindAll(params);
    std::vector<std::int64_t> rows;
    while (st.step()) rows.push_back(st.columnInt(0));
    return rows;
}

}  // namespace

struct SearchScans::Scan {
    std::string what;
    std::atomic<bool> cancelled{false};
    std::vector<std::int64_t> rows;
    std::exception_ptr error;
    Done done;
};

SearchScans::SearchScans() = default;

SearchScans::~SearchScans() { cancelAndWait(); }

bool SearchScans::runningFor(const std::string& what) const {
    return current_ && current_->what == what;
}

void SearchScans::start(const std::string& what, const std::string& connectionString,
                        const std::string& sql, const std::vector<store::Value>& params,
                        Done done) {
    cancel();
    auto scan = std::make_shared<Scan>();
    scan->what = what;
    scan->done = std::move(done);
    QThread* thread = QThread::create(
        [scan, connectionString, sql, params, before = beforeScan_, after = afterScan_] {
            try {
                if (before) before();
                if (scan->cancelled) return;
                scan->rows = rowsSelected(connectionString, sql, params, scan->cancelled);
                if (after) after();
            } catch (...) {
                scan->error = std::current_exception();
            }
        });
    // The thread's end is delivered to this object's thread.
    connect(thread, &QThread::finished, this, [this, thread, scan] {
        // Matched by the scan, which this call keeps alive: a thread waited
        // for and deleted already may share its address with a newer one.
        const auto it = std::find_if(threads_.begin(), threads_.end(),
                                     [&scan](const auto& t) { return t.second == scan; });
        if (it == threads_.end()) return;  // waited for and gone already
        threads_.erase(it);
        // The signal comes a moment before the thread has quite ended.
        thread->wait();
        thread->deleteLater();
        if (scan != current_) return;
        current_.reset();
        scan->done(std::move(scan->rows), scan->error);
    });
    threads_.emplace_back(thread, scan);
    current_ = scan;
    thread->start();
}

void SearchScans::cancel() {
    if (current_) current_->cancelled = true;
    current_.reset();
}

void SearchScans::cancelAndWait() {
    cancel();
    for (const auto& [thread, scan] : threads_) {
        scan->cancelled = true;
        thread->wait();
        delete thread;
    }
    threads_.clear();
}

}  // namespace forms
