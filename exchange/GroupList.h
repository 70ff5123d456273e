#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace store {
class Connection;
}

namespace exchange {

// The group list of a data file as imports and exports see it: rows in their
// stored order, each an id (fz, not unique) and a name, one of them 全部
// (all groups), which holds no sites of its own.
class GroupList {
  public:
    struct Group {
        long long id;
        std::string name;
    };

    // Reads the list from the data file.
    explicit GroupList(store::Connection& connection);

    // The groups other than 全部 with an id, in list order.
    const std::vector<Group>& groups() const { return groups_; }
    // The id of the 全部 row, if there is one.
    std::optional<long long> allGroupsId() const { return allId_; }

    // The first group (not 全部) with this exact name.
    std::optional<long long> idOf(const std::string& name) const;
    // The position in groups() of the first group (not 全部) with this id.
    std::optional<std::size_t> indexOf(long long id) const;

    // How many ids in 0..255 no row uses.
    int freeIds() const { return static_cast<int>(kIds - used_.count()); }
    // Adds a group under the lowest free id as the last row of the list;
    // returns its id. The caller makes sure that an id is free.
    long long add(const std::string& name);

  private:
    static constexpr std::size_t kIds = 256;

    store::Connection& connection_;
    std::vector<Group> groups_;
    std::unordered_map<std::string, long long> byName_;
    std::unordered_map<long long, std::size_t> byId_;
    std::optional<long long> allId_;
    std::bitset<kIds> used_;
};

}  // namespace exchange
