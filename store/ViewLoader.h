#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/BackgroundJob.h"
#include "store/Filter.h"
#include "store/RowSource.h"
#include "store/SearchIndex.h"

namespace store {

class Table;

// The rows a table's view shows for a filter, and where they come from. A
// search index of the table's text fields, read on a thread of its own,
// answers the "contains" parts of a filter once it is ready, and the whole
// table in the order of one field once it has been read; the engine selects
// the rest. The table selects its rows through it when it opens, refreshes
// or sorts.
//
// A window shows a new view through show(). When neither the index nor the
// engine can answer it in a moment (a search, or the whole table, before
// the index is ready, on a data file that is not small), the engine reads
// the view on a thread of its own, through a read-only connection of its
// own, while the table goes on showing what it showed. The rows found are
// shown unless the file or the sort changed meanwhile, whichever code or
// connection wrote: then the view is read again.
class ViewLoader final : public RowSource {
  public:
    // Runs the end of a background reading on the owner's thread, as the
    // event loop runs a handler: an error of it is reported there.
    using HandlerRunner = std::function<void(const std::function<void()>& handler)>;

    // The index keeps searchedFields of the table's records, and the
    // records in the order of orderedField (none when empty).
    ViewLoader(Table& table, std::vector<std::string> searchedFields,
               const std::string& orderedField, HandlerRunner runHandler);
    // Stops the reading under way and waits for its thread.
    ~ViewLoader() override;
    ViewLoader(const ViewLoader&) = delete;
    ViewLoader& operator=(const ViewLoader&) = delete;

    SearchIndex& index() { return index_; }

    std::vector<std::int64_t> select(Connection& connection, const ViewQuery& view) override;

    // Puts the view of a filter in the table: at once, or once the engine
    // has read it in the background. The same view asked for while it is
    // read lets the reading go on; another one drops it.
    void show(const Filter& filter);
    // Whether the table waits for the engine's reading of the view shown last.
    bool loading() const { return current_ != nullptr; }
    // Whether the reading the table waits for is of a search, not of the whole table.
    bool loadingSearch() const;
    // Drops the reading under way; the table's view stays as it is.
    void stop();
    // stop(), and waits until no reading holds a connection to the file.
    void stopAndWait();
    // Drops the reading of a search (the user types on); the reading of the
    // whole table goes on.
    void dropSearch();

    // Makes the record at a 0-based position of the view current, counted
    // from the view's first record: at once, or once the view read is shown.
    void moveToWhenShown(int position);
    // The position of the current record, or the one waiting for the view read.
    int position() const;

    // Runs when the table starts and stops waiting for a reading.
    void setLoadingChanged(std::function<void(bool loading)> changed) {
        loadingChanged_ = std::move(changed);
    }
    // Run on the reading's thread before it opens its connection and after
    // it has read its rows; let tests hold a reading in progress.
    void setBeforeScan(std::function<void()> hook) { beforeScan_ = std::move(hook); }
    void setAfterScan(std::function<void()> hook) { afterScan_ = std::move(hook); }

  private:
    struct Scan;
    // The parts of a filter the engine selects and the index answers.
    struct Parts {
        Filter engine;
        Filter text;
    };
    Parts partsOf(const Filter& filter) const;
    // Whether the engine would keep the window waiting over the view: a
    // search the index cannot answer yet, or the whole table before the
    // index is read, on a data file that is not small. While so, the
    // index's reading waits.
    bool waitsForEngine(const Filter& filter);
    bool smallFile() const;
    void startScan(const Filter& filter, const std::string& sql, std::vector<Value> params);
    void finish(Scan& scan, const std::exception_ptr& error);
    void setLoading(bool loading);

    Table& table_;
    SearchIndex index_;
    HandlerRunner runHandler_;
    // The reading under way, if any.
    std::shared_ptr<Scan> current_;
    LatestJob scans_;
    // Held while the engine answers in the index's stead.
    std::optional<SearchIndex::EngineTurn> engineTurn_;
    std::optional<int> pendingPosition_;
    bool loadingShown_ = false;
    std::function<void(bool)> loadingChanged_;
    std::function<void()> beforeScan_;
    std::function<void()> afterScan_;
};

}  // namespace store
