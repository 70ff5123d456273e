#include "health/Merger.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "exchange/GroupList.h"
#include "health/AddressKey.h"
#include "health/GroupNames.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/Schema.h"
#include "store/SiteInserter.h"
#include "store/SiteRows.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

namespace health {

namespace names = store::names;

namespace {

constexpr std::int64_t kStep = 1000;
// A site of the other file added by this merge: it has no rowid here yet.
constexpr std::int64_t kPendingRowid = -1;

// The settings file of a data file: its name less the last three characters, then "ini".
std::string settingsPathOf(const std::string& dataPath) {
    // The dot stays in the base: "sites.mdb" gives "sites.". Under three characters the unsigned
    // subtraction would wrap, hence the length test.
    const std::string base = dataPath.size() >= 3 ? dataPath.substr(0, dataPath.size() - 3) : "";
    return store::InstallSettings::pathFor(base);
}

// Sites match within a group by address key, or by name when they have no address.
std::string matchKey(std::string_view group, std::string_view address, std::string_view name) {
    // The zero byte keeps group and address apart, so that group "ab" with "c" cannot equal group
    // "a" with "bc". The '\1' marks a key made from a name, so a site whose name looks like
    // another's address key does not match it.
    std::string key(group);
    key += '\0';
    std::string byAddress = addressKey(address);
    if (byAddress.empty()) {
        key += '\1';
        key += name;
    } else {
        key += byAddress;
    }
    return key;
}

// A site that a later one may match: either a row of this file or, with kPendingRowid, one the
// plan has already decided to add.
struct KnownSite {
    std::int64_t rowid;
    std::string name;
    std::string address;
    std::string notes;
};

// Every site with the fields a merge compares, in rowid order.
store::SiteRows allSites(store::Connection& connection) {
    return store::SiteRows::all(connection,
                                {.name = true, .address = true, .notes = true, .group = true});
}

// The group name a site's id stands for; none for a site without a group.
std::optional<std::string> groupOf(const store::SiteRows& row, const GroupNames& groups) {
    const std::optional<long long> id = row.group();
    if (!id) return std::nullopt;
    std::string name = groups.nameOf(*id);
    // An id that names no group is treated like no id at all.
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

// The error code overload keeps a failing lookup from throwing; it counts as no settings file.
bool settingsBeside(const std::string& dataPath) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(settingsPathOf(dataPath)), ec);
}

void openOtherDataFile(store::Connection& other, const std::string& path,
                       const std::optional<std::string>& password) {
    std::string key;
    if (password) {
        key = *password;
    } else {
        const std::string settings = settingsPathOf(path);
        if (!settingsBeside(path))
            throw MergeError("找不到 " + path + " 的设置文件 " + settings +
                             ", 请输入那份数据文件的数据库密码");
        key = store::InstallSettings::load(settings).databasePassword;
    }
    other.setConnectionString(store::Connection::connectionString(path, key));
    try {
        other.openOtherCopy();
    } catch (const store::StoreError& e) {
        throw MergeError(e.what());
    }
    const auto has = [&other](const char* table, std::initializer_list<const char*> fields) {
        const std::vector<std::string> columns = other.columns(table);
        for (const char* f : fields)
            if (std::find(columns.begin(), columns.end(), f) == columns.end()) return false;
        return true;
    };
    if (!has(names::kSites,
             {names::kSiteName, names::kAddress, names::kNotes, names::kSiteGroup}) ||
        !has(names::kGroups, {names::kGroupId, names::kGroupName})) {
        other.close();
        throw MergeError(path + " 不是网站收藏的数据文件");
    }
}

// Indexes this file's sites by matchKey, then runs through the other file's sites once, comparing
// each only with those under the same key. Sites chosen for adding join the index as they come.
MergePlan planMerge(store::Connection& here, store::Connection& other,
                    const store::Progress& progress) {
    MergePlan plan;
    const std::int64_t total = store::siteCount(other);
    store::ProgressMeter meter(progress, total, kStep);

    std::unordered_map<std::string, std::vector<KnownSite>> known;
    {
        const GroupNames groups(here);
        store::SiteRows row = allSites(here);
        while (row.step()) {
            const std::optional<std::string> group = groupOf(row, groups);
            // Matching needs a group name, so a site here without one never makes a site of the
            // other file identical or conflicting.
            if (!group) continue;
            known[matchKey(*group, row.address(), row.name())].push_back(
                {row.rowid(), std::string(row.name()), std::string(row.address()),
                 std::string(row.notes())});
        }
    }

    const exchange::GroupList hereGroups(here);
    const exchange::GroupList otherGroups(other);
    // Two groups of the same name in the other file ask for one new group only.
    std::unordered_set<std::string> listed;
    for (const auto& g : otherGroups.groups())
        if (!hereGroups.idOf(g.name) && listed.insert(g.name).second)
            plan.newGroups.push_back(g.name);

    const GroupNames groups(other);
    store::SiteRows row = allSites(other);
    std::int64_t done = 0;
    while (row.step()) {
        meter.update(++done);
        const std::optional<std::string> group = groupOf(row, groups);
        // Sites under the kAllGroups name need this file to have an id for it; without one they
        // are counted with the groupless.
        if (!group || (*group == names::kAllGroups && !hereGroups.allGroupsId())) {
            ++plan.withoutGroup;
            continue;
        }
        SiteText site{std::string(row.name()), std::string(row.address()),
                      std::string(row.notes())};
        // An unknown key gets an empty list here, which an addition below then fills.
        std::vector<KnownSite>& matches = known[matchKey(*group, site.address, site.name)];
        bool same = false;
        bool pendingOnly = true;
        // All matches are looked at, not just the first: with "A" and "B" here under one key, an
        // incoming "B" with equal notes is identical although "A" differs. One match with a real
        // rowid clears pendingOnly.
        for (const KnownSite& k : matches) {
            same = same || (k.name == site.name && k.notes == site.notes);
            pendingOnly = pendingOnly && k.rowid == kPendingRowid;
        }
        if (same) {
            // Repeats within the other file land here too: the first copy is added, the second
            // equals the remembered one. Two copies with different names and no match here are
            // both added.
            ++plan.identical;
        } else if (!matches.empty() && !pendingOnly) {
            // The conflict needs a row that applyMerge can replace, so pending entries are passed
            // over; of several rows the first one read stands for all.
            const KnownSite* mine = &matches.front();
            for (const KnownSite& k : matches)
                if (k.rowid != kPendingRowid) {
                    mine = &k;
                    break;
                }
            plan.conflicts.push_back(
                {*group, mine->rowid, {mine->name, mine->address, mine->notes}, std::move(site)});
        } else {
            // Remembered, so that the same site twice in the other file comes once.
            matches.push_back({kPendingRowid, site.name, site.address, site.notes});
            // Moves the site out, so this must follow the copy kept in matches.
            plan.additions.push_back({*group, std::move(site)});
        }
    }
    meter.finish();
    return plan;
}

// Groups are made before sites, because a site is stored with its group's id, and the commit comes
// last, so a throw from any step leaves nothing half merged.
MergeResult applyMerge(store::Connection& here, const MergePlan& plan,
                       const std::vector<Keep>& choices, const store::Progress& progress) {
    MergeResult result;
    result.identical = plan.identical;
    result.withoutGroup = plan.withoutGroup;
    const auto total = static_cast<std::int64_t>(plan.additions.size() + plan.conflicts.size());
    store::ProgressMeter meter(progress, total, kStep);

    store::Transaction transaction(here);
    exchange::GroupList groups(here);
    // Asked again of the file as it is now: a group made here since the plan was read is used, not
    // made twice.
    std::vector<std::string> missing;
    for (const std::string& name : plan.newGroups)
        if (!groups.idOf(name)) missing.push_back(name);
    // The full count is compared before the first add: 3 missing groups with 2 free ids stop here,
    // not after two were made.
    if (static_cast<int>(missing.size()) > groups.freeIds())
        throw MergeError("合并需要新建 " + std::to_string(missing.size()) + " 个分组, 但只剩 " +
                         std::to_string(groups.freeIds()) + " 个空闲的分组编号, 没有合并任何网站");
    for (const std::string& name : missing) {
        groups.add(name);
        result.createdGroups.push_back(name);
    }
    // Used after the adds above and on the same list, so new groups are found along with old ones.
    // The kAllGroups name has its own lookup, the one planMerge tested.
    const auto idOf = [&groups](const std::string& name) {
        return name == names::kAllGroups ? groups.allGroupsId() : groups.idOf(name);
    };

    store::SiteInserter insert(here);
    const auto add = [&insert](const SiteText& site, long long group) {
        insert.add(site.name, site.address, site.notes, group);
    };
    std::int64_t done = 0;
    for (const MergePlan::Addition& a : plan.additions) {
        meter.update(++done);
        const std::optional<long long> group = idOf(a.group);
        // The group may have gone since the plan was read; the site is then left out and counted
        // on top of the plan's own groupless ones.
        if (!group) {
            ++result.withoutGroup;
            continue;
        }
        add(a.site, *group);
        ++result.added;
    }

    // Taking their version only replaces the site as it was read for the plan.
    for (std::size_t i = 0; i < plan.conflicts.size(); ++i) {
        meter.update(++done);
        const MergeConflict& c = plan.conflicts[i];
        const Keep keep = i < choices.size() ? choices[i] : Keep::Mine;
        // Each conflict ends in exactly one counter, so the five outcomes add up to the number of
        // conflicts, apart from the share of withoutGroup that comes from elsewhere.
        if (keep == Keep::Mine) {
            ++result.keptMine;
        } else if (keep == Keep::Both) {
            const std::optional<long long> group = idOf(c.group);
            if (!group) {
                ++result.withoutGroup;
                continue;
            }
            // Their version becomes a new site; the row already here is not touched.
            add(c.theirs, *group);
            ++result.keptBoth;
        } else if (store::replaceSiteText(here, c.here, c.mine, c.theirs)) {
            ++result.tookTheirs;
        } else {
            ++result.changedMeanwhile;
        }
    }
    // Comes before the commit, so an exception from it still leaves the transaction uncommitted.
    meter.finish();
    transaction.commit();
    return result;
}

}  // namespace health
