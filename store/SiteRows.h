#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/Statement.h"

namespace store {

class Connection;

// The fields of a site that a read of the sites table brings besides the
// rowid. Only these are read: a pass over the addresses alone does not load
// the notes, which can be long.
struct SiteFields {
    bool name = false;
    bool address = false;
    bool notes = false;
    bool group = false;
};

// A read of the sites table through one statement prepared once. Its texts
// are valid until the next step or restart.
class SiteRows {
  public:
    // Every site, in rowid order.
    static SiteRows all(Connection& connection, SiteFields fields);
    // Every site but the one with this rowid, in rowid order.
    static SiteRows allExcept(Connection& connection, SiteFields fields, std::int64_t rowid);
    // The site of the rowid given to restart.
    static SiteRows byRowid(Connection& connection, SiteFields fields);
    // The sites of the group id given to restart, in no particular order.
    static SiteRows inGroup(Connection& connection, SiteFields fields);

    // Runs the read again for another rowid or group id.
    void restart(long long value);
    // Moves to the next row; false after the last.
    bool step() { return statement_.step(); }

    std::int64_t rowid() const { return statement_.columnInt(0); }
    std::string_view name() const { return statement_.text(column(name_)); }
    std::string_view address() const { return statement_.text(column(address_)); }
    std::string_view notes() const { return statement_.text(column(notes_)); }
    // None when the site has no group.
    std::optional<long long> group() const {
        const int c = column(group_);
        if (statement_.isNull(c)) return std::nullopt;
        return statement_.columnInt(c);
    }

  private:
    // rest follows the table's name: the condition and the order.
    SiteRows(Connection& connection, SiteFields fields, const std::string& rest);

    static int column(int index) {
        if (index < 0) throw std::logic_error("a site field that was not read");
        return index;
    }

    // The column of each field read; set while the statement is made, so
    // they come before it.
    int name_ = -1;
    int address_ = -1;
    int notes_ = -1;
    int group_ = -1;
    Statement statement_;
};

}  // namespace store
