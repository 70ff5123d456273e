#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/HistoryRows.h"

namespace store {

class Connection;

// The history a data file keeps so that its collection can be synced with
// copies on other computers: an identity for every site and group that is
// the same in every copy, when and on which computer each of their fields
// last changed, a record of every deletion, and the identity of the
// computer the file lives on. It lives in tables of its own beside the
// collection's, which stay as they are, and is kept by triggers in the
// engine's own SQL, so that whoever writes the file (the program, the
// preparation tool, a user in a database shell) leaves the record. Adding a
// site fires nothing: a site without a record is one added on this computer
// since the last reconcile, which gives it its record, or its first change
// or deletion does. A collection that never syncs then adds sites as fast as
// before there was a history. Such a site's id and the stamp of its making
// follow from what every copy of the file holds alike: this computer's id,
// the number of the batch of added sites, the rowid, and how many sites of
// the batch had the rowid before (the engine gives the rowid of the newest
// site again once it is deleted); the stamp is the batch's time. So a copy
// of the file made before that reconcile (the usual way to a second
// computer) records the site as the original does: on first opening there,
// before it takes an identity of its own. A row written over in place
// (INSERT OR REPLACE with the rowid of a site) keeps the record of the site
// it replaced and counts as that site, unchanged, as any write made while
// the triggers were dropped.
//
// Every change is stamped with a number that says when and where it was
// made: (counter << 12) | device, where device numbers the computer in
// 同步设备 (this file's own numbering) and counter counts in milliseconds
// since 1970, kept above every counter the item has seen
// (max(now, top + 1)), so that a change made after another one always
// counts higher.
namespace history {

inline constexpr int kDeviceBits = 12;
inline constexpr long long kDeviceMask = (1LL << kDeviceBits) - 1;

inline constexpr long long stampOf(long long counter, long long device) {
    return (counter << kDeviceBits) | device;
}
inline constexpr long long counterOf(long long stamp) { return stamp >> kDeviceBits; }
inline constexpr long long deviceOf(long long stamp) { return stamp & kDeviceMask; }

// The identity of the group 全部 (fz 0), the same in every copy.
inline constexpr const char* kAllGroupsId = "00000000000000000000000000000001";

// The tables (names as in the file):
//   同步本机  one row: this computer's number (设备), where the file lives
//             (指纹), 应用中, set while the sync writes the collection, the
//             number of the batch of sites added now (批) and its time (基);
//   同步设备  every computer the file has heard of: 编号, its id (标识, 32
//             hexadecimal digits), 本机 for this file's own ids;
//   同步网站  one row per site, by its rowid (网站): its id (标识), the stamp
//             of its creation (建), of the last change of each field (名 网站,
//             址 网址, 文 内容, 组 分组; null while unchanged since the
//             creation), the highest counter seen (顶; null: the creation's),
//             other stamps seen (知) and those deletions that lost had seen
//             (删知), both as stamps separated by blanks, the 顶 when last
//             written to a sync place (发), and its group's id when no fz
//             of this file stands for it (组标识);
//   同步分组  one row per group, by fz, alike: 名 (name) and 位 (place in
//             the list) stamped, its name when last stamped (名称) and its
//             place (位置; null: to be placed by the next reconcile);
//   同步删除  deleted sites (种类 0) and groups (1): id, every stamp seen,
//             the deletion's stamp (删), the item it was merged into (继),
//             a group's fz while no other group has taken it (原fz), 发;
//   同步冲突  values that lost against a change made elsewhere at the same time;
//   同步位置, 同步文件  what was read from each sync place.

// Makes the history in a data file that has none, or completes it, and
// gives the file a new computer identity when it was copied to another
// computer or folder since it last opened (fingerprint says where it lives
// now), before anything else is written. Does nothing, and writes nothing,
// when all is in place; a file without the sites and groups tables is left
// alone. Runs its own transaction.
void prepare(Connection& connection, const std::string& fingerprint);

// The fingerprint of a data file at this path on this computer.
std::string fingerprintOf(const std::string& dataPath);

// Records the sites added since the last reconcile and what the triggers
// could not see (rows written while the triggers were missing, or by a
// statement the triggers do not follow), gives every group that was added
// or moved its place in the list, and starts the next batch of sites added.
// Runs inside the caller's transaction.
void reconcile(Connection& connection);
// The same, holding the write lock only a moment at a time (the window may
// wait for it): what is to be done is found while reading only, the sites
// added are recorded a few thousand in each transaction, the rest in one
// more; nothing is written when nothing is to be done. Outside any
// transaction.
void reconcileBriefly(Connection& connection);

// For reading a data file that cannot be written (another copy merged into
// this one): every site added since its last reconcile, with its fields and
// the record the reconcile will give it, and the places the reconcile will
// give the groups that have none yet, by fz. They write nothing.
void forEachAddedSite(Connection& connection,
                      const std::function<void(const SiteHistory&, const SiteValues&)>& each);
std::vector<std::pair<long long, double>> placesOfUnplacedGroups(Connection& connection);

}  // namespace history

}  // namespace store
