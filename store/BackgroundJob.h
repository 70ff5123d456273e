#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "store/Progress.h"

class QObject;
class QThread;

namespace store {

// One piece of work on a thread of its own, so that the thread that starts
// it (a window's) goes on. The work is handed a Progress through which it
// tells how far it has come and learns whether to go on: after cancel() it
// answers false, and work that stops for it throws Cancelled. The work must
// use nothing of the starting thread's: no widget, and no connection, which
// serves one thread at a time (a worker opens one of its own with
// Connection::openAlike).
//
// Long work a window waits for behind a progress dialog goes through
// forms::runInBackground, which runs a job; work whose end the starting
// thread hears of later gives a receiver and a callback.
class BackgroundJob {
  public:
    using Work = std::function<void(const Progress& progress)>;

    // Starts the work. ended, when given, runs on the receiver's thread,
    // through its event loop, once the work has returned or thrown, unless
    // the job or the receiver is gone by then.
    explicit BackgroundJob(Work work, QObject* receiver = nullptr,
                           std::function<void()> ended = {});
    // Cancels the work and waits for its thread.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    void cancel();
    bool cancelled() const;
    // Whether the work has returned or thrown.
    bool finished() const;
    // Waits until it has, and its thread has ended.
    void wait() const;
    // What the work threw (null when it returned); once finished.
    std::exception_ptr error() const;
    // How far the work has come, as it last told: done out of total (0 when
    // it cannot tell).
    std::int64_t done() const;
    std::int64_t total() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QThread> thread_;
};

// One piece of work at a time for an owner whose newer request makes the
// one before out of date (a view read anew, the look-up for the last
// commit): starting one drops the one running, which is cancelled and whose
// end is never told. Dropped work finishes on its own; nobody waits for it
// until the owner goes or asks to.
class LatestJob {
  public:
    // Runs on the owner's thread, through its event loop, once the work has
    // returned or thrown, with what it threw (null when it returned).
    using Ended = std::function<void(std::exception_ptr error)>;

    LatestJob();
    // Drops the work and waits for every thread.
    ~LatestJob();
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    void start(BackgroundJob::Work work, Ended ended);
    bool running() const { return current_.job != nullptr; }
    // Drops the work running; its end is never told.
    void drop();
    // drop(), and waits until no dropped work runs either.
    void dropAndWait();

  private:
    struct Entry {
        std::uint64_t id = 0;
        std::unique_ptr<BackgroundJob> job;
        Ended ended;
    };
    void jobEnded(std::uint64_t id);

    // Receives the ends of the jobs on the owner's thread.
    std::unique_ptr<QObject> receiver_;
    Entry current_;
    std::vector<Entry> dropped_;
    // Tells one job's end from another's, whatever became of the job.
    std::uint64_t lastId_ = 0;
};

}  // namespace store
