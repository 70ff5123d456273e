#include "sync/LocalCollection.h"

#include <algorithm>

#include "store/Connection.h"
#include "store/History.h"
#include "store/SyncConflicts.h"
#include "store/Transaction.h"
#include "sync/Batch.h"
#include "sync/SyncError.h"

namespace sitesync {

namespace history = store::history;

namespace {

constexpr long long kGroupIds = 256;

long long topOf(const Record& r) { return std::max(r.seen.top(), r.deletions.top()); }

// The earliest change among the fields: what the item was made with, as
// far as the state still tells.
Dot earliest(const Record& r) {
    Dot first = r.fields.empty() ? Dot{} : r.fields.front().dot;
    for (const Field& f : r.fields)
        if (later(first, f.dot)) first = f.dot;
    return first;
}

// The deletion among what the deletions had seen: the latest change there.
Dot latestOf(const VersionVector& v) {
    Dot last;
    for (const auto& [device, counter] : v.entries())
        if (later({device, counter}, last)) last = {device, counter};
    return last;
}

}  // namespace

LocalCollection::LocalCollection(store::Connection& c) : c_(c) {
    for (const history::DeviceRow& d : history::readDevices(c)) {
        devices_[d.number] = d.id;
        numbers_[d.id] = d.number;
        if (d.own) own_.insert(d.id);
    }
    const auto self = devices_.find(history::ownDevice(c));
    if (self == devices_.end()) throw SyncError(SyncProblem::Local, "数据文件的同步记录不完整");
    self_ = self->second;
    history::forEachSite(c, [this](const history::SiteHistory& s) { sites_[s.id] = s.rowid; });
    for (history::GroupHistory& g : history::readGroups(c)) {
        readGroupFz_.insert(g.fz);
        groups_[g.fz] = std::move(g);
    }
    history::forEachDeleted(c, [this](const history::DeletedRow& d) {
        deleted_[d.id].rows.push_back(d);
        readDeleted_[d.id].push_back(d.rowid);
        nextDeletedRowid_ = std::max(nextDeletedRowid_, d.rowid + 1);
    });
    for (const auto& [id, entry] : deleted_)
        if (entry.rows.front().group) deletedGroups_.insert(id);
    indexGroups();
}

void LocalCollection::indexGroups() {
    groupFz_.clear();
    for (const auto& [fz, g] : groups_) groupFz_[g.id] = fz;
    formerFz_.clear();
    for (const ItemId& id : deletedGroups_)
        for (const history::DeletedRow& row : deleted_.at(id).rows)
            if (row.formerFz) {
                auto& latest = formerFz_[*row.formerFz];
                if (row.rowid > latest.first) latest = {row.rowid, id};
            }
}

const history::GroupHistory* LocalCollection::liveGroup(const ItemId& id) const {
    const auto fz = groupFz_.find(id);
    return fz == groupFz_.end() ? nullptr : &groups_.at(fz->second);
}

Dot LocalCollection::dotOf(long long stamp) const {
    const auto device = devices_.find(history::deviceOf(stamp));
    if (device == devices_.end()) throw SyncError(SyncProblem::Local, "数据文件的同步记录不完整");
    return {device->second, history::counterOf(stamp)};
}

long long LocalCollection::stampOf(const Dot& dot) {
    auto number = numbers_.find(dot.device);
    if (number == numbers_.end()) {
        const long long n = devices_.empty() ? 1 : devices_.rbegin()->first + 1;
        if (n > history::kDeviceMask)
            throw SyncError(SyncProblem::Local, "数据文件记录的电脑太多, 无法再同步");
        devices_[n] = dot.device;
        newDevices_.push_back(n);
        number = numbers_.emplace(dot.device, n).first;
    }
    return history::stampOf(dot.counter, number->second);
}

VersionVector LocalCollection::versionsOf(const std::string& text) const {
    VersionVector v;
    for (const long long stamp : history::stampsIn(text)) v.add(dotOf(stamp));
    return v;
}

std::string LocalCollection::textOf(const VersionVector& v) {
    std::vector<long long> stamps;
    stamps.reserve(v.entries().size());
    for (const auto& [device, counter] : v.entries()) stamps.push_back(stampOf({device, counter}));
    return history::textOf(stamps);
}

std::string LocalCollection::groupIdOfFz(std::optional<long long> fz) const {
    if (!fz) return {};
    const auto live = groups_.find(*fz);
    if (live != groups_.end()) return live->second.id;
    // The group deleted last that had the fz.
    const auto former = formerFz_.find(*fz);
    return former == formerFz_.end() ? std::string() : former->second.second;
}

ItemId LocalCollection::canonicalGroup(const ItemId& id) const {
    ItemId at = id;
    // A chain longer than this is no sync's making.
    for (int step = 0; step < 8; ++step) {
        const auto deleted = deleted_.find(at);
        if (deleted == deleted_.end() || !deleted->second.rows.front().group) break;
        const auto next =
            std::find_if(deleted->second.rows.begin(), deleted->second.rows.end(),
                         [](const history::DeletedRow& r) { return !r.successor.empty(); });
        if (next == deleted->second.rows.end()) break;
        at = next->successor;
    }
    return at;
}

std::pair<std::optional<long long>, std::string> LocalCollection::fzOfGroup(
    const std::string& given) const {
    if (given.empty()) return {std::nullopt, {}};
    const ItemId id = canonicalGroup(given);
    if (const history::GroupHistory* g = liveGroup(id)) return {g->fz, {}};
    // A deleted group's sites keep its fz while no other group took it.
    for (const auto& [fz, former] : formerFz_)
        if (former.second == id && !groups_.count(fz)) return {fz, {}};
    return {std::nullopt, id};
}

LocalCollection::SiteState& LocalCollection::site(std::int64_t rowid) {
    const auto known = siteStates_.find(rowid);
    if (known != siteStates_.end()) return known->second;
    std::optional<history::SiteHistory> h = history::siteHistory(c_, rowid);
    std::optional<history::SiteValues> v = history::siteValues(c_, rowid);
    if (!h || !v) throw SyncError(SyncProblem::Local, "数据文件的同步记录不完整");
    SiteState& state = siteStates_[rowid];
    state.history = std::move(*h);
    state.values = *v;
    state.stored = std::move(*v);
    return state;
}

Record LocalCollection::recordOf(Kind kind, const history::ItemRow& row,
                                 const std::vector<std::string>& values) const {
    Record r;
    r.kind = kind;
    r.id = row.id;
    r.seen = versionsOf(row.known);
    r.seen.add(dotOf(row.created));
    r.deletions = versionsOf(row.deletedKnown);
    for (std::size_t f = 0; f < row.stamps.size(); ++f) {
        const Dot dot = dotOf(row.stamps[f].value_or(row.created));
        r.seen.add(dot);
        r.fields.push_back({dot, f < values.size() ? values[f] : std::string()});
    }
    return r;
}

Record LocalCollection::siteRecord(const history::SiteHistory& h,
                                   const history::SiteValues& v) const {
    return recordOf(
        Kind::Site, h,
        {v.name, v.address, v.notes, h.groupId.empty() ? groupIdOfFz(v.fz) : h.groupId});
}

Record LocalCollection::groupRecord(const history::GroupHistory& g) const {
    return recordOf(Kind::Group, g, {g.name, placeText(g.position.value_or(0))});
}

Record LocalCollection::deletedRecord(const DeletedEntry& d) const {
    std::optional<Record> joined;
    for (const history::DeletedRow& row : d.rows) {
        std::vector<std::string> values = row.values;
        if (row.group) values.push_back(placeText(row.position.value_or(0)));
        Record r = recordOf(row.group ? Kind::Group : Kind::Site, row, values);
        r.successor = row.successor;
        r.seen.add(dotOf(row.deletion));
        joined = joined ? merge(*joined, r).record : r;
    }
    if (!joined) throw std::logic_error("a deletion record without rows");
    return *joined;
}

std::optional<Record> LocalCollection::find(Kind kind, const ItemId& id) {
    if (kind == Kind::Site) {
        const auto known = sites_.find(id);
        if (known != sites_.end()) {
            const SiteState& state = site(known->second);
            return siteRecord(state.history, state.values);
        }
    } else if (const history::GroupHistory* g = liveGroup(id)) {
        return groupRecord(*g);
    }
    const auto deleted = deleted_.find(id);
    if (deleted != deleted_.end() && deleted->second.rows.front().group == (kind == Kind::Group))
        return deletedRecord(deleted->second);
    return std::nullopt;
}

std::optional<ItemId> LocalCollection::successorOf(Kind kind, const ItemId& id) {
    const auto deleted = deleted_.find(id);
    if (deleted == deleted_.end() || deleted->second.rows.front().group != (kind == Kind::Group))
        return std::nullopt;
    for (const history::DeletedRow& row : deleted->second.rows)
        if (!row.successor.empty()) return row.successor;
    return std::nullopt;
}

void LocalCollection::fillItem(history::ItemRow& row, const Record& r,
                               std::optional<long long> exported) {
    row.id = r.id;
    row.stamps.clear();
    for (const Field& f : r.fields) row.stamps.emplace_back(stampOf(f.dot));
    if (row.created == 0) row.created = stampOf(earliest(r));
    row.top = topOf(r);
    row.known = textOf(r.seen);
    row.deletedKnown = textOf(r.deletions);
    row.exported = exported;
}

void LocalCollection::writeDeleted(const Record& r, bool unsent,
                                   std::optional<long long> formerFz) {
    history::DeletedRow row;
    DeletedEntry& entry = deleted_[r.id];
    if (!entry.rows.empty() && !formerFz) formerFz = entry.rows.front().formerFz;
    row.group = r.kind == Kind::Group;
    Record full = r;
    if (full.fields.empty())
        for (std::size_t f = 0; f < fieldCount(r.kind); ++f)
            full.fields.push_back({earliest(r), {}});
    fillItem(row, full, unsent ? std::nullopt : std::optional<long long>(topOf(r)));
    const Dot deletion = latestOf(r.deletions.empty() ? r.seen : r.deletions);
    row.deletion = stampOf(deletion);
    row.successor = r.successor;
    row.formerFz = formerFz;
    for (std::size_t f = 0; f < full.fields.size(); ++f)
        if (!row.group || f == kGroupName) row.values.push_back(full.fields[f].value);
    if (row.group) row.position = placeValue(full.fields[kGroupPlace].value);
    // One record for the item, in the place of the first one it had.
    row.rowid = entry.rows.empty() ? nextDeletedRowid_++ : entry.rows.front().rowid;
    entry.rows = {row};
    changedDeleted_.insert(r.id);
    if (row.group) {
        deletedGroups_.insert(r.id);
        indexGroups();
    }
}

// An item back after its deletion: the record of the deletion goes.
void LocalCollection::forgetDeleted(const ItemId& id) {
    const auto deleted = deleted_.find(id);
    if (deleted == deleted_.end()) return;
    deleted_.erase(deleted);
    changedDeleted_.insert(id);
    if (deletedGroups_.erase(id) > 0) indexGroups();
}

LocalCollection::Seen LocalCollection::write(const Record& r, bool unsent) {
    return r.kind == Kind::Site ? writeSite(r, unsent) : writeGroup(r, unsent);
}

void LocalCollection::moveSite(SiteState& state, std::optional<long long> fz) {
    if (state.live && state.values.fz) --fzCountChange_[*state.values.fz];
    state.values.fz = fz;
    if (state.live && fz) ++fzCountChange_[*fz];
    state.changed = true;
}

LocalCollection::Seen LocalCollection::writeSite(const Record& r, bool unsent) {
    const auto known = sites_.find(r.id);
    if (!r.live()) {
        if (known == sites_.end()) {
            writeDeleted(r, unsent, std::nullopt);
            return Seen::HistoryOnly;
        }
        SiteState& state = site(known->second);
        moveSite(state, std::nullopt);
        state.live = false;
        sites_.erase(known);
        writeDeleted(r, unsent, std::nullopt);
        return Seen::Collection;
    }
    const auto [fz, keptGroup] = fzOfGroup(r.fields[kSiteGroup].value);
    const history::SiteValues values{r.fields[kSiteName].value, r.fields[kSiteAddress].value,
                                     r.fields[kSiteNotes].value, fz};
    Seen seen = Seen::Collection;
    SiteState* state = nullptr;
    if (known != sites_.end()) {
        state = &site(known->second);
        if (state->values == values) seen = Seen::HistoryOnly;
        const bool wasSent = !state->history.unsent();
        const std::optional<long long> exported = state->history.exported;
        fillItem(state->history, r,
                 unsent || !wasSent ? exported : std::optional<long long>(topOf(r)));
        if (unsent) state->history.exported.reset();
    } else {
        const std::int64_t rowid = nextNewSite_--;
        state = &siteStates_[rowid];
        state->history.rowid = rowid;
        fillItem(state->history, r, unsent ? std::nullopt : std::optional<long long>(topOf(r)));
        forgetDeleted(r.id);
        sites_[r.id] = rowid;
    }
    moveSite(*state, values.fz);
    state->values = values;
    state->history.groupId = keptGroup;
    return seen;
}

long long LocalCollection::freeFz() {
    std::set<long long> used;
    for (const auto& [fz, g] : groups_) used.insert(fz);
    for (const history::ListedGroup& g : history::listedGroups(c_)) used.insert(g.fz);
    const auto sitesWith = [this](long long fz) {
        const auto change = fzCountChange_.find(fz);
        return history::sitesWithFz(c_, fz) + (change == fzCountChange_.end() ? 0 : change->second);
    };
    std::optional<long long> withSites;
    for (long long fz = 1; fz < kGroupIds; ++fz) {
        if (used.count(fz)) continue;
        if (sitesWith(fz) == 0) return fz;
        if (!withSites) withSites = fz;
    }
    if (!withSites)
        throw SyncError(SyncProblem::Local,
                        "分组已满 (最多 256 个), 无法加入别的电脑新建的分组, 没有同步任何更改");
    // The sites left in a deleted group stay with it, not with the new one.
    const std::string formerGroup = groupIdOfFz(withSites);
    for (const std::int64_t rowid : history::sitesInFz(c_, *withSites)) site(rowid);
    for (auto& [rowid, state] : siteStates_)
        if (state.live && state.values.fz == withSites && state.history.groupId.empty()) {
            state.history.groupId = formerGroup;
            moveSite(state, std::nullopt);
        }
    return *withSites;
}

LocalCollection::Seen LocalCollection::writeGroup(const Record& r, bool unsent) {
    const history::GroupHistory* live = liveGroup(r.id);
    if (!r.live()) {
        if (!live) {
            writeDeleted(r, unsent, std::nullopt);
            return Seen::HistoryOnly;
        }
        const long long fz = live->fz;
        groups_.erase(fz);
        changedGroupFz_.insert(fz);
        writeDeleted(r, unsent, fz);
        return Seen::Collection;
    }
    const std::string& name = r.fields[kGroupName].value;
    const double place = placeValue(r.fields[kGroupPlace].value).value_or(0);
    history::GroupHistory h;
    Seen seen = Seen::Collection;
    if (live) {
        h = *live;
        if (h.name == name && h.position == place) seen = Seen::HistoryOnly;
        const bool wasSent = !h.unsent();
        fillItem(h, r, unsent || !wasSent ? h.exported : std::optional<long long>(topOf(r)));
        if (unsent) h.exported.reset();
    } else {
        h.fz = r.id == history::kAllGroupsId && !groups_.count(0) ? 0 : freeFz();
        fillItem(h, r, unsent ? std::nullopt : std::optional<long long>(topOf(r)));
        forgetDeleted(r.id);
    }
    h.name = name;
    h.position = place;
    groups_[h.fz] = h;
    changedGroupFz_.insert(h.fz);
    indexGroups();
    return seen;
}

std::optional<std::string> LocalCollection::groupName(const ItemId& given) {
    const history::GroupHistory* g = liveGroup(canonicalGroup(given));
    if (!g) return std::nullopt;
    return g->name;
}

std::vector<LocalCollection::LiveSite> LocalCollection::liveSites() {
    std::vector<LiveSite> out;
    const auto add = [&](const history::SiteHistory& h, const history::SiteValues& v) {
        const Record r = siteRecord(h, v);
        out.push_back({r.id, groupName(r.fields[kSiteGroup].value).value_or(std::string()), v.name,
                       v.address});
    };
    history::forEachSiteWithValues(
        c_, false, [&](const history::SiteHistory& h, const history::SiteValues& v) {
            if (!siteStates_.count(h.rowid)) add(h, v);
        });
    for (const auto& [rowid, state] : siteStates_)
        if (state.live) add(state.history, state.values);
    return out;
}

std::vector<LocalCollection::LiveGroup> LocalCollection::liveGroups() {
    std::vector<LiveGroup> out;
    out.reserve(groups_.size());
    for (const auto& [fz, g] : groups_) out.push_back({g.id, g.name});
    return out;
}

LocalCollection::Outgoing LocalCollection::outgoing(bool everything) {
    Outgoing out;
    for (const auto& [fz, g] : groups_)
        if (everything || g.unsent()) {
            out.records.push_back(groupRecord(g));
            out.sent.push_back({Kind::Group, false, fz, g.topCounter()});
        }
    history::forEachSiteWithValues(
        c_, !everything, [&](const history::SiteHistory& h, const history::SiteValues& v) {
            out.records.push_back(siteRecord(h, v));
            out.sent.push_back({Kind::Site, false, h.rowid, h.topCounter()});
        });
    for (const auto& [id, entry] : deleted_) {
        bool unsent = everything;
        for (const history::DeletedRow& row : entry.rows) unsent = unsent || !row.exported;
        if (!unsent) continue;
        out.records.push_back(deletedRecord(entry));
        for (const history::DeletedRow& row : entry.rows)
            out.sent.push_back({row.group ? Kind::Group : Kind::Site, true, row.rowid, 0});
    }
    // Groups before sites, so that a reader knows a site's group first.
    std::stable_partition(out.records.begin(), out.records.end(),
                          [](const Record& r) { return r.kind == Kind::Group; });
    return out;
}

std::vector<Record> LocalCollection::everythingAsItStands() {
    for (const auto& [fz, place] : history::placesOfUnplacedGroups(c_)) {
        const auto group = groups_.find(fz);
        if (group != groups_.end()) group->second.position = place;
    }
    std::vector<Record> out = std::move(outgoing(true).records);
    history::forEachAddedSite(c_, [&](const history::SiteHistory& h, const history::SiteValues& v) {
        out.push_back(siteRecord(h, v));
    });
    return out;
}

void LocalCollection::markSent(store::Connection& c, const std::vector<Outgoing::Sent>& sent) {
    constexpr std::size_t kAtOnce = 5000;
    for (std::size_t at = 0; at < sent.size(); at += kAtOnce) {
        store::Transaction t(c);
        history::SentMarks marks(c);
        for (std::size_t i = at; i < std::min(at + kAtOnce, sent.size()); ++i) {
            const Outgoing::Sent& s = sent[i];
            if (s.deleted)
                marks.deleted(s.key);
            else if (s.kind == Kind::Site)
                marks.site(s.key, s.top);
            else
                marks.group(s.key, s.top);
        }
        t.commit();
    }
}

void LocalCollection::rename(Kind kind, const ItemId& from, const ItemId& to) {
    if (kind == Kind::Site) {
        const auto known = sites_.find(from);
        if (known == sites_.end()) throw std::logic_error("renaming a site that is not there");
        const std::int64_t rowid = known->second;
        SiteState& state = site(rowid);
        state.history.id = to;
        state.changed = true;
        sites_.erase(known);
        sites_[to] = rowid;
        return;
    }
    const history::GroupHistory* live = liveGroup(from);
    if (!live) throw std::logic_error("renaming a group that is not there");
    history::GroupHistory& g = groups_.at(live->fz);
    g.id = to;
    changedGroupFz_.insert(g.fz);
    indexGroups();
}

void LocalCollection::moveSitesOfGroup(const ItemId& from, const ItemId& into) {
    const history::GroupHistory* source = liveGroup(from);
    const history::GroupHistory* target = liveGroup(into);
    if (!source || !target || source == target) return;
    const long long fromFz = source->fz;
    const long long intoFz = target->fz;
    for (const std::int64_t rowid : history::sitesInFz(c_, fromFz)) site(rowid);
    for (auto& [rowid, state] : siteStates_)
        if (state.live && state.values.fz == fromFz) moveSite(state, intoFz);
}

bool LocalCollection::finish() {
    bool changed = false;
    std::vector<std::int64_t> keeping;
    for (const auto& [rowid, groupId] : history::sitesKeepingGroupIds(c_)) keeping.push_back(rowid);
    for (const auto& [rowid, state] : siteStates_) keeping.push_back(rowid);
    std::sort(keeping.begin(), keeping.end());
    keeping.erase(std::unique(keeping.begin(), keeping.end()), keeping.end());
    for (const std::int64_t rowid : keeping) {
        SiteState& state = site(rowid);
        if (!state.live || state.history.groupId.empty()) continue;
        const auto [fz, kept] = fzOfGroup(state.history.groupId);
        if (!fz) continue;
        moveSite(state, fz);
        state.history.groupId.clear();
        changed = true;
    }
    std::vector<const history::GroupHistory*> order;
    order.reserve(groups_.size());
    for (const auto& [fz, g] : groups_) order.push_back(&g);
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        const double pa = a->position.value_or(0), pb = b->position.value_or(0);
        return pa != pb ? pa < pb : a->id < b->id;
    });
    std::vector<history::ListedGroup> wanted;
    wanted.reserve(order.size());
    for (const auto* g : order) wanted.push_back({g->fz, g->name});
    const std::vector<history::ListedGroup> listed = history::listedGroups(c_);
    const bool same =
        listed.size() == wanted.size() &&
        std::equal(listed.begin(), listed.end(), wanted.begin(),
                   [](const auto& a, const auto& b) { return a.fz == b.fz && a.name == b.name; });
    if (!same) {
        groupList_ = std::move(wanted);
        changed = true;
    }
    return changed;
}

void LocalCollection::keepConflict(const store::SyncConflict& conflict) {
    conflicts_.push_back(conflict);
}

void LocalCollection::save() {
    history::Writer w(c_);
    for (const long long number : newDevices_) w.addDevice(number, devices_.at(number));
    // In the order of the rowids, the sites added in the order they came
    // (their rowids count down from -1) after the others.
    std::vector<std::int64_t> rowids;
    rowids.reserve(siteStates_.size());
    for (const auto& [rowid, state] : siteStates_) rowids.push_back(rowid);
    std::sort(rowids.begin(), rowids.end(), [](std::int64_t a, std::int64_t b) {
        return (a < 0) != (b < 0) ? b < 0 : a < 0 ? a > b : a < b;
    });
    // Sites deleted first: the engine may give their rowids to sites added.
    for (const std::int64_t rowid : rowids) {
        const SiteState& state = siteStates_.at(rowid);
        if (!state.live && state.stored) {
            w.deleteSite(rowid);
            w.removeSite(rowid);
        }
    }
    for (const std::int64_t rowid : rowids) {
        SiteState& state = siteStates_.at(rowid);
        if (!state.live || !state.changed) continue;
        if (!state.stored) {
            state.history.rowid = w.insertSite(state.values);
        } else if (!(*state.stored == state.values)) {
            w.updateSite(rowid, state.values);
        }
        w.writeSite(state.history);
    }
    for (const long long fz : changedGroupFz_) {
        const auto group = groups_.find(fz);
        if (group != groups_.end())
            w.writeGroup(group->second);
        else if (readGroupFz_.count(fz))
            w.removeGroup(fz);
    }
    // Each item's records as read go; its one record, if it has one, comes.
    for (const ItemId& id : changedDeleted_) {
        const auto read = readDeleted_.find(id);
        if (read != readDeleted_.end())
            for (const std::int64_t rowid : read->second) w.removeDeleted(rowid);
        const auto deleted = deleted_.find(id);
        if (deleted != deleted_.end())
            for (const history::DeletedRow& row : deleted->second.rows) w.writeDeleted(row);
    }
    if (groupList_) history::writeGroupList(c_, *groupList_);
    for (const store::SyncConflict& k : conflicts_) store::addSyncConflict(c_, k);
}

}  // namespace sitesync
