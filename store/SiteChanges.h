#pragma once

#include <cstdint>
#include <string>

namespace store {

class Connection;

// The texts of a site.
struct SiteText {
    std::string name;
    std::string address;
    std::string notes;
};

// Gives the site the address `to` only while its address is still `from`;
// false when it is not (changed or deleted elsewhere).
bool replaceAddress(Connection& connection, std::int64_t rowid, const std::string& from,
                    const std::string& to);

// Gives the site the texts `to` only while its texts are still `from`, a
// null text counting as empty; false when they are not.
bool replaceSiteText(Connection& connection, std::int64_t rowid, const SiteText& from,
                     const SiteText& to);

// Deletes the site, or moves it into the group with this id; returns how
// many rows changed (none when it is gone).
int deleteSite(Connection& connection, std::int64_t rowid);
int moveSite(Connection& connection, std::int64_t rowid, long long group);

}  // namespace store
