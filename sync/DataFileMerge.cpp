#include "sync/DataFileMerge.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/History.h"
#include "store/HistoryRows.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "sync/LocalCollection.h"
#include "sync/Receiver.h"
#include "sync/SyncError.h"

namespace sitesync {

namespace history = store::history;

namespace {

// Whether the file holds a history this version can read.
bool hasHistory(store::Connection& c) {
    const auto has = [&c](const char* table, std::initializer_list<const char*> columns) {
        const std::vector<std::string> present = c.columns(table);
        return std::all_of(columns.begin(), columns.end(), [&](const char* column) {
            return std::find(present.begin(), present.end(), column) != present.end();
        });
    };
    return has("同步本机", {"设备", "批", "基"}) && has("同步设备", {"编号", "标识"}) &&
           has("同步网站", {"网站", "标识"}) && has("同步分组", {"fz", "标识"}) &&
           has("同步删除", {"标识"}) && c.scalar(R"(SELECT count(*) FROM "同步本机")").asInt() == 1;
}

std::set<std::string> devicesOf(store::Connection& c) {
    std::set<std::string> ids;
    for (const history::DeviceRow& d : history::readDevices(c)) ids.insert(d.id);
    return ids;
}

}  // namespace

bool sharesHistory(store::Connection& here, store::Connection& other) {
    if (!hasHistory(here) || !hasHistory(other)) return false;
    const std::set<std::string> mine = devicesOf(here);
    for (const std::string& id : devicesOf(other))
        if (mine.count(id)) return true;
    return false;
}

SyncSummary mergeDataFile(store::Connection& here, store::Connection& other,
                          const store::Progress& progress) {
    if (!sharesHistory(here, other))
        throw SyncError(SyncProblem::Local, "两份数据文件没有共同的同步记录, 无法按同步的方式合并");
    const auto step = [&progress](std::int64_t percent) {
        if (progress && !progress(percent, 100)) throw store::Cancelled();
    };
    return changingNothingOnError("合并没有完成", [&] {
        step(0);
        // The other file as a full file of its computer that has read all it knows.
        std::vector<Incoming> incoming(1);
        {
            LocalCollection theirs(other);
            Incoming& in = incoming.front();
            in.name = other.path();
            in.file.device = theirs.self();
            in.file.full = true;
            for (const std::string& id : devicesOf(other)) in.batch.read.emplace_back(id, 0);
            in.batch.records = theirs.everythingAsItStands();
        }
        step(30);
        history::reconcileBriefly(here);
        step(40);
        SyncSummary summary;
        mergeIntoCollection(here, incoming, summary, store::progressPart(progress, 40, 95, 100),
                            true, [&step] { step(95); });
        if (progress) progress(100, 100);
        return summary;
    });
}

}  // namespace sitesync
