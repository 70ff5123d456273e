#pragma once

#include "store/Progress.h"
#include "sync/SyncEngine.h"

namespace store {
class Connection;
}

namespace sitesync {

// Whether two data files share a history, so that merging one into the
// other can be the sync's three-way merge: one came from the other (a copy
// carried to another computer, a backup), or their computers synced with
// each other. Each then knows a computer the other knows. A file without a
// history (of an older version, or never opened by this one for writing)
// shares none.
bool sharesHistory(store::Connection& here, store::Connection& other);

// Merges another data file that shares this one's history into this one as
// a sync merges what another computer wrote: the other file is read whole
// as it stands (it is opened for reading only, Connection::openOtherCopy,
// and nothing is written to it or beside it; the sites added there since
// its last sync count with the ids its next sync will give them), and
// every item of it is merged with this collection's in one transaction. A
// change made on one side only since the two last agreed is taken, a site
// deleted on one side and changed on the other is kept, the same field
// changed on both sides is a conflict that the later change wins (the
// other value kept in the conflicts table). What it takes counts as
// changed here, so that this computer's next sync carries it on. A cancel
// (through progress, as store::Cancelled) or a failure leaves this
// collection as it was.
SyncSummary mergeDataFile(store::Connection& here, store::Connection& other,
                          const store::Progress& progress = {});

}  // namespace sitesync
