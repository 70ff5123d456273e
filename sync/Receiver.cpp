#include "sync/Receiver.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "health/AddressKey.h"
#include "store/Connection.h"
#include "store/History.h"
#include "store/HistoryRows.h"
#include "store/StoreError.h"
#include "store/SyncConflicts.h"
#include "store/Transaction.h"
#include "sync/LocalCollection.h"
#include "sync/SyncError.h"

namespace sitesync {

namespace history = store::history;

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Record aliasOf(const Record& r, const ItemId& successor) {
    Record a = r;
    a.successor = successor;
    a.deletions.join(a.seen);
    return a;
}

// The fields of an item, to be merged into the item it was found to be.
Record foldedInto(const Record& r, const ItemId& successor) {
    Record f;
    f.kind = r.kind;
    f.id = successor;
    f.fields = r.fields;
    for (const Field& field : r.fields) f.seen.add(field.dot);
    return f;
}

std::string fieldName(Kind kind, std::size_t field) {
    static const char* const sites[] = {"网站", "网址", "内容", "分组"};
    return kind == Kind::Site ? sites[field] : "分组";
}

// Merges what was read into the local collection.
class Receiver {
  public:
    Receiver(LocalCollection& local, SyncSummary& summary, bool unsent)
        : local_(local), summary_(summary), unsent_(unsent) {}

    void receive(const Record& in, const Incoming& from, int depth = 0) {
        // A chain of merged items longer than this is no sync's making.
        if (depth > 8) return;
        if (const std::optional<ItemId> successor = local_.successorOf(in.kind, in.id)) {
            const std::optional<Record> alias = local_.find(in.kind, in.id);
            Record merged = merge(*alias, in).record;
            merged.deletions.join(merged.seen);
            if (!(merged == *alias)) local_.write(merged, unsent_);
            // Merged into another item there than here: both are one.
            if (!in.successor.empty() && in.successor != *successor &&
                join(in.kind, *successor, in.successor, in))
                ++summary_.matched;
            if (!in.fields.empty())
                receive(foldedInto(in, rootOf(in.kind, *successor)), from, depth + 1);
            return;
        }
        std::optional<Record> mine = local_.find(in.kind, in.id);
        if (!in.successor.empty()) {
            if (mine && mine->live()) {
                foldInto(in.kind, in.id, rootOf(in.kind, in.successor), in, unsent_);
                ++summary_.received;
                mine = local_.find(in.kind, in.id);
            }
            Record merged = mine ? merge(*mine, in).record : in;
            merged.deletions.join(merged.seen);
            if (!mine || !(merged == *mine)) local_.write(merged, unsent_);
            return;
        }
        if (!mine) {
            if (in.live() && matchedWithLocal(in, from)) return;
            if (local_.write(in, unsent_) == LocalCollection::Seen::Collection) ++summary_.received;
            if (in.live()) addCandidate(in, from);
            return;
        }
        const Merged m = merge(*mine, in);
        if (m.record == *mine) return;
        note(m);
        if (local_.write(m.record, unsent_) == LocalCollection::Seen::Collection)
            ++summary_.received;
    }

  private:
    // The item an id stands for here: the end of its chain of merged items.
    ItemId rootOf(Kind kind, ItemId id) {
        // A chain longer than this is no sync's making.
        for (int step = 0; step < 8; ++step) {
            const std::optional<ItemId> next = local_.successorOf(kind, id);
            if (!next || *next == id) break;
            id = *next;
        }
        return id;
    }

    // Two ids found to stand for one item (each the successor of one id, on
    // two computers): the items they stand for become the one of the
    // smaller id, which every computer picks alike whatever it read first.
    // like: a state of the item, for an id this collection never heard of.
    // Whether two items that were there here became one.
    bool join(Kind kind, const ItemId& one, const ItemId& other, const Record& like) {
        const ItemId a = rootOf(kind, one);
        const ItemId b = rootOf(kind, other);
        if (a == b) return false;
        return foldInto(kind, std::max(a, b), std::min(a, b), like, true);
    }

    // The item of id from becomes a successor's alias, its fields merged
    // into the successor's (or, where this collection never heard of the
    // successor, it takes the successor's id), a group's sites moved to
    // the successor. unsent: the states written are for this computer's
    // next file. Whether the item was there.
    bool foldInto(Kind kind, const ItemId& from, const ItemId& successor, const Record& like,
                  bool unsent) {
        const std::optional<Record> mine = local_.find(kind, from);
        if (!mine) {
            Record alias = like;
            alias.id = from;
            local_.write(aliasOf(alias, successor), unsent);
            return false;
        }
        if (!mine->live()) {
            local_.write(aliasOf(*mine, successor), unsent);
            return false;
        }
        const std::optional<Record> target = local_.find(kind, successor);
        if (!target) {
            Record renamed = *mine;
            renamed.id = successor;
            local_.rename(kind, from, successor);
            local_.write(renamed, unsent);
        } else {
            const Merged m = merge(*target, foldedInto(*mine, successor));
            note(m);
            if (!(m.record == *target)) local_.write(m.record, unsent);
            if (kind == Kind::Group) local_.moveSitesOfGroup(from, successor);
        }
        local_.write(aliasOf(*mine, successor), unsent);
        return true;
    }

    void note(const Merged& m) {
        if (m.keptAfterDelete) ++summary_.keptAfterDelete;
        for (const Conflict& k : m.conflicts) {
            // The order of the groups settles itself; no text is lost there.
            if (m.record.kind == Kind::Group && k.field == kGroupPlace) continue;
            // Two ids of one group, merged into one when two collections met.
            if (m.record.kind == Kind::Site && k.field == kSiteGroup &&
                local_.canonicalGroup(k.kept.value) == local_.canonicalGroup(k.lost.value))
                continue;
            ++summary_.conflicts;
            store::SyncConflict row;
            row.recordedAt = nowMs();
            row.group = m.record.kind == Kind::Group;
            row.id = m.record.id;
            row.itemName =
                m.record.fields[row.group ? std::size_t{kGroupName} : std::size_t{kSiteName}].value;
            row.field = fieldName(m.record.kind, k.field);
            row.kept = k.lost.value;
            row.taken = k.kept.value;
            row.lostChangedAt = k.lost.dot.counter;
            row.lostWasLocal = k.lostWasMine;
            local_.keepConflict(row);
        }
    }

    // Two collections that never shared their history hold many of the
    // same sites: an item the writer of the file could not have known is
    // matched with one of this collection as the merge of two data files
    // matches them (groups by name, sites by group name and address), and
    // both become the item of the smaller id, which every computer picks
    // alike.
    bool matchedWithLocal(const Record& in, const Incoming& from) {
        std::set<DeviceId> readers;
        for (const auto& [device, seq] : from.batch.read) readers.insert(device);
        readers.insert(from.file.device);
        for (const DeviceId& own : local_.ownDevices())
            if (readers.count(own)) return false;
        const std::string key = keyOf(in, from);
        if (key.empty()) return false;
        std::vector<Candidate>& candidates = candidatesFor(in.kind)[key];
        const auto unknownToWriter = [&readers](const VersionVector& seen) {
            for (const auto& [device, counter] : seen.entries())
                if (readers.count(device)) return false;
            return true;
        };
        const DeviceId& writer = from.file.device;
        std::optional<Record> mine;
        const auto pick =
            std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                if (c.takenBy.count(writer)) return false;
                // As it stands now: merged with another collection's item
                // meanwhile, it may hold what the writer knew.
                mine = local_.find(in.kind, rootOf(in.kind, c.id));
                return mine && mine->live() && unknownToWriter(mine->seen);
            });
        if (pick == candidates.end()) return false;
        pick->takenBy.insert(writer);
        ++summary_.matched;
        if (in.id < mine->id) {
            Record renamed = *mine;
            renamed.id = in.id;
            local_.rename(in.kind, mine->id, in.id);
            local_.write(aliasOf(*mine, in.id), true);
            const Merged m = merge(renamed, in);
            note(m);
            local_.write(m.record, true);
        } else {
            local_.write(aliasOf(in, mine->id), true);
            const Merged m = merge(*mine, foldedInto(in, mine->id));
            note(m);
            local_.write(m.record, true);
        }
        return true;
    }

    // An item new here may be the same as one of a third collection read
    // in this sync, never as another of its writer's.
    void addCandidate(const Record& in, const Incoming& from) {
        std::optional<Candidates>& made = in.kind == Kind::Site ? sites_ : groups_;
        if (!made) return;
        const std::string key = keyOf(in, from);
        if (key.empty()) return;
        std::vector<Candidate>& list = (*made)[key];
        const auto at = std::find_if(list.begin(), list.end(),
                                     [&in](const Candidate& c) { return in.id < c.id; });
        list.insert(at, {in.id, {from.file.device}});
    }

    // An item of this collection, which the items of several collections
    // met at once may all be found to be, one of each.
    struct Candidate {
        ItemId id;
        std::set<DeviceId> takenBy;
    };
    using Candidates = std::unordered_map<std::string, std::vector<Candidate>>;

    static std::string siteKey(const std::string& group, const std::string& address,
                               const std::string& name) {
        std::string key = group + '\0';
        const std::string byAddress = health::addressKey(address);
        return byAddress.empty() ? key + '\1' + name : key + byAddress;
    }

    std::string keyOf(const Record& in, const Incoming& from) {
        if (in.kind == Kind::Group) return in.fields[kGroupName].value;
        std::string group = in.fields[kSiteGroup].value;
        if (group.empty()) return {};
        std::optional<std::string> name = local_.groupName(group);
        if (!name)
            for (const Record& r : from.batch.records)
                if (r.kind == Kind::Group && r.id == group && !r.fields.empty())
                    name = r.fields[kGroupName].value;
        if (!name) return {};
        return siteKey(*name, in.fields[kSiteAddress].value, in.fields[kSiteName].value);
    }

    Candidates& candidatesFor(Kind kind) {
        std::optional<Candidates>& made = kind == Kind::Site ? sites_ : groups_;
        if (made) return *made;
        made.emplace();
        if (kind == Kind::Site) {
            for (LocalCollection::LiveSite& s : local_.liveSites())
                if (!s.groupName.empty())
                    (*made)[siteKey(s.groupName, s.address, s.name)].push_back({s.id, {}});
        } else {
            for (LocalCollection::LiveGroup& g : local_.liveGroups())
                if (g.id != history::kAllGroupsId) (*made)[g.name].push_back({g.id, {}});
        }
        for (auto& [key, list] : *made)
            std::sort(list.begin(), list.end(),
                      [](const Candidate& a, const Candidate& b) { return a.id < b.id; });
        return *made;
    }

    LocalCollection& local_;
    SyncSummary& summary_;
    bool unsent_;
    std::optional<Candidates> sites_;
    std::optional<Candidates> groups_;
};

void receiveAll(LocalCollection& local, std::vector<Incoming>& incoming, SyncSummary& summary,
                const store::Progress& progress, bool unsent) {
    Receiver receiver(local, summary, unsent);
    std::sort(incoming.begin(), incoming.end(), [](const Incoming& a, const Incoming& b) {
        return std::tie(a.file.device, a.file.sequence, a.name) <
               std::tie(b.file.device, b.file.sequence, b.name);
    });
    std::int64_t total = 0, done = 0;
    for (const Incoming& in : incoming) total += static_cast<std::int64_t>(in.batch.records.size());
    store::ProgressMeter meter(progress, std::max<std::int64_t>(total, 1), 500);
    for (const Kind kind : {Kind::Group, Kind::Site})
        for (const Incoming& in : incoming) {
            std::vector<const Record*> records;
            for (const Record& r : in.batch.records)
                if (r.kind == kind) records.push_back(&r);
            std::sort(records.begin(), records.end(),
                      [](const Record* a, const Record* b) { return a->id < b->id; });
            for (const Record* r : records) {
                meter.update(++done);
                receiver.receive(*r, in);
            }
        }
    if (local.finish()) ++summary.received;
}

}  // namespace

void mergeIntoCollection(store::Connection& c, std::vector<Incoming>& incoming,
                         SyncSummary& summary, const store::Progress& progress, bool unsent,
                         const std::function<void()>& alsoWrite) {
    for (int attempt = 0;; ++attempt) {
        const bool holding = attempt >= 2;
        store::Transaction reading(c, holding ? store::Transaction::Behavior::Immediate
                                              : store::Transaction::Behavior::Deferred);
        const long long before = history::changeCount(c);
        SyncSummary counted = summary;
        LocalCollection local(c);
        receiveAll(local, incoming, counted, progress, unsent);
        std::optional<store::Transaction> writing;
        if (!holding) {
            reading.commit();
            writing.emplace(c);
            if (history::changeCount(c) != before) continue;
        }
        {
            const history::Applying applying(c);
            local.save();
        }
        if (alsoWrite) alsoWrite();
        if (writing)
            writing->commit();
        else
            reading.commit();
        summary = counted;
        return;
    }
}

SyncSummary changingNothingOnError(const std::string& failed,
                                   const std::function<SyncSummary()>& work) {
    try {
        return work();
    } catch (const store::Cancelled&) {
        throw;
    } catch (const SyncError&) {
        throw;
    } catch (const store::StoreError& e) {
        throw SyncError(SyncProblem::Local, failed + ", 收藏没有改变: " + e.what());
    }
}

}  // namespace sitesync
