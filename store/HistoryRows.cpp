#include "store/HistoryRows.h"

#include <charconv>

#include "store/Connection.h"
#include "store/History.h"
#include "store/SiteRows.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Value.h"

namespace store::history {

namespace {

std::optional<long long> optionalInt(const Statement& s, int column) {
    if (s.isNull(column)) return std::nullopt;
    return s.columnInt(column);
}

Value rowidValue(std::int64_t rowid) { return Value(static_cast<long long>(rowid)); }

// The columns an item's history shares, from "标识" on, read into row
// starting at the given column.
void readItem(const Statement& s, int first, std::size_t fields, ItemRow& row) {
    row.id = s.text(first);
    row.created = s.columnInt(first + 1);
    row.stamps.clear();
    for (std::size_t f = 0; f < fields; ++f)
        row.stamps.push_back(optionalInt(s, first + 2 + static_cast<int>(f)));
    const int rest = first + 2 + static_cast<int>(fields);
    row.top = optionalInt(s, rest);
    row.known = s.text(rest + 1);
    row.deletedKnown = s.text(rest + 2);
    row.exported = optionalInt(s, rest + 3);
}

// Values appended one at a time: the compiler sees through none of the
// copies an initializer list of them would make.
void pushInt(std::vector<Value>& values, const std::optional<long long>& v) {
    if (v)
        values.emplace_back(*v);
    else
        values.emplace_back();
}

void pushText(std::vector<Value>& values, const std::string& text) {
    if (text.empty())
        values.emplace_back();
    else
        values.emplace_back(text);
}

void pushReal(std::vector<Value>& values, const std::optional<double>& v) {
    if (v)
        values.emplace_back(*v);
    else
        values.emplace_back();
}

std::vector<Value> itemValues(const ItemRow& row, std::size_t fields) {
    if (row.stamps.size() != fields) throw StoreError("同步记录的字段数不对");
    std::vector<Value> values;
    values.emplace_back(row.id);
    values.emplace_back(row.created);
    for (const auto& stamp : row.stamps) pushInt(values, stamp);
    pushInt(values, row.top);
    pushText(values, row.known);
    pushText(values, row.deletedKnown);
    pushInt(values, row.exported);
    return values;
}

const char* const kSiteColumns =
    R"("网站", "标识", "建", "名", "址", "文", "组", "顶", "知", "删知", "发", "组标识")";
const char* const kGroupColumns =
    R"("fz", "标识", "建", "名", "位", "顶", "知", "删知", "发", "名称", "位置")";

SiteHistory readSite(const Statement& s) {
    SiteHistory site;
    site.rowid = s.columnInt(0);
    readItem(s, 1, kSiteFields, site);
    site.groupId = s.text(11);
    return site;
}

Value textOrNull(const std::string& text) { return text.empty() ? Value() : Value(text); }

}  // namespace

long long ItemRow::topCounter() const { return top ? *top : counterOf(created); }

std::vector<long long> stampsIn(const std::string& text) {
    std::vector<long long> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        long long v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || next == p) throw StoreError("同步记录中的时间戳无法读取: " + text);
        out.push_back(v);
        p = next;
    }
    return out;
}

std::string textOf(const std::vector<long long>& stamps) {
    std::string out;
    for (const long long s : stamps) {
        if (!out.empty()) out += ' ';
        out += std::to_string(s);
    }
    return out;
}

std::vector<DeviceRow> readDevices(Connection& c) {
    Statement rows(c, R"(SELECT "编号", "标识", "本机" FROM "同步设备" ORDER BY "编号")");
    std::vector<DeviceRow> out;
    while (rows.step())
        out.push_back({rows.columnInt(0), std::string(rows.text(1)), rows.columnInt(2) != 0});
    return out;
}

long long ownDevice(Connection& c) {
    const Value own = c.scalar(R"(SELECT "设备" FROM "同步本机")");
    if (own.isNull()) throw StoreError("数据文件没有同步记录");
    return own.asInt();
}

void forEachSite(Connection& c, const std::function<void(const SiteHistory&)>& each) {
    Statement rows(c,
                   std::string("SELECT ") + kSiteColumns + R"( FROM "同步网站" ORDER BY "网站")");
    while (rows.step()) each(readSite(rows));
}

std::optional<SiteHistory> siteHistory(Connection& c, std::int64_t rowid) {
    Statement row(c,
                  std::string("SELECT ") + kSiteColumns + R"( FROM "同步网站" WHERE "网站" = ?)");
    row.bind(1, rowidValue(rowid));
    if (!row.step()) return std::nullopt;
    return readSite(row);
}

std::vector<GroupHistory> readGroups(Connection& c) {
    Statement rows(c, std::string("SELECT ") + kGroupColumns + R"( FROM "同步分组" ORDER BY "fz")");
    std::vector<GroupHistory> out;
    while (rows.step()) {
        GroupHistory g;
        g.fz = rows.columnInt(0);
        readItem(rows, 1, kGroupFields, g);
        g.name = rows.text(9);
        if (!rows.isNull(10)) g.position = rows.column(10).asReal();
        out.push_back(std::move(g));
    }
    return out;
}

namespace {

const char* const kDeletedColumns =
    R"("标识", "建", "名", "址", "文", "组", "位", "顶", "知", "删知", "发", "种类", "删", "继",
       "原fz", "网站", "网址", "内容", "分组", "名称", "位置")";

}  // namespace

void forEachDeleted(Connection& c, const std::function<void(const DeletedRow&)>& each) {
    Statement rows(
        c, std::string("SELECT rowid, ") + kDeletedColumns + R"( FROM "同步删除" ORDER BY rowid)");
    while (rows.step()) {
        DeletedRow d;
        d.rowid = rows.columnInt(0);
        d.group = rows.columnInt(12) != 0;
        d.id = rows.text(1);
        d.created = rows.columnInt(2);
        d.stamps.clear();
        if (d.group) {
            d.stamps = {optionalInt(rows, 3), optionalInt(rows, 7)};
        } else {
            for (int column = 3; column <= 6; ++column)
                d.stamps.push_back(optionalInt(rows, column));
        }
        d.top = optionalInt(rows, 8);
        d.known = rows.text(9);
        d.deletedKnown = rows.text(10);
        d.exported = optionalInt(rows, 11);
        d.deletion = rows.columnInt(13);
        d.successor = rows.text(14);
        d.formerFz = optionalInt(rows, 15);
        if (d.group) {
            d.values = {std::string(rows.text(20))};
            if (!rows.isNull(21)) d.position = rows.column(21).asReal();
        } else {
            for (int column = 16; column <= 19; ++column) d.values.emplace_back(rows.text(column));
        }
        each(d);
    }
}

std::optional<SiteValues> siteValues(Connection& c, std::int64_t rowid) {
    SiteRows row =
        SiteRows::byRowid(c, {.name = true, .address = true, .notes = true, .group = true});
    row.restart(rowid);
    if (!row.step()) return std::nullopt;
    return SiteValues{std::string(row.name()), std::string(row.address()), std::string(row.notes()),
                      row.group()};
}

void forEachSiteWithValues(Connection& c, bool unsentOnly,
                           const std::function<void(const SiteHistory&, const SiteValues&)>& each) {
    std::string columns;
    for (const char* column :
         {"网站", "标识", "建", "名", "址", "文", "组", "顶", "知", "删知", "发", "组标识"})
        columns += std::string(columns.empty() ? "" : ", ") + "m.\"" + column + "\"";
    Statement rows(
        c, "SELECT " + columns +
               R"(, s."网站", s."网址", s."内容", s."分组" FROM "同步网站" m JOIN "网站收藏" s
                             ON s.rowid = m."网站")" +
               (unsentOnly ? R"( WHERE m."发" IS NULL OR m."发" < coalesce(m."顶", m."建" >> 12))"
                           : "") +
               R"( ORDER BY m."网站")");
    SiteValues values;
    while (rows.step()) {
        const SiteHistory site = readSite(rows);
        values.name = rows.text(12);
        values.address = rows.text(13);
        values.notes = rows.text(14);
        values.fz = optionalInt(rows, 15);
        each(site, values);
    }
}

std::vector<std::pair<std::int64_t, std::string>> sitesKeepingGroupIds(Connection& c) {
    Statement rows(c, R"(SELECT "网站", "组标识" FROM "同步网站" WHERE "组标识" IS NOT NULL)");
    std::vector<std::pair<std::int64_t, std::string>> out;
    while (rows.step()) out.emplace_back(rows.columnInt(0), std::string(rows.text(1)));
    return out;
}

long long sitesWithFz(Connection& c, long long fz) {
    return c.scalar(R"(SELECT count(*) FROM "网站收藏" WHERE "分组" = ?)", {Value(fz)}).asInt();
}

std::vector<std::int64_t> sitesInFz(Connection& c, long long fz) {
    Statement rows(c, R"(SELECT s.rowid FROM "网站收藏" s JOIN "同步网站" m ON m."网站" = s.rowid
                         WHERE s."分组" = ? ORDER BY s.rowid)");
    rows.bind(1, Value(fz));
    std::vector<std::int64_t> out;
    while (rows.step()) out.push_back(rows.columnInt(0));
    return out;
}

std::vector<ListedGroup> listedGroups(Connection& c) {
    Statement rows(c, R"(SELECT "fz", "分组" FROM "分组" g WHERE typeof("fz") = 'integer' AND
                         rowid = (SELECT min(rowid) FROM "分组" WHERE "fz" = g."fz") ORDER BY rowid)");
    std::vector<ListedGroup> out;
    while (rows.step()) out.push_back({rows.columnInt(0), std::string(rows.text(1))});
    return out;
}

Applying::Applying(Connection& c) : connection_(c) {
    if (!c.inTransaction()) throw StoreError("同步只能在事务中写入");
    c.execute(R"(UPDATE "同步本机" SET "应用中" = 1, "改" = "改" + 1)");
}

Applying::~Applying() {
    try {
        connection_.execute(R"(UPDATE "同步本机" SET "应用中" = 0)");
    } catch (...) {
        // The transaction failed: its rollback undoes the flag as well.
    }
}

long long changeCount(Connection& c) { return c.scalar(R"(SELECT "改" FROM "同步本机")").asInt(); }

void writeGroupList(Connection& c, const std::vector<ListedGroup>& groups) {
    std::vector<std::int64_t> rows;
    {
        // The first row of each fz carries a listed group; the others stay.
        Statement all(c,
                      R"(SELECT rowid, rowid = (SELECT min(rowid) FROM "分组" WHERE "fz" = g."fz")
                            FROM "分组" g WHERE typeof("fz") = 'integer' ORDER BY rowid)");
        while (all.step())
            if (all.columnInt(1)) rows.push_back(all.columnInt(0));
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i < rows.size())
            c.execute(R"(UPDATE "分组" SET "fz" = ?, "分组" = ? WHERE rowid = ?)",
                      {Value(groups[i].fz), Value(groups[i].name), rowidValue(rows[i])});
        else
            c.execute(R"(INSERT INTO "分组" ("fz", "分组") VALUES (?, ?))",
                      {Value(groups[i].fz), Value(groups[i].name)});
    }
    for (std::size_t i = groups.size(); i < rows.size(); ++i)
        c.execute(R"(DELETE FROM "分组" WHERE rowid = ?)", {rowidValue(rows[i])});
}

namespace {

const char* const kWriterSql[] = {
    R"(INSERT INTO "同步设备" ("编号", "标识", "本机") VALUES (?, ?, 0))",
    R"(INSERT INTO "网站收藏" ("网站", "网址", "内容", "分组", "筛选") VALUES (?, ?, ?, ?, 0))",
    R"(UPDATE "网站收藏" SET "网站" = ?, "网址" = ?, "内容" = ?, "分组" = ? WHERE rowid = ?)",
    R"(DELETE FROM "网站收藏" WHERE rowid = ?)",
    R"(INSERT OR REPLACE INTO "同步网站" ("网站", "标识", "建", "名", "址", "文", "组", "顶", "知",
       "删知", "发", "组标识") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(DELETE FROM "同步网站" WHERE "网站" = ?)",
    R"(INSERT OR REPLACE INTO "同步分组" ("fz", "标识", "建", "名", "位", "顶", "知", "删知", "发",
       "名称", "位置") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(DELETE FROM "同步分组" WHERE "fz" = ?)",
    R"(INSERT OR REPLACE INTO "同步删除" (rowid, "标识", "建", "名", "址", "文", "组", "位", "顶",
       "知", "删知", "发", "种类", "删", "继", "原fz", "网站", "网址", "内容", "分组", "名称",
       "位置") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(DELETE FROM "同步删除" WHERE rowid = ?)",
    "SELECT last_insert_rowid()",
};

void run(Statement& s, const std::vector<Value>& values) {
    s.reset();
    s.bindAll(values);
    while (s.step()) {
    }
}

std::vector<Value> siteValuesOf(const SiteValues& v) {
    std::vector<Value> values;
    values.emplace_back(v.name);
    values.emplace_back(v.address);
    values.emplace_back(v.notes);
    pushInt(values, v.fz);
    return values;
}

}  // namespace

Writer::Writer(Connection& c) : c_(c), statements_(kStatements) {}

Writer::~Writer() = default;

Statement& Writer::statement(Which which) {
    std::unique_ptr<Statement>& s = statements_[which];
    if (!s) s = std::make_unique<Statement>(c_, kWriterSql[which]);
    return *s;
}

void Writer::addDevice(long long number, const std::string& id) {
    if (number > kDeviceMask) throw StoreError("数据文件记录的电脑太多, 无法再同步");
    run(statement(kDevice), {Value(number), Value(id)});
}

std::int64_t Writer::insertSite(const SiteValues& v) {
    run(statement(kInsert), siteValuesOf(v));
    Statement& last = statement(kLastRowid);
    last.reset();
    last.step();
    return last.columnInt(0);
}

void Writer::updateSite(std::int64_t rowid, const SiteValues& v) {
    std::vector<Value> values = siteValuesOf(v);
    values.push_back(rowidValue(rowid));
    run(statement(kUpdate), values);
}

void Writer::deleteSite(std::int64_t rowid) { run(statement(kDelete), {rowidValue(rowid)}); }

void Writer::writeSite(const SiteHistory& site) {
    std::vector<Value> values{rowidValue(site.rowid)};
    for (Value& v : itemValues(site, kSiteFields)) values.push_back(std::move(v));
    pushText(values, site.groupId);
    run(statement(kSite), values);
}

void Writer::removeSite(std::int64_t rowid) { run(statement(kRemoveSite), {rowidValue(rowid)}); }

void Writer::writeGroup(const GroupHistory& group) {
    std::vector<Value> values{Value(group.fz)};
    for (Value& v : itemValues(group, kGroupFields)) values.push_back(std::move(v));
    values.emplace_back(group.name);
    pushReal(values, group.position);
    run(statement(kGroup), values);
}

void Writer::removeGroup(long long fz) { run(statement(kRemoveGroup), {Value(fz)}); }

void Writer::writeDeleted(const DeletedRow& d) {
    if (d.stamps.size() != (d.group ? kGroupFields : kSiteFields) ||
        d.values.size() != (d.group ? 1 : kSiteFields))
        throw StoreError("同步记录的字段数不对");
    std::vector<Value> values;
    values.emplace_back(static_cast<long long>(d.rowid));
    values.emplace_back(d.id);
    values.emplace_back(d.created);
    // 名 址 文 组 位: a group's name and place take the first and the last.
    for (std::size_t column = 0; column < 5; ++column) {
        const std::size_t field = !d.group ? column : column == 0 ? 0 : column == 4 ? 1 : 9;
        pushInt(values, field < d.stamps.size() ? d.stamps[field] : std::nullopt);
    }
    pushInt(values, d.top);
    pushText(values, d.known);
    pushText(values, d.deletedKnown);
    pushInt(values, d.exported);
    values.emplace_back(d.group ? 1 : 0);
    values.emplace_back(d.deletion);
    pushText(values, d.successor);
    pushInt(values, d.formerFz);
    // 网站 网址 内容 分组 名称 位置
    for (std::size_t f = 0; f < 4; ++f)
        if (d.group)
            values.emplace_back();
        else
            values.emplace_back(d.values[f]);
    if (d.group)
        values.emplace_back(d.values[0]);
    else
        values.emplace_back();
    pushReal(values, d.position);
    run(statement(kDeleted), values);
}

void Writer::removeDeleted(std::int64_t rowid) {
    run(statement(kRemoveDeleted), {rowidValue(rowid)});
}

SentMarks::SentMarks(Connection& c)
    : site_(std::make_unique<Statement>(
          c,
          R"(UPDATE "同步网站" SET "发" = ? WHERE "网站" = ? AND coalesce("顶", "建" >> 12) = ?)")),
      group_(std::make_unique<Statement>(
          c,
          R"(UPDATE "同步分组" SET "发" = ? WHERE "fz" = ? AND coalesce("顶", "建" >> 12) = ?)")),
      deleted_(std::make_unique<Statement>(
          c, R"(UPDATE "同步删除" SET "发" = "删" >> 12 WHERE rowid = ?)")) {}

SentMarks::~SentMarks() = default;

void SentMarks::site(std::int64_t rowid, long long top) {
    run(*site_, {Value(top), rowidValue(rowid), Value(top)});
}

void SentMarks::group(long long fz, long long top) {
    run(*group_, {Value(top), Value(fz), Value(top)});
}

void SentMarks::deleted(std::int64_t rowid) { run(*deleted_, {rowidValue(rowid)}); }

std::vector<std::pair<std::string, long long>> placeSequences(Connection& c,
                                                              const std::string& place) {
    Statement rows(c, R"(SELECT "设备", "序号" FROM "同步位置" WHERE "位置" = ? ORDER BY "设备")");
    rows.bind(1, Value(place));
    std::vector<std::pair<std::string, long long>> out;
    while (rows.step()) out.emplace_back(std::string(rows.text(0)), rows.columnInt(1));
    return out;
}

void setPlaceSequence(Connection& c, const std::string& place, const std::string& device,
                      long long sequence) {
    c.execute(R"(INSERT OR REPLACE INTO "同步位置" ("位置", "设备", "序号") VALUES (?, ?, ?))",
              {Value(place), Value(device), Value(sequence)});
}

std::vector<PlaceFile> placeFiles(Connection& c, const std::string& place) {
    Statement rows(
        c, R"(SELECT "名称", "标记", "内容" FROM "同步文件" WHERE "位置" = ? ORDER BY "名称")");
    rows.bind(1, Value(place));
    std::vector<PlaceFile> out;
    while (rows.step())
        out.push_back(
            {std::string(rows.text(0)), std::string(rows.text(1)), std::string(rows.text(2))});
    return out;
}

void setPlaceFile(Connection& c, const std::string& place, const PlaceFile& file) {
    c.execute(
        R"(INSERT OR REPLACE INTO "同步文件" ("位置", "名称", "标记", "内容") VALUES (?, ?, ?, ?))",
        {Value(place), Value(file.name), Value(file.tag), textOrNull(file.contents)});
}

void removePlaceFile(Connection& c, const std::string& place, const std::string& name) {
    c.execute(R"(DELETE FROM "同步文件" WHERE "位置" = ? AND "名称" = ?)",
              {Value(place), Value(name)});
}

}  // namespace store::history
