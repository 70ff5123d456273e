#pragma once

#include <string>
#include <unordered_map>

namespace store {
class Connection;
}

namespace health {

// The name of each group id of a data file, 全部 included; where rows share
// an id, the first row's name.
class GroupNames {
  public:
    explicit GroupNames(store::Connection& connection);
    // Empty when no row has the id.
    std::string nameOf(long long id) const;

  private:
    std::unordered_map<long long, std::string> names_;
};

}  // namespace health
