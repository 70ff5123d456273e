#pragma once

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>

#include "bench/Timing.h"

namespace bench {

// How long the window's event loop went without running while an action
// ran: a timer that should fire every few milliseconds, whose longest
// lateness is the longest time the window could neither repaint nor take
// input. The action starts from the event loop, as a click's handler would.
class StallMeter {
  public:
    static constexpr int kPeriodMs = 5;

    struct Figures {
        double stallMs = 0;   // the longest lateness of the timer
        double totalMs = 0;   // from the start of the action until it was done
        double firstMs = -1;  // until its first part was shown (-1: not asked)
    };

    // Runs the action, then lets the event loop run until done() holds (work
    // the action left running in the background); an error of the action is
    // thrown on. With shown, also the time until it first held (the first
    // rows of a view read in parts).
    Figures measure(
        const std::function<void()>& action,
        const std::function<bool()>& done = [] { return true; },
        const std::function<bool()>& shown = {}) {
        Figures f;
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        bool returned = false;
        std::exception_ptr error;
        auto last = Clock::now();
        const auto start = last;
        const auto finishIfDone = [&] {
            if (shown && f.firstMs < 0 && shown()) f.firstMs = msSince(start);
            if (returned && (error || done())) {
                f.totalMs = msSince(start);
                loop.quit();
            }
        };
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            f.stallMs = std::max(f.stallMs, msSince(last) - kPeriodMs);
            last = Clock::now();
            finishIfDone();
        });
        QTimer::singleShot(0, &loop, [&] {
            try {
                action();
            } catch (...) {
                error = std::current_exception();
            }
            returned = true;
            f.stallMs = std::max(f.stallMs, msSince(last) - kPeriodMs);
            last = Clock::now();
            finishIfDone();
        });
        tick.start(kPeriodMs);
        loop.exec();
        if (error) std::rethrow_exception(error);
        f.stallMs = std::max(0.0, f.stallMs);
        return f;
    }
};

}  // namespace bench
