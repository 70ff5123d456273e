#pragma once

#include <string>
#include <vector>

namespace store {

// The order of a view as a user gives it: "field ASC|DESC[, ...]", a field
// without a direction ascending; empty for stored order. Texts compare
// ignoring the case of Latin letters, and rows of equal keys keep stored
// order (descending when the last key is), so that every order is total.
class SortOrder {
  public:
    struct Key {
        std::string column;
        bool descending = false;
    };

    // Reads the text against the table's columns; a field the table lacks
    // is an error naming it.
    static SortOrder parse(const std::string& text, const std::vector<std::string>& columns);

    const std::vector<Key>& keys() const { return keys_; }
    // The engine's ORDER BY list, without the words ORDER BY.
    std::string orderBy() const;

    // The settings keep a sort with ";" where the view has ",".
    static std::string toSettingText(const std::string& sort);
    static std::string fromSettingText(const std::string& text);

  private:
    std::vector<Key> keys_;
};

}  // namespace store
