#pragma once

#include <string>
#include <vector>

#include "store/Progress.h"
#include "sync/Place.h"

namespace store {
class Connection;
}

namespace sitesync {

// What one sync did, for the line the window and the tool print.
struct SyncSummary {
    int received = 0;         // sites and groups added, changed or deleted here
    int sent = 0;             // sites and groups written to the place for the others
    int conflicts = 0;        // fields changed on two computers at once: the later change kept
    int keptAfterDelete = 0;  // deleted on one computer, changed on another: kept
    int matched = 0;          // sites and groups of another collection found to be the same as here
    struct Unreadable {
        std::string name;
        std::string reason;
    };
    std::vector<Unreadable> unreadable;  // files skipped; the others were read
    bool firstAtPlace = false;  // this computer's first file at the place: the whole collection
    Traffic traffic;

    // One line in Chinese.
    std::string line() const;
    // The same for another data file merged into this one (mergeDataFile).
    std::string mergedLine() const;

  private:
    // What was met besides the changes, for the end of either line: on two
    // computers, or in two data files.
    std::string metText(bool twoFiles) const;
};

struct SyncOptions {
    // The strength of the key a new place gets: scrypt with N = 2^keyLog2N.
    // Only tests ask for less than the default.
    int keyLog2N = 15;
    // This computer writes everything it knows again (and may delete its
    // older files) after this many files of changes, or when they grow
    // larger than twice its last such file.
    int filesBeforeFull = 50;
};

// Syncs the collection of an open data file with a place, using the sync
// password: records what the triggers could not see, reads the files of
// the other computers (and of this one) it has not read, writes what
// changed here into a new file of its own, then merges what it read into
// the collection in one transaction. A failure or a cancel (through the
// progress callback, as store::Cancelled) leaves the collection as it
// was; what the place holds stays readable. A file that cannot be read
// (damaged, of a newer version, of another password) is skipped and named
// in the summary; a wrong password for the place, a place that vanished or
// cannot be written ends the sync with a SyncError.
SyncSummary syncCollection(store::Connection& connection, Place& place,
                           const std::string& syncPassword, const store::Progress& progress = {},
                           const SyncOptions& options = {});

}  // namespace sitesync
