#pragma once

#include <string_view>

#include "store/Statement.h"

namespace store {

class Connection;

// Adds sites, unmarked, through one statement prepared once.
class SiteInserter {
  public:
    explicit SiteInserter(Connection& connection);

    // The texts are bound without a copy; they need to last only this call.
    void add(std::string_view name, std::string_view address, std::string_view notes,
             long long group);

  private:
    Statement statement_;
};

}  // namespace store
