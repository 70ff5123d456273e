#include "store/BackgroundJob.h"

#include <QObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <utility>

namespace store {

// What the worker and the starting thread share.
struct BackgroundJob::Shared {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> cancelled{false};
    // Set by the worker once it has stored its error, if any.
    std::atomic<bool> finished{false};
    std::exception_ptr error;
    // Cleared on the starting thread when the job goes, so that an end
    // delivered after that is not told.
    bool alive = true;
};

BackgroundJob::BackgroundJob(Work work, QObject* receiver, std::function<void()> ended)
    : shared_(std::make_shared<Shared>()) {
    thread_.reset(QThread::create([shared = shared_, work = std::move(work)] {
        const Progress progress = [&shared](std::int64_t done, std::int64_t total) {
            shared->done.store(done, std::memory_order_relaxed);
            shared->total.store(total, std::memory_order_relaxed);
            return !shared->cancelled.load(std::memory_order_relaxed);
        };
        try {
            work(progress);
        } catch (...) {
            shared->error = std::current_exception();
        }
        shared->finished.store(true, std::memory_order_release);
    }));
    if (receiver && ended)
        QObject::connect(thread_.get(), &QThread::finished, receiver,
                         [shared = shared_, ended = std::move(ended)] {
                             if (shared->alive) ended();
                         });
    thread_->start();
}

BackgroundJob::~BackgroundJob() {
    shared_->alive = false;
    cancel();
    wait();
}

void BackgroundJob::cancel() { shared_->cancelled.store(true, std::memory_order_relaxed); }

bool BackgroundJob::cancelled() const { return shared_->cancelled.load(std::memory_order_relaxed); }

bool BackgroundJob::finished() const { return shared_->finished.load(std::memory_order_acquire); }

void BackgroundJob::wait() const {
    thread_->wait();
    // Reads what the worker stored as seen through the flag it set last.
    (void)finished();
}

std::exception_ptr BackgroundJob::error() const {
    return finished() ? shared_->error : std::exception_ptr();
}

std::int64_t BackgroundJob::done() const { return shared_->done.load(std::memory_order_relaxed); }

std::int64_t BackgroundJob::total() const { return shared_->total.load(std::memory_order_relaxed); }

LatestJob::LatestJob() : receiver_(std::make_unique<QObject>()) {}

LatestJob::~LatestJob() { dropAndWait(); }

void LatestJob::start(BackgroundJob::Work work, Ended ended) {
    drop();
    const std::uint64_t id = ++lastId_;
    current_.id = id;
    current_.ended = std::move(ended);
    current_.job = std::make_unique<BackgroundJob>(std::move(work), receiver_.get(),
                                                   [this, id] { jobEnded(id); });
}

void LatestJob::drop() {
    if (!current_.job) return;
    current_.job->cancel();
    dropped_.push_back(std::exchange(current_, {}));
}

void LatestJob::dropAndWait() {
    drop();
    // Each job cancels and waits as it goes.
    dropped_.clear();
}

void LatestJob::jobEnded(std::uint64_t id) {
    if (id != current_.id || !current_.job) {
        std::erase_if(dropped_, [id](const Entry& e) { return e.id == id; });
        return;
    }
    Entry ended = std::exchange(current_, {});
    const std::exception_ptr error = ended.job->error();
    // The thread is let go before the owner hears, who may start the next.
    ended.job.reset();
    ended.ended(error);
}

}  // namespace store
