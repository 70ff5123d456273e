#pragma once

#include <array>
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

class QObject;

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
// own, while the table goes on showing what it showed. Its first screenful
// is shown as soon as it is found, and the rest follows at the end of the
// view, so that nothing shown moves. Should the index become ready first,
// the engine's reading is given up and the index answers at once. The rows
// found are shown unless the file or the sort changed meanwhile, whichever
// code or connection wrote: then the view is read again. A view read anew
// (a refresh after a dialog changed the file, a new sort) is read the same
// way, and shown whole, keeping the current record.
//
// A search as typed over large texts, which the index answers but not in a
// moment, is read the same way, by the index on the reading's thread: its
// first screenful, when found among the first rows of the view, at once,
// and the rest after it. Should the index change meanwhile (a commit, or
// another connection's), that search gives up and the view is read again.
//
// The view the table shows is always whole or being completed: a reading
// that completes it is given up only when other rows replace it.
class ViewLoader final : public RowSource {
  public:
    // Runs the end of a background reading on the owner's thread, as the
    // event loop runs a handler: an error of it is reported there.
    using HandlerRunner = std::function<void(const std::function<void()>& handler)>;

    // The index keeps searchedFields of the table's records, and the
    // records in the order of orderedField (none when empty).
    ViewLoader(Table& table, std::vector<std::string> searchedFields,
               const std::string& orderedField, HandlerRunner runHandler);
    // Stops the readings under way and waits for their threads.
    ~ViewLoader() override;
    ViewLoader(const ViewLoader&) = delete;
    ViewLoader& operator=(const ViewLoader&) = delete;

    SearchIndex& index() { return index_; }

    std::vector<std::int64_t> select(Connection& connection, const ViewQuery& view) override;
    std::optional<std::vector<std::int64_t>> reselect(Connection& connection,
                                                      const ViewQuery& view) override;

    // Puts the view of a filter in the table: at once, or once the engine
    // has read its first rows in the background. The same view asked for
    // while it is read lets the reading go on; another one drops it.
    void show(const Filter& filter);
    // Whether the table waits for the engine: for a view it does not show
    // yet, or for the rest of the one it shows.
    bool loading() const { return next_ != nullptr || inForce_ != nullptr; }
    // Whether a view asked for is not shown yet.
    bool waitingForView() const { return next_ != nullptr; }
    // Whether the view asked for and not shown yet is a search, not the whole table.
    bool loadingSearch() const;
    // Drops every reading; the table's view stays as it is, for the caller
    // to replace.
    void stop();
    // Drops every reading, and waits until none holds a connection to the
    // file (the view shown may stay incomplete: for closing the file).
    void stopAndWait();
    // Drops the reading of a search not shown yet (the user types on); a
    // view shown is still completed.
    void dropSearch();

    // Makes the record at a 0-based position of the view current, counted
    // from the view's first record: at once, or once the view read shows it.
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
    // Whether the view of the filter is read without a scan of the engine:
    // through the engine's own indexes, or from the search index now ready
    // (a search starts its reading when there is none).
    bool answersAtOnce(const Filter& filter);
    // Whether the engine would keep the window waiting over the view: not
    // answered at once, on a data file that is not small.
    bool waitsForEngine(const Filter& filter);
    // Whether the index answers the view, but in more than a frame: a
    // search as typed over large texts.
    bool searchesLong(const Filter& filter);
    // Whether the view is read on another thread: by the engine or the index.
    bool readsInBackground(const Filter& filter);
    bool smallFile() const;
    // Reads the view on another thread; reread: the view in force anew,
    // and completes: to complete the view in force shown in part.
    std::shared_ptr<Scan> startScan(const Filter& filter, bool reread, bool completes = false);
    // Tells the owner, from the reading's thread, that rows were found.
    using Told = std::function<void()>;
    // The work of the engine's reading of a view, and of the index's search.
    BackgroundJob::Work engineWork(const std::shared_ptr<Scan>& scan, Told told) const;
    BackgroundJob::Work searchWork(const std::shared_ptr<Scan>& scan, Told told) const;
    // Hands rows found to the owner (on the reading's thread).
    static void hand(Scan& scan, std::vector<std::int64_t>& rows);
    static bool changedMeanwhile(const std::exception_ptr& error);
    // Whether the file and the sort are as when the scan began.
    bool fresh(const Scan& scan) const;
    // The rows found by the scan since last taken.
    static std::vector<std::int64_t> take(Scan& scan);
    // Whether the scan completes the view the table shows; drops it when the
    // table shows another.
    bool stillInForce(const std::shared_ptr<Scan>& scan);
    void arrived(const std::shared_ptr<Scan>& scan);
    void finish(const std::shared_ptr<Scan>& scan, const std::exception_ptr& error);
    // The index's reading ended: a view the engine reads that it answers
    // now is answered from it.
    void indexRead();
    // The rows of the view in force, read anew: appended when they follow
    // the rows shown, else shown in their stead.
    void complete(std::vector<std::int64_t> rows);
    // Reads the view in force anew, on a thread of its own when that would take a while.
    void reread();
    // Moves to the position waiting, once the view shows it.
    void showPendingPosition();
    void drop(std::shared_ptr<Scan>& scan);
    void setLoading();

    Table& table_;
    SearchIndex index_;
    HandlerRunner runHandler_;
    // Receives the rows found on the owner's thread.
    std::unique_ptr<QObject> receiver_;
    // Two at once: the one completing the view in force, and the one
    // reading the view asked for next.
    std::array<LatestJob, 2> jobs_;
    // The reading of a view the table does not show yet, if any.
    std::shared_ptr<Scan> next_;
    // The reading of the rest of the view shown, or of the view in force
    // anew, if any.
    std::shared_ptr<Scan> inForce_;
    std::optional<int> pendingPosition_;
    int listenerId_ = 0;
    bool loadingShown_ = false;
    std::function<void(bool)> loadingChanged_;
    std::function<void()> beforeScan_;
    std::function<void()> afterScan_;
};

}  // namespace store
