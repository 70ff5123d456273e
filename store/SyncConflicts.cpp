#include "store/SyncConflicts.h"

#include "store/Connection.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "store/Value.h"

namespace store {

void addSyncConflict(Connection& c, const SyncConflict& k) {
    c.execute(R"(INSERT INTO "同步冲突" ("时间", "种类", "标识", "名称", "字段", "保留", "采用",
                 "改于", "本机") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))",
              {Value(k.recordedAt), Value(k.group ? 1 : 0), Value(k.id), Value(k.itemName),
               Value(k.field), Value(k.kept), Value(k.taken), Value(k.lostChangedAt),
               Value(k.lostWasLocal ? 1 : 0)});
}

std::vector<SyncConflict> listSyncConflicts(Connection& c) {
    Statement rows(c, R"(SELECT "编号", "时间", "种类", "标识", "名称", "字段", "保留", "采用",
                         "改于", "本机" FROM "同步冲突" ORDER BY "编号" DESC)");
    std::vector<SyncConflict> out;
    while (rows.step()) {
        SyncConflict k;
        k.number = rows.columnInt(0);
        k.recordedAt = rows.columnInt(1);
        k.group = rows.columnInt(2) != 0;
        k.id = rows.text(3);
        k.itemName = rows.text(4);
        k.field = rows.text(5);
        k.kept = rows.text(6);
        k.taken = rows.text(7);
        k.lostChangedAt = rows.columnInt(8);
        k.lostWasLocal = rows.columnInt(9) != 0;
        out.push_back(std::move(k));
    }
    return out;
}

std::string syncGroupName(Connection& c, const std::string& id) {
    return c
        .scalar(R"(SELECT g."分组" FROM "分组" g JOIN "同步分组" m ON m."fz" = g."fz"
                   WHERE m."标识" = ? ORDER BY g.rowid LIMIT 1)",
                {Value(id)})
        .asText();
}

bool restoreSyncConflict(Connection& c, long long number) {
    Transaction transaction(c);
    SyncConflict k;
    bool found = false;
    for (const SyncConflict& each : listSyncConflicts(c))
        if (each.number == number) {
            k = each;
            found = true;
        }
    if (!found) return false;
    int changed = 0;
    if (k.group) {
        changed = c.execute(R"(UPDATE "分组" SET "分组" = ? WHERE rowid = (SELECT min(g.rowid)
                               FROM "分组" g JOIN "同步分组" m ON m."fz" = g."fz" WHERE m."标识" = ?))",
                            {Value(k.kept), Value(k.id)});
    } else {
        const Value rowid =
            c.scalar(R"(SELECT "网站" FROM "同步网站" WHERE "标识" = ?)", {Value(k.id)});
        if (rowid.isNull()) return false;
        if (k.field == "分组") {
            const Value fz =
                c.scalar(R"(SELECT "fz" FROM "同步分组" WHERE "标识" = ?)", {Value(k.kept)});
            if (fz.isNull()) return false;
            changed = c.execute(R"(UPDATE "网站收藏" SET "分组" = ? WHERE rowid = ?)", {fz, rowid});
        } else if (k.field == "网站" || k.field == "网址" || k.field == "内容") {
            changed = c.execute(
                "UPDATE \"网站收藏\" SET " + quoteIdentifier(k.field) + " = ? WHERE rowid = ?",
                {Value(k.kept), rowid});
        } else {
            throw StoreError("同步冲突记录的字段不对: " + k.field);
        }
    }
    if (changed == 0) return false;
    c.execute(R"(DELETE FROM "同步冲突" WHERE "编号" = ?)", {Value(number)});
    transaction.commit();
    return true;
}

void dismissSyncConflict(Connection& c, long long number) {
    c.execute(R"(DELETE FROM "同步冲突" WHERE "编号" = ?)", {Value(number)});
}

}  // namespace store
