#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/BookmarkList.h"
#include "exchange/Source.h"
#include "store/Progress.h"

namespace store {
class Connection;
}

namespace exchange {

struct ImportOptions {
    // The group for links outside every folder: an existing group's id, or
    // none for the group named newGroupName, which is made when it does not
    // exist yet (and only when such links come).
    std::optional<long long> targetGroup;
    std::string newGroupName = "导入";
    // Also import links whose address is already in their group.
    bool duplicates = false;
};

struct ImportedGroup {
    long long id = 0;
    std::string name;
    bool operator==(const ImportedGroup&) const = default;
};

struct ImportResult {
    int imported = 0;     // sites added
    int duplicates = 0;   // links left out because their address was already in their group
    int unreadable = 0;   // entries of the source that could not be read
    int unreachable = 0;  // folders of the source that could not be opened
    // Groups made for the import, in the order they were added to the list.
    std::vector<ImportedGroup> createdGroups;
    // Where the links outside every folder went, when there were any.
    std::optional<ImportedGroup> outsideGroup;
};

// Brings links into the data file: each into the group named after its
// folder (path parts joined with " / "), an existing group of that name or a
// new one under the lowest free id in 0..255; links outside every folder (and
// in a folder named 全部, which is never imported into) into the target
// group. A link whose trimmed address is already in its group is left out
// unless duplicates are asked for. Everything happens in one transaction on
// the given connection: an error or a cancel leaves the data file as it was.
//
// The importer can run on any thread with a connection of its own; it
// reports progress through the callback and touches nothing else.
class Importer {
  public:
    explicit Importer(store::Connection& connection) : connection_(connection) {}

    // Throws ExchangeError (too many new groups, a target group that does not
    // exist), store::StoreError, or Cancelled; reports links done.
    ImportResult run(const BookmarkList& list, const ImportOptions& options,
                     const store::Progress& progress = {});
    // Reads the source, then imports it; one progress for both.
    ImportResult run(const Source& source, const ImportOptions& options,
                     const store::Progress& progress = {});

  private:
    store::Connection& connection_;
};

}  // namespace exchange
