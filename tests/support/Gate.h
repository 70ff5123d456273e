#pragma once

#include <condition_variable>
#include <mutex>

// Holds work on another thread at a point until the test opens the gate, and
// tells the test that the work got there: long work made as long as the test
// needs, without sleeps.
class Gate {
  public:
    Gate() = default;
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // On the worker: waits here until the gate is open.
    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        opened_.wait(lock, [this] { return open_; });
    }
    bool reached() const {
        const std::lock_guard lock(mutex_);
        return reached_;
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool reached_ = false;
    bool open_ = false;
};
