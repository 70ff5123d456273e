#pragma once

#include <functional>
#include <memory>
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
    // are handed over; ended, when given, on the constructing thread through
    // its event loop once the reading has ended, unless it is gone by then.
    SearchBuild(Connection::Alike file, std::string table, std::vector<std::string> fields,
                std::optional<size_t> orderedField, std::function<void()> afterRead,
                std::function<void()> ended = {});
    ~SearchBuild();
    SearchBuild(const SearchBuild&) = delete;
    SearchBuild& operator=(const SearchBuild&) = delete;

    bool finished() const;
    void wait() const;
    // What was read; throws what kept it from being read. Once finished, once only.
    SearchReading take();

  private:
    // Receives the end of the reading on the constructing thread.
    std::unique_ptr<QObject> receiver_;
    // Stored by the reading's thread before it finishes.
    std::optional<SearchReading> result_;
    BackgroundJob job_;  // last: stopped and waited for before the rest goes
};

}  // namespace store
