#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>

// Header only: the bookmark readers, which are also built without the rest
// of the store (for fuzzing), report their progress through it as well.
namespace store {

// Tells the caller how far a long piece of work has come: done out of total
// units (bytes read, sites written). It is called on the thread doing the
// work; returning false asks the work to stop, which it then does by
// throwing Cancelled, leaving nothing changed.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

// The work stopped because its progress callback asked it to.
class Cancelled : public std::runtime_error {
  public:
    Cancelled() : std::runtime_error("操作已取消") {}
};

// A progress callback that reports into the span [from, to] of an outer
// callback counting out of outerTotal, so that steps in a row (reading, then
// writing) fill one progress bar. An empty outer callback gives an empty one.
inline Progress progressPart(const Progress& outer, std::int64_t from, std::int64_t to,
                             std::int64_t outerTotal) {
    if (!outer) return {};
    return [outer, from, to, outerTotal](std::int64_t done, std::int64_t total) {
        const std::int64_t span = to - from;
        const std::int64_t part =
            total <= 0 ? span
                       : static_cast<std::int64_t>(static_cast<double>(span) *
                                                   static_cast<double>(std::min(done, total)) /
                                                   static_cast<double>(total));
        return outer(from + part, outerTotal);
    };
}

// Calls a progress callback at most once per step of work (and at the end),
// so that a tight loop can tell it every unit without slowing down, and
// turns a request to stop into Cancelled.
class ProgressMeter {
  public:
    ProgressMeter(const Progress& progress, std::int64_t total, std::int64_t step)
        : progress_(progress), total_(total), step_(std::max<std::int64_t>(step, 1)) {}

    void setTotal(std::int64_t total) { total_ = total; }
    // Reports when at least one step has passed since the last report.
    void update(std::int64_t done) {
        if (progress_ && done - reported_ >= step_) report(done);
    }
    // Reports done as it is, however little has passed.
    void report(std::int64_t done) {
        reported_ = done;
        if (progress_ && !progress_(done, total_)) throw Cancelled();
    }
    void finish() { report(total_); }

  private:
    Progress progress_;
    std::int64_t total_;
    std::int64_t step_;
    std::int64_t reported_ = 0;
};

}  // namespace store
