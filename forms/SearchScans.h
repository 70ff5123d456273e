#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/Value.h"

class QThread;

namespace forms {

// Runs the engine's scan for a search the search index cannot answer yet on
// a thread of its own, through a read-only connection of its own, so that
// the window stays responsive while the engine reads the whole file. One
// scan runs at a time for the window: a newer one or cancel() stops the one
// running, whose result is then dropped.
class SearchScans : public QObject {
  public:
    // Runs on the window's thread with the rows found, in the query's order,
    // or with the error that stopped the scan.
    using Done = std::function<void(std::vector<std::int64_t> rows, std::exception_ptr error)>;

    SearchScans();
    // Stops every scan and waits for its thread.
    ~SearchScans() override;
    SearchScans(const SearchScans&) = delete;
    SearchScans& operator=(const SearchScans&) = delete;

    // Starts a scan of the rowids the query selects, stopping the one running;
    // what names the search, for runningFor.
    void start(const std::string& what, const std::string& connectionString, const std::string& sql,
               const std::vector<store::Value>& params, Done done);
    // Stops the scan running; its result never arrives.
    void cancel();
    // cancel(), and waits until no scan holds a connection to the file.
    void cancelAndWait();
    bool running() const { return current_ != nullptr; }
    // Whether the scan running is the one started for what.
    bool runningFor(const std::string& what) const;

    // Run on the scan's thread before it opens its connection and after it
    // has read its rows; let tests hold a scan in progress.
    void setBeforeScan(std::function<void()> hook) { beforeScan_ = std::move(hook); }
    void setAfterScan(std::function<void()> hook) { afterScan_ = std::move(hook); }

  private:
    struct Scan;
    std::shared_ptr<Scan> current_;
    // Threads not finished yet, the cancelled ones included.
    std::vector<std::pair<QThread*, std::shared_ptr<Scan>>> threads_;
    std::function<void()> beforeScan_;
    std::function<void()> afterScan_;
};

}  // namespace forms
