#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/HistoryRows.h"
#include "store/SyncConflicts.h"
#include "sync/Record.h"

namespace store {
class Connection;
}

namespace sitesync {

// The collection of one data file as the sync sees it: every site and group
// (deleted ones too) as a Record. The states merged into it are kept in
// memory, while the file is only read; save() then writes them all into the
// collection's tables and their history at once, so that the sync holds the
// file's write lock only for as long as the writing takes.
class LocalCollection {
  public:
    explicit LocalCollection(store::Connection& connection);

    // This computer's id, and every id this file has used.
    const DeviceId& self() const { return self_; }
    const std::set<DeviceId>& ownDevices() const { return own_; }

    // What this file knows of an item (with the states written since it was
    // read): nothing when it never heard of it.
    std::optional<Record> find(Kind kind, const ItemId& id);
    // The item a merged one lives on in, when the file knows of it.
    std::optional<ItemId> successorOf(Kind kind, const ItemId& id);

    // What a write of a state changes in the collection.
    enum class Seen { HistoryOnly, Collection };
    // Takes the state of an item; unsent marks it for the next file of
    // this computer, which a state found here (an item found to be another
    // computer's) must reach. A state that was sent stays sent.
    Seen write(const Record& state, bool unsent = false);
    // Keeps a value that lost against a change made elsewhere.
    void keepConflict(const store::SyncConflict& conflict);

    // The sites this collection has that are there, for matching them with
    // those of a collection met for the first time.
    struct LiveSite {
        ItemId id;
        std::string groupName;
        std::string name;
        std::string address;
    };
    std::vector<LiveSite> liveSites();
    struct LiveGroup {
        ItemId id;
        std::string name;
    };
    std::vector<LiveGroup> liveGroups();
    // The group an id stands for: the one it was merged into, if it was.
    ItemId canonicalGroup(const ItemId& id) const;
    // The name of a group by its id, when it is there.
    std::optional<std::string> groupName(const ItemId& id);

    // Every record changed here since this computer's last file, or every
    // record it has; groups first. top gives each one's top as it was read,
    // for markSent. As the file holds them: before any write.
    struct Outgoing {
        std::vector<Record> records;
        struct Sent {
            Kind kind;
            bool deleted;
            std::int64_t key;  // rowid, fz or the deletion record's rowid
            long long top;
        };
        std::vector<Sent> sent;
    };
    Outgoing outgoing(bool everything);
    // Every record of a file that cannot be written, as a full file of it
    // would carry them: with the sites added since its last reconcile and
    // the places of the groups not placed yet as the reconcile will record
    // them. Groups first.
    std::vector<Record> everythingAsItStands();
    // After they reached the place: those not changed since count as sent.
    // Writes, in transactions of its own a few thousand at a time.
    static void markSent(store::Connection& connection, const std::vector<Outgoing::Sent>& sent);

    // The item of id from, found to be the same as one of another
    // collection, takes that one's id; the old id is left to a record.
    void rename(Kind kind, const ItemId& from, const ItemId& to);

    // The sites of group from go to group into, which that one was found
    // to be, while both are there.
    void moveSitesOfGroup(const ItemId& from, const ItemId& into);

    // Puts the list of groups in the order of their places and gives sites
    // whose group arrived late their fz. Once, after the last write.
    bool finish();

    // Writes every state taken since the collection was read, inside the
    // caller's transaction with the triggers quiet (store::history::Applying).
    // The file must not have changed since it was read
    // (store::history::changeCount tells).
    void save();

  private:
    // A site as read, and as the states written since leave it.
    struct SiteState {
        store::history::SiteHistory history;
        store::history::SiteValues values;
        std::optional<store::history::SiteValues> stored;  // as in the file; none for a new site
        bool live = true;
        bool changed = false;
    };
    struct DeletedEntry {
        std::vector<store::history::DeletedRow> rows;
    };

    void indexGroups();
    const store::history::GroupHistory* liveGroup(const ItemId& id) const;
    Dot dotOf(long long stamp) const;
    long long stampOf(const Dot& dot);
    VersionVector versionsOf(const std::string& text) const;
    std::string textOf(const VersionVector& v);
    Record recordOf(Kind kind, const store::history::ItemRow& row,
                    const std::vector<std::string>& values) const;
    SiteState& site(std::int64_t rowid);
    Record siteRecord(const store::history::SiteHistory& h,
                      const store::history::SiteValues& v) const;
    Record groupRecord(const store::history::GroupHistory& g) const;
    Record deletedRecord(const DeletedEntry& d) const;
    std::string groupIdOfFz(std::optional<long long> fz) const;
    // The fz and kept group id a site of this group id gets.
    std::pair<std::optional<long long>, std::string> fzOfGroup(const std::string& id) const;
    long long freeFz();
    void moveSite(SiteState& state, std::optional<long long> fz);
    void fillItem(store::history::ItemRow& row, const Record& r, std::optional<long long> exported);
    Seen writeSite(const Record& r, bool unsent);
    Seen writeGroup(const Record& r, bool unsent);
    void writeDeleted(const Record& r, bool unsent, std::optional<long long> formerFz);
    void forgetDeleted(const ItemId& id);

    store::Connection& c_;
    std::map<long long, DeviceId> devices_;
    std::unordered_map<DeviceId, long long> numbers_;
    std::vector<long long> newDevices_;
    DeviceId self_;
    std::set<DeviceId> own_;
    std::unordered_map<ItemId, std::int64_t> sites_;  // id -> rowid; a new site's is below 0
    std::unordered_map<std::int64_t, SiteState> siteStates_;  // read or written, by rowid
    std::int64_t nextNewSite_ = -1;
    // The sites of each fz, as the states written since change the file's count.
    std::map<long long, long long> fzCountChange_;
    std::map<long long, store::history::GroupHistory> groups_;  // by fz
    std::set<long long> readGroupFz_;
    std::set<long long> changedGroupFz_;
    std::unordered_map<ItemId, DeletedEntry> deleted_;
    // The rowids of each id's deletion records as read, and the next rowid for one.
    std::unordered_map<ItemId, std::vector<std::int64_t>> readDeleted_;
    std::set<ItemId> changedDeleted_;
    std::int64_t nextDeletedRowid_ = 1;
    std::set<ItemId> deletedGroups_;
    // The fz of each group there; the id of the group deleted last that had an fz.
    std::unordered_map<ItemId, long long> groupFz_;
    std::map<long long, std::pair<std::int64_t, ItemId>> formerFz_;
    std::optional<std::vector<store::history::ListedGroup>> groupList_;
    std::vector<store::SyncConflict> conflicts_;
};

}  // namespace sitesync
