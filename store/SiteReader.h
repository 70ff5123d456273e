#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/Statement.h"

namespace store {

class Connection;

// Reads the name and the address of single sites by rowid, through one
// statement prepared once.
class SiteReader {
  public:
    struct Site {
        std::string name;
        std::string address;
    };

    explicit SiteReader(Connection& connection);

    // Nothing when no site has the rowid (deleted meanwhile by another program).
    std::optional<Site> read(std::int64_t rowid);

  private:
    Statement statement_;
};

}  // namespace store
