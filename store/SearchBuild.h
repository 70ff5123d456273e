#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/BackgroundJob.h"
#include "store/Connection.h"
#include "store/SearchTexts.h"
#include "store/TextOrder.h"

namespace store {

class Statement;

// Reads the searched fields of the statement's current row, from its column
// `first` on, into texts (nullopt for a null field). With orderedField (a
// position among the fields) it tells whether that field's value keeps a
// TextOrder valid, asked before the texts are read, since reading a number
// as text converts it; true without.
bool readRowTexts(const Statement& statement, int first,
                  std::vector<std::optional<std::string_view>>& texts,
                  std::optional<size_t> orderedField);

struct SearchReading {
    SearchTexts texts;
    // Absent when not asked for, or when a value of the field does not sort as a text.
    std::optional<TextOrder> order;
};

// Reads the searched fields of a table into SearchTexts on a thread of its
// own, through a read-only connection of its own to the same data file (a
// connection is never shared between threads). Destroying it stops the
// reading and waits for the thread.
class SearchBuild {
  public:
    // orderedField, a position in fields, is also put in order. afterRead
    // runs on the reading thread once the table is read, before the texts
    // are handed over.
    SearchBuild(Connection::Alike file, std::string table, std::vector<std::string> fields,
                std::optional<size_t> orderedField, std::function<void()> afterRead, bool paused);
    ~SearchBuild();
    SearchBuild(const SearchBuild&) = delete;
    SearchBuild& operator=(const SearchBuild&) = delete;

    bool finished() const;
    void wait() const;
    // A paused reading waits before its next record, leaving the processor
    // to a scan of the engine.
    void setPaused(bool paused);
    // What was read; throws what kept it from being read. Once finished, once only.
    SearchReading take();

  private:
    std::atomic<bool> paused_ = false;
    // Stored by the reading's thread before it finishes.
    std::optional<SearchReading> result_;
    BackgroundJob job_;  // last: stopped and waited for before the rest goes
};

}  // namespace store
