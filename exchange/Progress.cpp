/*
 * Maps the progress of one stage onto a share of a larger whole, and turns a callback's false into
 * a Cancelled exception.
 */
#include "exchange/Progress.h"

#include <algorithm>

namespace exchange {

Progress progressPart(const Progress& outer, std::int64_t from, std::int64_t to,
                      std::int64_t outerTotal) {
    // No callback stays no callback, so callers can still test for one.
    if (!outer) return {};
    return [outer, from, to, outerTotal](std::int64_t done, std::int64_t total) {
        const std::int64_t span = to - from;
        // A stage from 500 to 1000 that has done 1 of 4 reports 500 + 125 = 625. A stage with
        // nothing to do counts as complete.
        const std::int64_t part =
            total <= 0 ? span
                       : static_cast<std::int64_t>(static_cast<double>(span) *
                                                   static_cast<double>(std::min(done, total)) /
                                                   static_cast<double>(total));
        return outer(from + part, outerTotal);
    };
}

ProgressMeter::ProgressMeter(const Progress& progress, std::int64_t total, std::int64_t step)
    : progress_(progress), total_(total), step_(std::max<std::int64_t>(step, 1)) {}

void ProgressMeter::report(std::int64_t done) {
    reported_ = done;
    if (progress_ && !progress_(done, total_)) throw Cancelled();
}

}  // namespace exchange
