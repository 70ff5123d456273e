#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/Progress.h"
#include "store/SiteChanges.h"

namespace store {
class Connection;
}

namespace health {

// Why another data file cannot be merged: a plain message for the user.
class MergeError : public std::runtime_error {
  public:
    explicit MergeError(const std::string& message) : std::runtime_error(message) {}
};

using SiteText = store::SiteText;

// A site both files hold (same group name, same address key) with another
// name or other notes in each.
struct MergeConflict {
    std::string group;
    std::int64_t here = 0;  // the rowid of the site in this file
    SiteText mine;
    SiteText theirs;
};

// How the user settles a conflict.
enum class Keep { Mine, Theirs, Both };

// What merging another data file into this one would do, read from both
// files without changing either.
struct MergePlan {
    struct Addition {
        std::string group;
        SiteText site;
    };
    // Groups of the other file whose names this file lacks, in its list order.
    std::vector<std::string> newGroups;
    std::vector<Addition> additions;
    std::vector<MergeConflict> conflicts;
    int identical = 0;
    // Sites of the other file whose group id names no group there.
    int withoutGroup = 0;
};

struct MergeResult {
    int added = 0;
    int identical = 0;
    int keptMine = 0;
    int tookTheirs = 0;
    int keptBoth = 0;
    // Conflicts left alone because the site here changed after the plan was read.
    int changedMeanwhile = 0;
    int withoutGroup = 0;
    std::vector<std::string> createdGroups;
};

// Opens another data file of this program for reading only. The password is
// the one given, or else the database password in the settings file beside
// the data file; a file that is not such a data file, or a wrong password,
// is a MergeError naming the file.
void openOtherDataFile(store::Connection& other, const std::string& path,
                       const std::optional<std::string>& password);

// Whether the settings file beside a data file is there to give its password.
bool settingsBeside(const std::string& dataPath);

// Sites match by group name and address key (health::addressKey); sites
// without an address by group name and site name. A site of the other file
// is identical when a matching site here has its name and notes; it is a
// conflict when matching sites here all differ; otherwise it is added, into
// the group of that name (made when missing). Reports sites read.
MergePlan planMerge(store::Connection& here, store::Connection& other,
                    const store::Progress& progress = {});

// Carries the plan out in one transaction, each conflict settled by the
// choice of the same index (a missing choice keeps mine). New groups take
// the lowest free ids; too few free ids is a MergeError before anything is
// written. An error or a cancel through the progress callback
// (store::Cancelled) leaves the data file as it was.
MergeResult applyMerge(store::Connection& here, const MergePlan& plan,
                       const std::vector<Keep>& choices, const store::Progress& progress = {});

}  // namespace health
