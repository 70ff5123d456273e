#pragma once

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

class LocalCollection;

// One file of another computer (or of this one) read from the place, or
// another data file read whole.
struct Incoming {
    std::string name;
    std::string tag;
    PlaceFileName file;
    Batch batch;
};

// Merges what was read into the collection: groups first, so that every
// site finds its group, each file's records in the order of their ids; then
// puts the group list in order. Counts what it changed, met and matched in
// summary. unsent: what it writes is for this computer's next file to carry
// (what came from a place is there already; another data file's is not).
// Inside the caller's transaction, with the triggers quiet.
void receiveAll(store::Connection& connection, LocalCollection& local,
                std::vector<Incoming>& incoming, SyncSummary& summary,
                const store::Progress& progress, bool unsent);

}  // namespace sitesync
