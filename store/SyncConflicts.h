#pragma once

#include <string>
#include <vector>

namespace store {

class Connection;

// A field changed on two computers at once: the sync kept the later change
// and keeps the other value here, where the user can get it back.
struct SyncConflict {
    long long number = 0;
    long long recordedAt = 0;  // when the sync met it, ms since 1970
    bool group = false;        // a group's name; else a site's field
    std::string id;            // of the site or group
    std::string itemName;      // its name when the sync met the conflict
    std::string field;  // 网站, 网址, 内容 or 分组 of a site; 分组 of a group: its name
    std::string kept;   // the value that lost (a site's 分组: the group's id)
    std::string taken;  // the value that won
    long long lostChangedAt = 0;  // when the losing change was made, ms since 1970
    bool lostWasLocal = false;    // it was made on this computer
};

void addSyncConflict(Connection& connection, const SyncConflict& conflict);
// The newest first.
std::vector<SyncConflict> listSyncConflicts(Connection& connection);
// Gives the field its kept value again, as a change made on this computer
// now (which the next sync carries to the others), and forgets the
// conflict. False, with nothing changed, when the site or group (or, for a
// site's group, that group) is gone.
bool restoreSyncConflict(Connection& connection, long long number);
void dismissSyncConflict(Connection& connection, long long number);
// A group's name by its id, for showing a kept group; empty when it is gone.
std::string syncGroupName(Connection& connection, const std::string& id);

}  // namespace store
