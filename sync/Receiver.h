#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/Progress.h"
#include "sync/Batch.h"
#include "sync/PlaceFiles.h"
#include "sync/SyncEngine.h"

namespace store {
class Connection;
}

namespace sitesync {

// One file of another computer (or of this one) read from the place, or
// another data file read whole.
struct Incoming {
    std::string name;
    std::string tag;
    PlaceFileName file;
    Batch batch;
};

// Merges what was read into the collection of the data file: groups first,
// so that every site finds its group, each file's records in the order of
// their ids; then puts the group list in order. Counts what it changed, met
// and matched in summary. unsent: what it writes is for this computer's
// next file to carry (what came from a place is there already; another
// data file's is not). It holds the file's write lock only while it writes
// (the window's commits wait meanwhile): every change is worked out first,
// reading only, then all are written in one transaction, together with what
// alsoWrite writes (which may cancel, as store::Cancelled). Should the
// collection change in between (a site edited in the window), the changes
// are worked out again; after two such times, while holding the lock.
// Outside any transaction.
void mergeIntoCollection(store::Connection& connection, std::vector<Incoming>& incoming,
                         SyncSummary& summary, const store::Progress& progress, bool unsent,
                         const std::function<void()>& alsoWrite = {});

// Runs a sync or a merge: an error of the data file becomes a SyncError
// (SyncProblem::Local) saying that nothing was changed, after failed; a
// cancel or a SyncError passes as it is.
SyncSummary changingNothingOnError(const std::string& failed,
                                   const std::function<SyncSummary()>& work);

}  // namespace sitesync
