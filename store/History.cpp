#include "store/History.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/MachineIdentity.h"
#include "store/Connection.h"
#include "store/HistoryRows.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "store/Value.h"

namespace store::history {

namespace {

// The pieces every trigger is made of. They read the meta row being changed
// (its 建 and 顶) where they stand in an UPDATE or a SELECT of it.
const std::string kNow = "CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)";
const std::string kDevice = R"((SELECT "设备" FROM "同步本机"))";
const std::string kCounter = "max(" + kNow + R"(, coalesce("顶", "建" >> 12) + 1))";
const std::string kStamp = "((" + kCounter + " << 12) | " + kDevice + ")";
const std::string kNewStamp = "((" + kNow + " << 12) | " + kDevice + ")";
const std::string kQuiet = R"((SELECT "应用中" FROM "同步本机") = 0)";
const std::string kNewId = "lower(hex(randomblob(16)))";
// Every change counts (history::changeCount).
const std::string kCounted = R"(UPDATE "同步本机" SET "改" = "改" + 1)";

// A site added since the last reconcile has no record yet. Its id and the
// stamp of its creation follow from what every copy of the file holds alike
// (see addedColumns), so that a copy of the file made before the reconcile
// gives it the same ones as the original.
//
// The batch of sites this computer adds now: the first digits of their ids
// (ten of this computer's id, then six of the batch's number, 批, counted up
// by the reconcile that records them) and the stamp of their making (the
// batch's time, 基).
const std::string kBatch =
    R"((SELECT substr(d."标识", 1, 10) || printf('%06x', m."批" & 16777215) AS p,
               (m."基" << 12) | m."设备" AS stamp
        FROM "同步本机" m JOIN "同步设备" d ON d."编号" = m."设备"))";

// The rowid (r), the id and the stamp of making of the site added at this
// rowid, for a SELECT whose FROM holds kBatch as b: the batch's digits, the
// rowid in ten digits and, in six, how many sites of this batch had the
// rowid before and were deleted (the engine gives the rowid of the newest
// site again once it is deleted). A site of the batch is still there or has
// a record of its deletion: the sync, which alone brings sites back or
// renames them, starts a new batch first. A rowid below zero or above ten
// digits is only ever given by hand; such a site takes a random id. Kept
// short, as the triggers that hold it are compiled into every statement
// that writes a site.
std::string addedColumns(const std::string& rowid) {
    return rowid + " AS r, CASE WHEN " + rowid +
           R"( BETWEEN 0 AND 1099511627775 THEN b.p || printf('%010x%06x', )" + rowid +
           R"(, (SELECT count(*) FROM "同步删除" WHERE "标识" >= b.p || printf('%010x', )" + rowid +
           R"() AND "标识" < b.p || printf('%010xg', )" + rowid + "))) ELSE " + kNewId +
           " END AS id, b.stamp AS stamp";
}

const std::string kRecordAdded = R"(INSERT INTO "同步网站" ("网站", "标识", "建") SELECT )";
const std::string kUnrecorded = R"(s.rowid NOT IN (SELECT "网站" FROM "同步网站"))";

// The record of the site of this rowid, made unless it has one.
std::string recordAddedSite(const std::string& rowid) {
    return kRecordAdded + addedColumns(rowid) + " FROM " + kBatch +
           R"( b WHERE NOT EXISTS (SELECT 1 FROM "同步网站" WHERE "网站" = )" + rowid + ")";
}

// The records of every site that has none, or of those of them where says.
std::string recordAddedSites(const std::string& where = "") {
    return kRecordAdded + addedColumns("s.rowid") + R"( FROM "网站收藏" s, )" + kBatch +
           " b WHERE " + kUnrecorded + (where.empty() ? "" : " AND " + where);
}

// The records of the sites that have none with a rowid from ?1 to ?2.
const std::string kRecordAddedRange = recordAddedSites("s.rowid BETWEEN ?1 AND ?2");

// Whether a record (live or deleted) is one of a site of this batch.
const std::string kRecordsOfBatch =
    R"((SELECT count(*) FROM "同步网站", )" + kBatch +
    R"( b WHERE "标识" >= b.p AND "标识" < b.p || 'g') + (SELECT count(*) FROM "同步删除", )" +
    kBatch + R"( b WHERE "标识" >= b.p AND "标识" < b.p || 'g'))";

// The sites added from now on form a new batch, once a site of this one has
// its record: the batch's number counts up, and its sites count as made now.
const std::string kNextBatch = R"(UPDATE "同步本机" SET "批" = "批" + 1, "基" = max()" + kNow +
                               R"(, "基" + 1) WHERE )" + kRecordsOfBatch + " > 0";

// Every stamp a meta row holds and the stamp of its deletion: what the
// deletion had seen.
const std::string kSiteSeen =
    R"(trim(coalesce("知", '') || ' ' || coalesce("删知", '') || ' ' || "建" || ' ' ||
       coalesce("名", '') || ' ' || coalesce("址", '') || ' ' || coalesce("文", '') || ' ' ||
       coalesce("组", '') || ' ' || )" +
    kStamp + ")";
const std::string kGroupSeen =
    R"(trim(coalesce("知", '') || ' ' || coalesce("删知", '') || ' ' || "建" || ' ' ||
       coalesce("名", '') || ' ' || coalesce("位", '') || ' ' || )" +
    kStamp + ")";

// The id of the group a deleted site was in: where no fz stands for it, the
// one it keeps; else the group of its fz, or the deleted group of that fz.
std::string groupIdOf(const std::string& fz) {
    return R"(coalesce("组标识", (SELECT g."标识" FROM "同步分组" g WHERE g."fz" = )" + fz +
           R"(), (SELECT d."标识" FROM "同步删除" d WHERE d."种类" = 1 AND d."原fz" = )" + fz +
           R"( ORDER BY d.rowid DESC LIMIT 1), ''))";
}

// The record of a deleted site, made of its meta row (which where selects)
// and of its values when the row is still at hand (old: "OLD"); a deleted
// item keeps its last values, so that every copy brings it back alike
// should a change the deletion had not seen keep it. A site never changed
// since it was made and never sent has them where it could come back from
// (a copy of this file), with the same stamps: its record keeps none, so
// that sites imported by mistake and deleted again leave the file small.
std::string siteDeleted(const std::string& where, const std::string& old) {
    const auto kept = [](const std::string& value) {
        return R"(CASE WHEN "顶" IS NULL AND "发" IS NULL THEN NULL ELSE )" + value + " END";
    };
    const auto value = [&](const char* field) {
        return old.empty() ? std::string("NULL") : kept(old + ".\"" + field + "\"");
    };
    return R"(INSERT INTO "同步删除" ("标识", "种类", "建", "名", "址", "文", "组", "顶", "知",
              "删知", "删", "网站", "网址", "内容", "分组") SELECT "标识", 0, "建", "名", "址",
              "文", "组", )" +
           kCounter + R"(, "知", )" + kSiteSeen + ", " + kStamp + ", " + value("网站") + ", " +
           value("网址") + ", " + value("内容") + ", " +
           (old.empty() ? std::string(R"("组标识")") : kept(groupIdOf(old + ".\"分组\""))) +
           R"( FROM "同步网站" WHERE )" + where;
}

std::string groupDeleted(const std::string& where, const std::string& name) {
    return R"(INSERT INTO "同步删除" ("标识", "种类", "建", "名", "位", "顶", "知", "删知", "删",
              "原fz", "名称", "位置") SELECT "标识", 1, "建", "名", "位", )" +
           kCounter + R"(, "知", )" + kGroupSeen + ", " + kStamp + R"(, "fz", )" + name +
           R"(, "位置" FROM "同步分组" WHERE )" + where;
}

const std::string kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS "同步本机" ("设备" INTEGER NOT NULL, "指纹" TEXT,
       "应用中" INTEGER NOT NULL DEFAULT 0, "批" INTEGER NOT NULL DEFAULT 1,
       "基" INTEGER NOT NULL DEFAULT 0, "改" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS "同步设备" ("编号" INTEGER PRIMARY KEY,
       "标识" TEXT NOT NULL UNIQUE, "本机" INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS "同步网站" ("网站" INTEGER PRIMARY KEY, "标识" TEXT,
       "建" INTEGER, "名" INTEGER, "址" INTEGER, "文" INTEGER, "组" INTEGER,
       "顶" INTEGER, "知" TEXT, "删知" TEXT, "发" INTEGER, "组标识" TEXT))",
    R"(CREATE TABLE IF NOT EXISTS "同步分组" ("fz" INTEGER PRIMARY KEY, "标识" TEXT,
       "建" INTEGER, "名" INTEGER, "位" INTEGER, "顶" INTEGER, "知" TEXT,
       "删知" TEXT, "发" INTEGER, "名称" TEXT, "位置" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "同步删除" ("标识" TEXT, "种类" INTEGER, "建" INTEGER,
       "名" INTEGER, "址" INTEGER, "文" INTEGER, "组" INTEGER, "位" INTEGER, "顶" INTEGER,
       "知" TEXT, "删知" TEXT, "删" INTEGER, "继" TEXT, "原fz" INTEGER, "发" INTEGER,
       "网站" TEXT, "网址" TEXT, "内容" TEXT, "分组" TEXT, "名称" TEXT, "位置" REAL))",
    R"(CREATE TABLE IF NOT EXISTS "同步冲突" ("编号" INTEGER PRIMARY KEY,
       "时间" INTEGER NOT NULL, "种类" INTEGER NOT NULL, "标识" TEXT NOT NULL,
       "名称" TEXT, "字段" TEXT NOT NULL, "保留" TEXT, "采用" TEXT, "改于" INTEGER,
       "本机" INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "同步位置" ("位置" TEXT NOT NULL, "设备" TEXT NOT NULL,
       "序号" INTEGER NOT NULL, PRIMARY KEY ("位置", "设备")))",
    R"(CREATE TABLE IF NOT EXISTS "同步文件" ("位置" TEXT NOT NULL, "名称" TEXT NOT NULL,
       "标记" TEXT, "内容" TEXT, PRIMARY KEY ("位置", "名称")))",
};

// Columns of 同步本机 that a file made before them lacks, as they are added.
const std::pair<const char*, const char*> kLaterColumns[] = {
    {"批", R"(ALTER TABLE "同步本机" ADD COLUMN "批" INTEGER NOT NULL DEFAULT 1)"},
    {"基", R"(ALTER TABLE "同步本机" ADD COLUMN "基" INTEGER NOT NULL DEFAULT 0)"},
    {"改", R"(ALTER TABLE "同步本机" ADD COLUMN "改" INTEGER NOT NULL DEFAULT 0)"},
};

// The records are looked up by id when an added site takes its id.
const std::pair<const char*, const char*> kIndexes[] = {
    {"同步网站_标识", R"(CREATE INDEX IF NOT EXISTS "同步网站_标识" ON "同步网站" ("标识"))"},
    {"同步删除_标识", R"(CREATE INDEX IF NOT EXISTS "同步删除_标识" ON "同步删除" ("标识"))"},
};

struct Trigger {
    const char* name;
    std::string sql;
};

// A site's group stamp moves when it is moved into another group; a group
// that takes the fz of a deleted one takes the sites that were left in it.
std::vector<Trigger> triggers() {
    const std::string changed = [] {
        std::string any;
        for (const char* field : {"网站", "网址", "内容", "分组"})
            any += std::string(any.empty() ? "" : " OR ") + "OLD.\"" + field + "\" IS NOT NEW.\"" +
                   field + "\"";
        return "(" + any + ")";
    }();
    const auto stampIf = [](const char* stamp, const char* field) {
        return std::string("\"") + stamp + "\" = CASE WHEN OLD.\"" + field + "\" IS NOT NEW.\"" +
               field + "\" THEN " + kStamp + " ELSE \"" + stamp + "\" END";
    };
    const std::string groupIdOf =
        "CASE WHEN NEW.\"fz\" = 0 THEN '" + std::string(kAllGroupsId) + "' ELSE " + kNewId + " END";
    const std::string newGroup =
        R"(INSERT OR REPLACE INTO "同步分组" ("fz", "标识", "建", "名称") SELECT NEW."fz", )" +
        groupIdOf + ", " + kNewStamp + R"(, NEW."分组")";
    const std::string forgetFormerFz = R"(UPDATE "同步删除" SET "原fz" = NULL WHERE "原fz" = )";
    const std::string renamed = R"("名称" IS NOT NEW."分组")";
    const std::string moved = R"(OLD."fz" IS NOT NEW."fz")";
    return {
        {"同步_网站_改",
         R"(AFTER UPDATE OF "网站", "网址", "内容", "分组" ON "网站收藏" WHEN )" + kQuiet +
             " AND " + changed + " BEGIN " + recordAddedSite("NEW.rowid") +
             R"(; UPDATE "同步网站" SET "顶" = )" + kCounter + ", " + stampIf("名", "网站") + ", " +
             stampIf("址", "网址") + ", " + stampIf("文", "内容") + ", " + stampIf("组", "分组") +
             R"(, "组标识" = CASE WHEN OLD."分组" IS NOT NEW."分组" THEN NULL ELSE "组标识" END)" +
             R"( WHERE "网站" = NEW.rowid; )" + kCounted + "; END"},
        {"同步_网站_删",
         "AFTER DELETE ON \"网站收藏\" WHEN " + kQuiet + " BEGIN " + recordAddedSite("OLD.rowid") +
             "; " + siteDeleted(R"("网站" = OLD.rowid)", "OLD") +
             R"(; DELETE FROM "同步网站" WHERE "网站" = OLD.rowid; )" + kCounted + "; END"},
        {"同步_分组_增",
         "AFTER INSERT ON \"分组\" WHEN " + kQuiet +
             R"( AND typeof(NEW."fz") = 'integer' AND NOT EXISTS (SELECT 1 FROM "同步分组" WHERE "fz" = NEW."fz") BEGIN )" +
             forgetFormerFz + "NEW.\"fz\"; " + newGroup + "; " +
             recordAddedSites(R"(s."分组" = NEW."fz")") + "; " +
             R"(UPDATE "同步网站" SET "组" = )" + kStamp + R"(, "顶" = )" + kCounter +
             R"( WHERE "组标识" IS NULL AND "网站" IN (SELECT rowid FROM "网站收藏" WHERE "分组" = NEW."fz"); )" +
             kCounted + "; END"},
        {"同步_分组_改",
         R"(AFTER UPDATE OF "fz", "分组" ON "分组" WHEN )" + kQuiet +
             R"( AND typeof(NEW."fz") = 'integer' AND NEW.rowid = (SELECT min(rowid) FROM "分组" WHERE "fz" = NEW."fz") BEGIN )" +
             newGroup +
             R"( WHERE NOT EXISTS (SELECT 1 FROM "同步分组" WHERE "fz" = NEW."fz"); UPDATE "同步分组" SET "名" = CASE WHEN )" +
             renamed + " THEN " + kStamp + R"( ELSE "名" END, "位" = CASE WHEN )" + moved +
             " THEN " + kStamp + R"( ELSE "位" END, "位置" = CASE WHEN )" + moved +
             R"( THEN NULL ELSE "位置" END, "顶" = CASE WHEN )" + renamed + " OR " + moved +
             " THEN " + kCounter +
             R"( ELSE "顶" END, "名称" = NEW."分组" WHERE "fz" = NEW."fz"; )" + kCounted + "; END"},
        {"同步_分组_删",
         "AFTER DELETE ON \"分组\" WHEN " + kQuiet +
             R"( AND typeof(OLD."fz") = 'integer' AND NOT EXISTS (SELECT 1 FROM "分组" WHERE "fz" = OLD."fz") BEGIN )" +
             forgetFormerFz + "OLD.\"fz\"; " + groupDeleted(R"("fz" = OLD."fz")", R"(OLD."分组")") +
             R"(; DELETE FROM "同步分组" WHERE "fz" = OLD."fz"; )" + kCounted + "; END"},
    };
}

bool hasTable(Connection& c, const char* table) {
    return c.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                    {Value(table)})
               .asInt() > 0;
}

long long historyTables(Connection& c) {
    return c
        .scalar(R"(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN
                   ('同步本机', '同步设备', '同步网站', '同步分组', '同步删除', '同步冲突',
                    '同步位置', '同步文件'))")
        .asInt();
}

long long laterColumns(Connection& c) {
    const std::vector<std::string> present = c.columns("同步本机");
    return std::count_if(std::begin(kLaterColumns), std::end(kLaterColumns), [&](const auto& l) {
        return std::find(present.begin(), present.end(), l.first) != present.end();
    });
}

long long historyIndexes(Connection& c) {
    return c
        .scalar(R"(SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN
                   ('同步网站_标识', '同步删除_标识'))")
        .asInt();
}

std::string createText(const Trigger& t) {
    return std::string("CREATE TRIGGER \"") + t.name + "\" " + t.sql;
}

// How many of the wanted triggers the file has as they are wanted.
long long historyTriggers(Connection& c, const std::vector<Trigger>& wanted) {
    Statement present(c, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    long long count = 0;
    for (const Trigger& t : wanted) {
        present.reset();
        present.bind(1, Value(t.name));
        if (present.step() && present.text(0) == createText(t)) ++count;
    }
    return count;
}

// A new identity for this computer, and the one row that names it; the
// sites it adds count as made from now on.
void takeNewDevice(Connection& c, const std::string& fingerprint) {
    c.execute(R"(INSERT INTO "同步设备" ("标识", "本机") VALUES ()" + kNewId + ", 1)");
    const Value device = c.scalar("SELECT last_insert_rowid()");
    if (c.scalar(R"(SELECT count(*) FROM "同步本机")").asInt() != 1) {
        c.execute(R"(DELETE FROM "同步本机")");
        c.execute(R"(INSERT INTO "同步本机" ("设备") VALUES (0))");
    }
    c.execute(R"(UPDATE "同步本机" SET "设备" = ?, "指纹" = ?, "应用中" = 0, "基" = max()" + kNow +
                  R"(, "基" + 1))",
              {device, Value(fingerprint)});
}

// Where each group goes in a list whose order the user changed: the groups
// whose place is set and already in order keep it, the others are placed
// between their neighbours. Returns the groups' new places by list position;
// stamped lists those whose place was set but out of order (moved without
// the triggers seeing it).
std::vector<double> placeGroups(const std::vector<std::optional<double>>& places,
                                std::vector<bool>& stamped) {
    const size_t n = places.size();
    stamped.assign(n, false);
    // The longest run of set places in increasing order stays where it is.
    std::vector<size_t> set;
    for (size_t i = 0; i < n; ++i)
        if (places[i]) set.push_back(i);
    std::vector<size_t> tails, before(set.size(), SIZE_MAX), tailAt;
    for (size_t k = 0; k < set.size(); ++k) {
        const double v = *places[set[k]];
        const auto at = std::lower_bound(tails.begin(), tails.end(), v,
                                         [&](size_t t, double x) { return *places[set[t]] < x; }) -
                        tails.begin();
        if (at > 0) before[k] = tails[static_cast<size_t>(at) - 1];
        if (static_cast<size_t>(at) == tails.size())
            tails.push_back(k);
        else
            tails[static_cast<size_t>(at)] = k;
    }
    std::vector<bool> keeps(n, false);
    for (size_t k = tails.empty() ? SIZE_MAX : tails.back(); k != SIZE_MAX; k = before[k])
        keeps[set[k]] = true;
    for (size_t i = 0; i < n; ++i)
        if (places[i] && !keeps[i]) stamped[i] = true;

    std::vector<double> out(n);
    constexpr double kSpacing = 1024;
    size_t i = 0;
    while (i < n) {
        if (keeps[i]) {
            out[i] = *places[i];
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && !keeps[end]) ++end;
        const bool hasLow = i > 0;
        const bool hasHigh = end < n;
        const double low = hasLow ? out[i - 1] : 0;
        const double high = hasHigh ? *places[end] : 0;
        const auto count = static_cast<double>(end - i);
        for (size_t k = i; k < end; ++k) {
            const auto step = static_cast<double>(k - i + 1);
            if (hasLow && hasHigh)
                out[k] = low + (high - low) * step / (count + 1);
            else if (hasLow)
                out[k] = low + kSpacing * step;
            else if (hasHigh)
                out[k] = high - kSpacing * (count + 1 - step);
            else
                out[k] = kSpacing * step;
        }
        i = end;
    }
    // Places worn too fine to tell apart are spread out again, every group stamped.
    for (size_t k = 1; k < n; ++k)
        if (!(out[k] > out[k - 1]) || out[k] - out[k - 1] < std::abs(out[k]) * 1e-9) {
            for (size_t j = 0; j < n; ++j) {
                out[j] = kSpacing * static_cast<double>(j + 1);
                stamped[j] = true;
            }
            break;
        }
    return out;
}

// Each listed group with its place as kept and as the reconcile gives it.
struct PlacedGroup {
    long long fz = 0;
    std::optional<double> kept;
    double place = 0;
    bool stamped = false;
};

std::vector<PlacedGroup> placedGroups(Connection& c) {
    std::vector<PlacedGroup> listed;
    {
        Statement rows(c,
                       R"(SELECT g."fz", m."位置" FROM "分组" g JOIN "同步分组" m ON m."fz" = g."fz"
                             WHERE g.rowid = (SELECT min(rowid) FROM "分组" WHERE "fz" = g."fz")
                             ORDER BY g.rowid)");
        while (rows.step())
            listed.push_back(
                {rows.columnInt(0),
                 rows.isNull(1) ? std::nullopt : std::optional<double>(rows.column(1).asReal())});
    }
    std::vector<std::optional<double>> places;
    places.reserve(listed.size());
    for (const PlacedGroup& l : listed) places.push_back(l.kept);
    std::vector<bool> stamped;
    const std::vector<double> out = placeGroups(places, stamped);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        listed[i].place = out[i];
        listed[i].stamped = stamped[i];
    }
    return listed;
}

void reconcileGroupPlaces(Connection& c) {
    for (const PlacedGroup& g : placedGroups(c)) {
        if (g.stamped) {
            c.execute(R"(UPDATE "同步分组" SET "位" = )" + kStamp + R"(, "顶" = )" + kCounter +
                          R"(, "位置" = ? WHERE "fz" = ?)",
                      {Value(g.place), Value(g.fz)});
        } else if (!g.kept || *g.kept != g.place) {
            c.execute(R"(UPDATE "同步分组" SET "位置" = ? WHERE "fz" = ?)",
                      {Value(g.place), Value(g.fz)});
        }
    }
}

// The first row of each fz, which names the group.
const std::string kListedGroups =
    R"((SELECT "fz", "分组" FROM "分组" g WHERE typeof("fz") = 'integer' AND
        rowid = (SELECT min(rowid) FROM "分组" WHERE "fz" = g."fz")))";

}  // namespace

std::string fingerprintOf(const std::string& dataPath) {
    const std::string where =
        platform::machineIdentity() + '\n' + platform::canonicalPath(dataPath);
    return QCryptographicHash::hash(QByteArray::fromStdString(where), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

namespace {

const std::string kGoneGroups =
    R"("fz" NOT IN (SELECT "fz" FROM "分组" WHERE typeof("fz") = 'integer'))";
const std::string kRenamedGroups = R"("名称" IS NOT (SELECT "分组" FROM )" + kListedGroups +
                                   R"( l WHERE l."fz" = "同步分组"."fz"))";
const std::string kUnrecordedGroups =
    kListedGroups + R"( WHERE "fz" NOT IN (SELECT "fz" FROM "同步分组"))";

// What the triggers could not see of the groups (deleted, added or renamed
// while they were missing), and the places of the groups added or moved.
void reconcileGroups(Connection& c) {
    c.execute(
        R"(UPDATE "同步删除" SET "原fz" = NULL WHERE "原fz" IN (SELECT "fz" FROM "同步分组" WHERE )" +
        kGoneGroups + ")");
    c.execute(groupDeleted(kGoneGroups, R"("名称")"));
    c.execute(R"(DELETE FROM "同步分组" WHERE )" + kGoneGroups);
    c.execute(
        R"(INSERT INTO "同步分组" ("fz", "标识", "建", "名称") SELECT "fz", CASE WHEN "fz" = 0 THEN ')" +
        std::string(kAllGroupsId) + "' ELSE " + kNewId + " END, " + kNewStamp +
        R"(, "分组" FROM )" + kUnrecordedGroups);
    c.execute(R"(UPDATE "同步分组" SET "名" = )" + kStamp + R"(, "顶" = )" + kCounter +
              R"(, "名称" = (SELECT "分组" FROM )" + kListedGroups +
              R"( l WHERE l."fz" = "同步分组"."fz") WHERE )" + kRenamedGroups);
    reconcileGroupPlaces(c);
}

// Whether reconcileGroups would change anything.
bool groupsToReconcile(Connection& c) {
    const auto any = [&c](const std::string& from) {
        return c.scalar("SELECT EXISTS (SELECT 1 FROM " + from + ")").asInt() != 0;
    };
    if (any(R"("同步分组" WHERE )" + kGoneGroups) || any(kUnrecordedGroups) ||
        any(R"("同步分组" WHERE )" + kRenamedGroups))
        return true;
    const std::vector<PlacedGroup> placed = placedGroups(c);
    return std::any_of(placed.begin(), placed.end(), [](const PlacedGroup& g) {
        return g.stamped || !g.kept || *g.kept != g.place;
    });
}

std::vector<std::int64_t> sortedRowids(Connection& c, const std::string& sql) {
    std::vector<std::int64_t> out;
    Statement rows(c, sql);
    while (rows.step()) out.push_back(rows.columnInt(0));
    std::sort(out.begin(), out.end());
    return out;
}

// The sites added recorded in one transaction each: each takes a moment.
constexpr std::size_t kAddedAtOnce = 2000;

}  // namespace

void reconcile(Connection& c) {
    c.execute(siteDeleted(R"("网站" NOT IN (SELECT rowid FROM "网站收藏"))", ""));
    c.execute(R"(DELETE FROM "同步网站" WHERE "网站" NOT IN (SELECT rowid FROM "网站收藏"))");
    c.execute(recordAddedSites());
    c.execute(kNextBatch);
    reconcileGroups(c);
    c.execute(kCounted);
}

void reconcileBriefly(Connection& c) {
    // What is to be done, found while reading only: the rowids of the sites
    // and of the records come from the indexes, which are small.
    std::vector<std::int64_t> sites, records;
    bool groups = false, batch = false;
    {
        Transaction reading(c, Transaction::Behavior::Deferred);
        sites = sortedRowids(c, R"(SELECT rowid FROM "网站收藏")");
        records = sortedRowids(c, R"(SELECT "网站" FROM "同步网站")");
        groups = groupsToReconcile(c);
        batch = c.scalar("SELECT " + kRecordsOfBatch).asInt() > 0;
        reading.commit();
    }
    std::vector<std::int64_t> added, orphans;
    std::set_difference(sites.begin(), sites.end(), records.begin(), records.end(),
                        std::back_inserter(added));
    std::set_difference(records.begin(), records.end(), sites.begin(), sites.end(),
                        std::back_inserter(orphans));
    for (std::size_t at = 0; at < added.size(); at += kAddedAtOnce) {
        const std::size_t last = std::min(at + kAddedAtOnce, added.size()) - 1;
        Transaction t(c);
        c.execute(kRecordAddedRange, {Value(static_cast<long long>(added[at])),
                                      Value(static_cast<long long>(added[last]))});
        c.execute(kCounted);
        t.commit();
    }
    if (added.empty() && orphans.empty() && !groups && !batch) return;
    Transaction t(c);
    // Sites added after the rowids were read.
    if (sites.empty())
        c.execute(recordAddedSites());
    else
        c.execute(recordAddedSites("s.rowid > ?1"), {Value(static_cast<long long>(sites.back()))});
    // Records whose sites were deleted while the triggers were missing.
    const std::string gone =
        R"("网站" = ?1 AND NOT EXISTS (SELECT 1 FROM "网站收藏" WHERE rowid = ?1))";
    for (const std::int64_t rowid : orphans) {
        const Value at(static_cast<long long>(rowid));
        c.execute(siteDeleted(gone, ""), {at});
        c.execute(R"(DELETE FROM "同步网站" WHERE )" + gone, {at});
    }
    c.execute(kNextBatch);
    reconcileGroups(c);
    c.execute(kCounted);
    t.commit();
}

void forEachAddedSite(Connection& c,
                      const std::function<void(const SiteHistory&, const SiteValues&)>& each) {
    Statement rows(c, "SELECT " + addedColumns("s.rowid") +
                          R"(, s."网站", s."网址", s."内容", s."分组" FROM "网站收藏" s, )" +
                          kBatch + " b WHERE " + kUnrecorded + " ORDER BY s.rowid");
    SiteHistory site;
    site.stamps.assign(kSiteFields, std::nullopt);
    SiteValues values;
    while (rows.step()) {
        site.rowid = rows.columnInt(0);
        site.id = rows.text(1);
        site.created = rows.columnInt(2);
        values.name = rows.text(3);
        values.address = rows.text(4);
        values.notes = rows.text(5);
        values.fz = rows.isNull(6) ? std::nullopt : std::optional<long long>(rows.columnInt(6));
        each(site, values);
    }
}

std::vector<std::pair<long long, double>> placesOfUnplacedGroups(Connection& c) {
    std::vector<std::pair<long long, double>> out;
    for (const PlacedGroup& g : placedGroups(c))
        if (!g.kept) out.emplace_back(g.fz, g.place);
    return out;
}

void prepare(Connection& c, const std::string& fingerprint) {
    if (!hasTable(c, names::kSites) || !hasTable(c, names::kGroups)) return;
    const std::vector<Trigger> wanted = triggers();
    const auto whole = [&] {
        return historyTables(c) == static_cast<long long>(std::size(kTables)) &&
               laterColumns(c) == static_cast<long long>(std::size(kLaterColumns)) &&
               historyIndexes(c) == static_cast<long long>(std::size(kIndexes)) &&
               historyTriggers(c, wanted) == static_cast<long long>(wanted.size()) &&
               c.scalar(R"(SELECT count(*) FROM "同步本机")").asInt() == 1;
    };
    const auto sameComputer = [&] {
        return c.scalar(R"(SELECT "指纹" FROM "同步本机")").asText() == fingerprint;
    };
    if (whole() && sameComputer()) return;
    Transaction transaction(c);
    // Rows written while a trigger was missing have no record yet.
    const bool missedRows = historyTriggers(c, wanted) != static_cast<long long>(wanted.size());
    for (const std::string& table : kTables) c.execute(table);
    if (laterColumns(c) != static_cast<long long>(std::size(kLaterColumns))) {
        const std::vector<std::string> present = c.columns("同步本机");
        for (const auto& [column, add] : kLaterColumns)
            if (std::find(present.begin(), present.end(), column) == present.end()) c.execute(add);
    }
    for (const auto& [name, create] : kIndexes) c.execute(create);
    const bool oneRow = c.scalar(R"(SELECT count(*) FROM "同步本机")").asInt() == 1;
    if (!oneRow || !sameComputer()) {
        // The sites added on the computer the file comes from are recorded
        // as that computer's, as its own copy of the file records them.
        if (oneRow) c.execute(recordAddedSites());
        takeNewDevice(c, fingerprint);
    }
    for (const Trigger& t : wanted) {
        c.execute(std::string("DROP TRIGGER IF EXISTS \"") + t.name + "\"");
        c.execute(createText(t));
    }
    if (missedRows) reconcile(c);
    transaction.commit();
}

}  // namespace store::history
