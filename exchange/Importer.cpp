/*
 * Brings a list of bookmarks into the data file as sites. A source is first read into a list; then
 * a plan assigns each link to a target group, the missing groups are made, and the links are
 * inserted one by one, leaving out known addresses unless duplicates are wanted. Planning only
 * reads, so a wrong target or a lack of free ids is reported before the first row is written.
 * Groups and sites are written under one transaction, committed as the last step.
 */
#include "exchange/Importer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "exchange/ExchangeError.h"
#include "exchange/GroupList.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SiteInserter.h"
#include "store/SiteRows.h"
#include "store/Transaction.h"

namespace exchange {

namespace {

constexpr std::int64_t kStep = 1000;
constexpr std::int64_t kProgressTotal = 1000;
// Reading moves the progress from 0 to 400 of 1000, and storing the links takes it from there to
// 1000.
constexpr std::int64_t kReadShare = 400;
constexpr std::string_view kPathSeparator = " / ";

// Returns a view into s. An address of blanks alone becomes empty, so two such addresses in one
// group count as duplicates.
std::string_view trimmedAddress(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

// The path {"a", "b"} becomes "a / b"; empty parts at the front add no separator.
std::string joined(const std::vector<std::string>& path) {
    std::string name;
    for (const std::string& part : path) {
        if (!name.empty()) name += kPathSeparator;
        name += part;
    }
    return name;
}

// A group the links go to: known by id, or by the name it will be made with.
struct Target {
    std::string name;
    std::optional<long long> id;
};

// Which group each link goes to.
struct Plan {
    // Index 0 is the group for links outside every folder.
    std::vector<Target> targets;
    std::vector<int> linkTarget;
    // The targets that get links, in the order of their first link, which is
    // the order new groups are made in.
    std::vector<int> order;
};

Target outsideTarget(const GroupList& groups, const ImportOptions& options) {
    if (options.targetGroup) {
        // indexOf leaves out 全部, so the row for all groups is not found here by its id.
        const std::optional<std::size_t> index = groups.indexOf(*options.targetGroup);
        if (!index)
            throw ExchangeError("找不到编号为 " + std::to_string(*options.targetGroup) +
                                " 的分组, 没有导入任何网站");
        return {groups.groups()[*index].name, options.targetGroup};
    }
    if (options.newGroupName == store::names::kAllGroups)
        throw ExchangeError(std::string("不能导入到分组 ") + store::names::kAllGroups);
    // An existing group of this name is reused; otherwise the id stays empty until the group is
    // made.
    return {options.newGroupName, groups.idOf(options.newGroupName)};
}

Plan planFor(const BookmarkList& list, const GroupList& groups, Target outside) {
    Plan plan;
    plan.targets.push_back(std::move(outside));
    std::vector<int> folderTarget(list.folderCount(), -1);
    std::unordered_map<std::string, int> byName;
    std::vector<bool> used(1, false);
    plan.linkTarget.reserve(list.bookmarks().size());
    for (const Bookmark& b : list.bookmarks()) {
        int t = 0;
        if (b.folder != kNoFolder) {
            // -1 means not resolved yet, so the path is joined once per folder and not once per
            // link. The reference stays valid because folderTarget never grows.
            int& known = folderTarget[static_cast<std::size_t>(b.folder)];
            if (known < 0) {
                const std::string name = joined(list.folderPath(b.folder));
                // A folder named 全部 cannot become a group: 全部 means all groups.
                if (name == store::names::kAllGroups) {
                    // Only a whole path equal to 全部 comes here, and its links join those outside
                    // every folder. "全部 / a" is an ordinary name.
                    known = 0;
                } else {
                    // Different folders whose joined paths are equal share one target. The size
                    // taken here is the index that push_back fills next.
                    const auto [it, added] =
                        byName.emplace(name, static_cast<int>(plan.targets.size()));
                    if (added) {
                        plan.targets.push_back({name, groups.idOf(name)});
                        used.push_back(false);
                    }
                    known = it->second;
                }
            }
            t = known;
        }
        plan.linkTarget.push_back(t);
        // Only targets with a link enter the order, so an empty folder never causes a new group.
        if (!used[static_cast<std::size_t>(t)]) {
            used[static_cast<std::size_t>(t)] = true;
            plan.order.push_back(t);
        }
    }
    return plan;
}

}  // namespace

ImportResult Importer::run(const Source& source, const ImportOptions& options,
                           const store::Progress& progress) {
    const BookmarkList list =
        source.read(store::progressPart(progress, 0, kReadShare, kProgressTotal));
    return run(list, options,
               store::progressPart(progress, kReadShare, kProgressTotal, kProgressTotal));
}

ImportResult Importer::run(const BookmarkList& list, const ImportOptions& options,
                           const store::Progress& progress) {
    const auto& bookmarks = list.bookmarks();
    store::ProgressMeter meter(progress, static_cast<std::int64_t>(bookmarks.size()), kStep);
    ImportResult result;
    result.unreadable = list.unreadable();
    result.unreachable = list.unreachable();

    store::Transaction transaction(connection_);
    GroupList groups(connection_);
    Plan plan = planFor(list, groups, outsideTarget(groups, options));

    // Counted before any group is added, because GroupList::add throws once the ids run out. With
    // 254 ids taken, three new groups stop here instead of failing at the third.
    int needed = 0;
    for (const int t : plan.order)
        if (!plan.targets[static_cast<std::size_t>(t)].id) ++needed;
    if (needed > groups.freeIds())
        throw ExchangeError(list.source() + " 有 " + std::to_string(needed) +
                            " 个文件夹需要新建分组, 但只剩 " + std::to_string(groups.freeIds()) +
                            " 个空闲的分组编号, 没有导入任何网站");
    for (const int t : plan.order) {
        Target& target = plan.targets[static_cast<std::size_t>(t)];
        // After this loop every target in plan.order has an id, which the dereferences below rely
        // on; targets without links may still have none.
        if (target.id) continue;
        target.id = groups.add(target.name);
        result.createdGroups.push_back({*target.id, target.name});
    }
    if (std::find(plan.order.begin(), plan.order.end(), 0) != plan.order.end())
        result.outsideGroup = ImportedGroup{*plan.targets[0].id, plan.targets[0].name};

    // The addresses already in each group the links go to, trimmed.
    std::unordered_map<long long, std::unordered_set<std::string>> present;
    if (!options.duplicates) {
        store::SiteRows addresses = store::SiteRows::inGroup(connection_, {.address = true});
        for (const int t : plan.order) {
            const long long id = *plan.targets[static_cast<std::size_t>(t)].id;
            // Keyed by group id, so targets that lead to the same group also share one set.
            auto& set = present[id];
            addresses.restart(id);
            while (addresses.step()) set.emplace(trimmedAddress(addresses.address()));
        }
    }

    store::SiteInserter insert(connection_);
    for (std::size_t i = 0; i < bookmarks.size(); ++i) {
        meter.update(static_cast<std::int64_t>(i));
        const Bookmark& b = bookmarks[i];
        const long long id = *plan.targets[static_cast<std::size_t>(plan.linkTarget[i])].id;
        // emplace both tests and records, so a repeat within the list is dropped as well. Trimming
        // serves the comparison only: "x " counts as a duplicate of "x", but an address that is
        // inserted keeps its blanks.
        if (!options.duplicates && !present[id].emplace(trimmedAddress(b.address)).second) {
            ++result.duplicates;
            continue;
        }
        insert.add(b.name, b.address, b.notes, id);
        ++result.imported;
    }
    meter.finish();
    transaction.commit();
    return result;
}

}  // namespace exchange
