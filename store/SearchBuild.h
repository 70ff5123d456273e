#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/SearchTexts.h"

namespace store {

// Reads the searched fields of a table into SearchTexts on a thread of its
// own, through a read-only connection of its own to the same data file (a
// connection is never shared between threads). Destroying it stops the
// reading and waits for the thread.
class SearchBuild {
  public:
    // afterRead runs on the reading thread once the table is read, before
    // the texts are handed over.
    SearchBuild(std::string connectionString, std::string table, std::vector<std::string> fields,
                std::function<void()> afterRead, bool paused);
    ~SearchBuild();
    SearchBuild(const SearchBuild&) = delete;
    SearchBuild& operator=(const SearchBuild&) = delete;

    bool finished() const;
    void wait() const;
    // A paused reading waits before its next record, leaving the processor
    // to a scan of the engine.
    void setPaused(bool paused);
    // The texts read; throws what kept them from being read. Once finished, once only.
    SearchTexts take();

  private:
    std::atomic<bool> paused_ = false;
    std::future<SearchTexts> result_;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace store
