#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/Compaction.h"
#include "store/Connection.h"
#include "store/History.h"
#include "store/HistoryRows.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/TempFolder.h"

using store::Connection;
using store::Value;
namespace history = store::history;
namespace fs = std::filesystem;

namespace {

long long addSite(Connection& c, const std::string& name, long long group) {
    c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, 'www.example.com', '', ?)",
              {Value(name), Value(group)});
    return c.scalar("SELECT last_insert_rowid()").asInt();
}

// Closes and opens the connection again, as the next start of the program does.
void reopen(Connection& c) {
    c.close();
    c.open();
}

history::SiteHistory siteRecord(Connection& c, long long rowid) {
    const std::optional<history::SiteHistory> site = history::siteHistory(c, rowid);
    if (!site) throw std::runtime_error("the site has no record");
    return *site;
}

std::optional<history::GroupHistory> groupRecord(Connection& c, long long fz) {
    for (const history::GroupHistory& g : history::readGroups(c))
        if (g.fz == fz) return g;
    return std::nullopt;
}

std::vector<history::DeletedRow> deletedRecords(Connection& c) {
    std::vector<history::DeletedRow> out;
    history::forEachDeleted(c, [&out](const history::DeletedRow& d) { out.push_back(d); });
    return out;
}

void reconcile(Connection& c) {
    store::Transaction t(c);
    history::reconcile(c);
    t.commit();
}

class HistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c.setConnectionString(f.connectionString());
        c.open();
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (1, '新闻'), (2, '工具')");
        site = addSite(c, "新浪", 1);
        reconcile(c);
    }

    TempDataFile f;
    Connection c;
    long long site = 0;
};

TEST_F(HistoryTest, ANewFileKnowsItsComputerAndItsGroups) {
    const std::vector<history::DeviceRow> devices = history::readDevices(c);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].own);
    EXPECT_EQ(devices[0].id.size(), 32u);
    EXPECT_EQ(history::ownDevice(c), devices[0].number);
    const std::optional<history::GroupHistory> all = groupRecord(c, 0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->id, history::kAllGroupsId);
    EXPECT_EQ(all->name, "全部");
    EXPECT_TRUE(groupRecord(c, 1));
    EXPECT_EQ(siteRecord(c, site).id.size(), 32u);
}

// Each write of a site stamps the fields it changed, whoever writes it; a
// write that changes nothing the sync carries leaves the record as it was.
TEST_F(HistoryTest, EachChangeOfASiteStampsTheFieldsItChanged) {
    struct Case {
        const char* what;
        const char* set;
        std::vector<std::size_t> stamped;
    };
    const Case cases[] = {
        {"name", "网站 = '新浪新闻'", {0}},
        {"address", "网址 = 'news.sina.com.cn'", {1}},
        {"notes", "内容 = '每天看'", {2}},
        {"group", "分组 = 2", {3}},
        {"two fields", "网址 = 'sina.cn', 内容 = '手机版'", {1, 2}},
        {"the same name again", "网站 = 网站", {}},
        {"the search mark", "筛选 = 1", {}},
    };
    const long long own = history::ownDevice(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const long long rowid = addSite(c, "站", 1);
        reconcile(c);
        const history::SiteHistory before = siteRecord(c, rowid);
        c.execute(std::string("UPDATE 网站收藏 SET ") + k.set + " WHERE rowid = ?", {Value(rowid)});
        const history::SiteHistory after = siteRecord(c, rowid);
        EXPECT_EQ(after.id, before.id);
        for (std::size_t field = 0; field < history::kSiteFields; ++field) {
            const bool wanted = std::count(k.stamped.begin(), k.stamped.end(), field) > 0;
            ASSERT_EQ(after.stamps[field].has_value(), wanted) << "field " << field;
            if (!wanted) continue;
            EXPECT_EQ(history::deviceOf(*after.stamps[field]), own);
            EXPECT_EQ(history::counterOf(*after.stamps[field]), after.topCounter());
        }
        if (k.stamped.empty())
            EXPECT_EQ(after.topCounter(), before.topCounter());
        else
            EXPECT_GT(after.topCounter(), before.topCounter());
        EXPECT_EQ(after.unsent(), true);
    }
}

// A change counts above every change the site has seen, also one a clock
// ahead of this computer's made.
TEST_F(HistoryTest, AChangeCountsAboveTheHighestCounterSeen) {
    const long long ahead = siteRecord(c, site).topCounter() + 3'600'000;
    c.execute("UPDATE 同步网站 SET 顶 = ? WHERE 网站 = ?", {Value(ahead), Value(site)});
    c.execute("UPDATE 网站收藏 SET 内容 = 'later' WHERE rowid = ?", {Value(site)});
    const history::SiteHistory after = siteRecord(c, site);
    EXPECT_EQ(history::counterOf(*after.stamps[2]), ahead + 1);
    EXPECT_EQ(after.topCounter(), ahead + 1);
}

TEST_F(HistoryTest, ADeletedSiteLeavesARecordOfWhatItHadSeen) {
    c.execute("UPDATE 网站收藏 SET 网站 = '新浪网' WHERE rowid = ?", {Value(site)});
    const history::SiteHistory before = siteRecord(c, site);
    c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(site)});
    EXPECT_FALSE(history::siteHistory(c, site));
    const std::vector<history::DeletedRow> deleted = deletedRecords(c);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].id, before.id);
    EXPECT_FALSE(deleted[0].group);
    const std::vector<long long> seen = history::stampsIn(deleted[0].deletedKnown);
    for (const long long stamp : {before.created, *before.stamps[0], deleted[0].deletion})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), stamp), 1) << stamp;
    EXPECT_GT(history::counterOf(deleted[0].deletion), before.topCounter());
    EXPECT_EQ(deleted[0].stamps, before.stamps);
    EXPECT_FALSE(deleted[0].exported);
    // Its last values stay with it, its group by the group's id.
    const std::vector<std::string> values{"新浪网", "www.example.com", "", groupRecord(c, 1)->id};
    EXPECT_EQ(deleted[0].values, values);
}

// The records of sites added are the next sync's to make: adding sites costs
// a collection that never syncs nothing more than before. A site edited or
// deleted before then is recorded first, as the reconcile would record it.
TEST_F(HistoryTest, SitesAddedGetTheirRecordFromTheNextReconcileOrTheirFirstChange) {
    const long long a = addSite(c, "甲", 1);
    const long long b = addSite(c, "乙", 2);
    const long long edited = addSite(c, "丙", 2);
    const long long gone = addSite(c, "丁", 2);
    EXPECT_FALSE(history::siteHistory(c, a));
    reopen(c);
    EXPECT_EQ(c.changes().own, 0);
    EXPECT_FALSE(history::siteHistory(c, a));
    c.execute("UPDATE 网站收藏 SET 内容 = 'x' WHERE rowid = ?", {Value(edited)});
    c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(gone)});
    const history::SiteHistory re = siteRecord(c, edited);
    ASSERT_EQ(deletedRecords(c).size(), 1u);
    const history::DeletedRow rd = deletedRecords(c)[0];
    EXPECT_FALSE(history::siteHistory(c, a));
    reconcile(c);
    const history::SiteHistory ra = siteRecord(c, a), rb = siteRecord(c, b);
    // Each id follows from this computer's, the batch and the rowid; the
    // stamps of their making are alike.
    const std::string device = history::readDevices(c)[0].id;
    for (const auto& [id, rowid] : std::vector<std::pair<std::string, long long>>{
             {ra.id, a}, {rb.id, b}, {re.id, edited}, {rd.id, gone}}) {
        EXPECT_EQ(id.substr(0, 10), device.substr(0, 10));
        EXPECT_EQ(std::stoll(id.substr(16, 10), nullptr, 16), rowid);
        EXPECT_EQ(id.substr(26), "000000");
    }
    EXPECT_EQ(ra.id.substr(0, 16), rd.id.substr(0, 16));
    EXPECT_EQ(ra.created, rb.created);
    EXPECT_EQ(re.created, ra.created);
    EXPECT_EQ(rd.created, ra.created);
    EXPECT_TRUE(re.stamps[2]);
    EXPECT_FALSE(re.stamps[0]);
    EXPECT_TRUE(ra.unsent());
    // From then on the triggers follow them, and the next sites added form
    // a batch of their own, made later.
    c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(b)});
    ASSERT_EQ(deletedRecords(c).size(), 2u);
    EXPECT_EQ(deletedRecords(c)[1].id, rb.id);
    const long long later = addSite(c, "戊", 1);
    reconcile(c);
    EXPECT_NE(siteRecord(c, later).id.substr(10, 6), ra.id.substr(10, 6));
    EXPECT_GT(siteRecord(c, later).created, ra.created);
}

// The engine gives the rowid of the newest site again once it is deleted:
// the site added there is another site, with another id, whether the one
// deleted had its record or not.
TEST_F(HistoryTest, ASiteAddedInTheRowidOfADeletedOneIsAnotherSite) {
    std::set<std::string> ids{siteRecord(c, site).id};
    long long rowid = site;
    for (int round = 0; round < 3; ++round) {
        c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(rowid)});
        EXPECT_EQ(addSite(c, "又一个", 1), rowid);
        if (round == 1) reconcile(c);
        c.execute("UPDATE 网站收藏 SET 内容 = 'x' WHERE rowid = ?", {Value(rowid)});
        EXPECT_TRUE(ids.insert(siteRecord(c, rowid).id).second) << round;
    }
    // Deleted before the reconcile, and taken again.
    c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(rowid)});
    EXPECT_EQ(addSite(c, "最后一个", 1), rowid);
    reconcile(c);
    EXPECT_TRUE(ids.insert(siteRecord(c, rowid).id).second);
    for (const history::DeletedRow& d : deletedRecords(c)) EXPECT_TRUE(ids.count(d.id));
    EXPECT_EQ(deletedRecords(c).size(), 4u);
}

TEST_F(HistoryTest, GroupsAddedRenamedMovedAndDeleted) {
    c.execute("INSERT INTO 分组 (fz, 分组) VALUES (3, '学习')");
    std::optional<history::GroupHistory> added = groupRecord(c, 3);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "学习");
    EXPECT_FALSE(added->position);  // placed by the next reconcile
    reconcile(c);
    const double last = *groupRecord(c, 3)->position;
    EXPECT_GT(last, *groupRecord(c, 2)->position);

    c.execute("UPDATE 分组 SET 分组 = '学习资料' WHERE fz = 3");
    const history::GroupHistory renamed = *groupRecord(c, 3);
    EXPECT_TRUE(renamed.stamps[0]);
    EXPECT_FALSE(renamed.stamps[1]);
    EXPECT_EQ(renamed.name, "学习资料");

    // The group editor moves 工具 above 新闻 by exchanging the two rows.
    {
        store::Transaction t(c);
        c.execute("UPDATE 分组 SET fz = 2, 分组 = '工具' WHERE rowid = 2");
        c.execute("UPDATE 分组 SET fz = 1, 分组 = '新闻' WHERE rowid = 3");
        t.commit();
    }
    const history::GroupHistory news = *groupRecord(c, 1), tools = *groupRecord(c, 2);
    EXPECT_TRUE(news.stamps[1]);
    EXPECT_TRUE(tools.stamps[1]);
    EXPECT_FALSE(news.stamps[0]);
    EXPECT_FALSE(tools.stamps[0]);
    EXPECT_EQ(news.name, "新闻");
    reconcile(c);
    EXPECT_LT(*groupRecord(c, 0)->position, *groupRecord(c, 2)->position);
    EXPECT_LT(*groupRecord(c, 2)->position, *groupRecord(c, 1)->position);
    EXPECT_LT(*groupRecord(c, 1)->position, *groupRecord(c, 3)->position);
    EXPECT_EQ(*groupRecord(c, 3)->position, last);

    const std::string id = groupRecord(c, 1)->id;
    c.execute("DELETE FROM 分组 WHERE fz = 1");
    EXPECT_FALSE(groupRecord(c, 1));
    const std::vector<history::DeletedRow> deleted = deletedRecords(c);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].id, id);
    EXPECT_TRUE(deleted[0].group);
    EXPECT_EQ(deleted[0].formerFz, 1);
}

// The sites left in a deleted group show in the group that takes its fz
// next; they are moved into it, also those added since the last reconcile.
TEST_F(HistoryTest, AGroupTakingADeletedGroupsIdTakesItsSites) {
    const long long added = addSite(c, "新加的", 1);
    c.execute("DELETE FROM 分组 WHERE fz = 1");
    EXPECT_FALSE(siteRecord(c, site).stamps[3]);
    c.execute("INSERT INTO 分组 (fz, 分组) VALUES (1, '分组')");
    EXPECT_TRUE(siteRecord(c, site).stamps[3]);
    EXPECT_TRUE(siteRecord(c, added).stamps[3]);
    const std::vector<history::DeletedRow> deleted = deletedRecords(c);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_FALSE(deleted[0].formerFz);
    EXPECT_NE(groupRecord(c, 1)->id, deleted[0].id);
}

// A group id the engine does not keep as a number is no group to sync, and
// writing it still works.
TEST_F(HistoryTest, AGroupRowWithoutANumberIsLeftAlone) {
    c.execute("INSERT INTO 分组 (fz, 分组) VALUES ('x', '文字')");
    c.execute("UPDATE 分组 SET 分组 = '文字2' WHERE fz = 'x'");
    c.execute("DELETE FROM 分组 WHERE fz = 'x'");
    EXPECT_EQ(history::readGroups(c).size(), 3u);
}

TEST_F(HistoryTest, TheSyncsOwnWritesLeaveNoRecord) {
    const history::SiteHistory before = siteRecord(c, site);
    {
        store::Transaction t(c);
        const history::Applying applying(c);
        c.execute("UPDATE 网站收藏 SET 网站 = '改名' WHERE rowid = ?", {Value(site)});
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (7, '同步来的')");
        c.execute("DELETE FROM 分组 WHERE fz = 2");
        t.commit();
    }
    const history::SiteHistory after = siteRecord(c, site);
    EXPECT_EQ(after.stamps, before.stamps);
    EXPECT_EQ(after.top, before.top);
    EXPECT_FALSE(groupRecord(c, 7));
    EXPECT_TRUE(groupRecord(c, 2));
    EXPECT_TRUE(deletedRecords(c).empty());
    // The flag does not outlive the transaction.
    c.execute("UPDATE 网站收藏 SET 网站 = '再改' WHERE rowid = ?", {Value(site)});
    EXPECT_TRUE(siteRecord(c, site).stamps[0]);
}

// A user drops the triggers in a database shell and changes the collection;
// the next opening puts the triggers back, and the reconcile records what
// they missed.
TEST_F(HistoryTest, TheReconcileRecordsWhatTheTriggersMissed) {
    const long long second = addSite(c, "第二", 2);
    reconcile(c);
    const std::string removed = siteRecord(c, site).id;
    const std::string moved = groupRecord(c, 2)->id;
    {
        store::Statement triggers(c, "SELECT name FROM sqlite_master WHERE type = 'trigger'");
        std::vector<std::string> names;
        while (triggers.step()) names.emplace_back(triggers.text(0));
        for (const std::string& name : names) c.execute("DROP TRIGGER \"" + name + "\"");
    }
    c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(site)});
    // Below the recorded rows, where no later opening looks for sites added.
    c.execute("INSERT INTO 网站收藏 (rowid, 网站) VALUES (0, '插在前面')");
    c.execute("UPDATE 分组 SET 分组 = '新闻资讯' WHERE fz = 1");
    c.execute("INSERT INTO 分组 (fz, 分组) VALUES (9, '后加的')");
    {
        store::Transaction t(c);
        c.execute("UPDATE 分组 SET fz = 2, 分组 = '工具' WHERE rowid = 2");
        c.execute("UPDATE 分组 SET fz = 1, 分组 = '新闻资讯' WHERE rowid = 3");
        t.commit();
    }
    reopen(c);

    EXPECT_FALSE(history::siteHistory(c, site));
    const std::vector<history::DeletedRow> deleted = deletedRecords(c);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].id, removed);
    EXPECT_TRUE(history::siteHistory(c, 0));
    const history::GroupHistory news = *groupRecord(c, 1);
    EXPECT_EQ(news.name, "新闻资讯");
    EXPECT_TRUE(news.stamps[0]);
    EXPECT_EQ(groupRecord(c, 2)->id, moved);
    ASSERT_TRUE(groupRecord(c, 9));
    std::vector<double> places;
    for (const history::ListedGroup& g : history::listedGroups(c))
        places.push_back(*groupRecord(c, g.fz)->position);
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
    EXPECT_EQ(std::set<double>(places.begin(), places.end()).size(), places.size());
    // The triggers are back.
    c.execute("UPDATE 网站收藏 SET 内容 = 'x' WHERE rowid = ?", {Value(second)});
    EXPECT_TRUE(siteRecord(c, second).stamps[2]);
}

TEST_F(HistoryTest, ACopyOfTheFileElsewhereTakesANewComputerId) {
    const std::string original = history::readDevices(c)[0].id;
    c.close();
    TempFolder elsewhere;
    const std::string copy = elsewhere.path() + "/sites.dat";
    fs::copy_file(fs::u8path(f.dataPath()), fs::u8path(copy));
    Connection other;
    other.setConnectionString(Connection::connectionString(copy, f.settings().databasePassword));
    other.open();
    const std::vector<history::DeviceRow> devices = history::readDevices(other);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, original);
    EXPECT_TRUE(devices[0].own);
    EXPECT_EQ(history::ownDevice(other), devices[1].number);
    EXPECT_NE(devices[1].id, original);
    // The copy's own changes are stamped with its own id.
    other.execute("UPDATE 网站收藏 SET 内容 = 'copy' WHERE rowid = ?", {Value(site)});
    EXPECT_EQ(history::deviceOf(*siteRecord(other, site).stamps[2]), devices[1].number);

    c.open();
    EXPECT_EQ(history::readDevices(c).size(), 1u);
    EXPECT_EQ(c.changes().own, 0);
}

// A history made before the batches of added sites were numbered gains
// what it lacks on the next opening.
TEST_F(HistoryTest, AHistoryWithoutTheBatchesOfAddedSitesGainsThem) {
    c.execute("DROP INDEX 同步网站_标识");
    c.execute("DROP INDEX 同步删除_标识");
    {
        store::Transaction t(c);
        c.execute("CREATE TABLE 旧本机 AS SELECT 设备, 指纹, 应用中 FROM 同步本机");
        c.execute("DROP TABLE 同步本机");
        c.execute("ALTER TABLE 旧本机 RENAME TO 同步本机");
        t.commit();
    }
    const long long added = addSite(c, "后加的", 2);
    reopen(c);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM sqlite_master WHERE name IN "
                       "('同步网站_标识', '同步删除_标识')")
                  .asInt(),
              2);
    c.execute("UPDATE 网站收藏 SET 内容 = 'x' WHERE rowid = ?", {Value(added)});
    EXPECT_EQ(siteRecord(c, added).id.substr(0, 10), history::readDevices(c)[0].id.substr(0, 10));
    reopen(c);
    EXPECT_EQ(c.changes().own, 0);
}

// The reconcile the sync runs holds the write lock a moment at a time; it
// records what the one in a single transaction records: thousands of sites
// added, one in the rowid of a site of the same batch deleted again, and a
// record whose site went while the triggers were quiet.
TEST_F(HistoryTest, TheReconcileInStepsRecordsAsTheReconcileInOne) {
    {
        store::Transaction t(c);
        for (int i = 0; i < 4500; ++i) addSite(c, "站 " + std::to_string(i), 1 + i % 2);
        t.commit();
    }
    c.execute("UPDATE 网站收藏 SET 内容 = 'x' WHERE rowid = 3000");
    c.execute("DELETE FROM 网站收藏 WHERE rowid = 3000");
    c.execute("INSERT INTO 网站收藏 (rowid, 网站) VALUES (3000, '又在这里')");
    {
        store::Transaction t(c);
        const history::Applying quiet(c);
        c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(site)});
        t.commit();
    }
    const auto records = [this] {
        std::vector<std::string> out;
        history::forEachSite(c, [&out](const history::SiteHistory& s) {
            out.push_back(std::to_string(s.rowid) + " " + s.id + " " + std::to_string(s.created));
        });
        for (const history::DeletedRow& d : deletedRecords(c)) out.push_back("deleted " + d.id);
        return out;
    };
    c.close();
    const fs::path before = fs::u8path(f.folder()) / "before.dat";
    fs::copy_file(fs::u8path(f.dataPath()), before);
    c.open();
    reconcile(c);
    const std::vector<std::string> inOne = records();
    c.close();
    fs::remove(fs::u8path(f.dataPath()));
    fs::copy_file(before, fs::u8path(f.dataPath()));
    c.open();
    history::reconcileBriefly(c);
    EXPECT_EQ(records(), inOne);
    EXPECT_EQ(inOne.size(), 4500u + 2u);
    const long long batch = c.scalar("SELECT 批 FROM 同步本机").asInt();
    // Nothing to do: nothing is written.
    const store::Connection::Changes quiet = c.changes();
    history::reconcileBriefly(c);
    EXPECT_EQ(c.changes(), quiet);
    EXPECT_EQ(c.scalar("SELECT 批 FROM 同步本机").asInt(), batch);
}

TEST_F(HistoryTest, CompactionKeepsTheHistoryAndItsTriggers) {
    const history::SiteHistory before = siteRecord(c, site);
    c.close();
    store::compactInPlace(f.dataPath(), f.basePath() + "da_", f.settings().databasePassword);
    c.open();
    EXPECT_EQ(c.changes().own, 0);
    EXPECT_EQ(siteRecord(c, site).id, before.id);
    c.execute("UPDATE 网站收藏 SET 网址 = 'sina.cn' WHERE rowid = ?", {Value(site)});
    EXPECT_TRUE(siteRecord(c, site).stamps[1]);
}

// A data file as the previous release wrote it, made from its text copy.
class OlderFile : public ::testing::Test {
  protected:
    void SetUp() override {
        QFile dump(QStringLiteral(":/store/release-2.0.sql"));
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        const QByteArray sql = dump.readAll();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_key(db, kPassword, static_cast<int>(std::strlen(kPassword))), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
        c.setConnectionString(Connection::connectionString(path, kPassword));
    }

    // The tables and rows the previous release made, as text.
    std::vector<std::string> collection() {
        std::vector<std::string> out;
        store::Statement schema(c,
                                "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT "
                                "LIKE '同步%' ORDER BY name");
        while (schema.step()) out.emplace_back(schema.text(0));
        for (const char* table : {"用户表", "初始化", "网站收藏", "分组", "链接检查"}) {
            store::Statement rows(c, std::string("SELECT * FROM \"") + table + "\" ORDER BY rowid");
            while (rows.step()) {
                std::string row = table;
                for (int i = 0; i < rows.columnCount(); ++i)
                    row += "|" + std::string(rows.isNull(i) ? "<null>" : rows.column(i).asText());
                out.push_back(row);
            }
        }
        return out;
    }

    static constexpr const char* kPassword = "olderfilepassword";
    TempFolder folder;
    std::string path = folder.path() + "/sites.dat";
    Connection c;
};

TEST_F(OlderFile, GainsItsHistoryOnItsFirstOpeningAndKeepsItsTables) {
    c.openForReading();
    const std::vector<std::string> before = collection();
    EXPECT_EQ(c.columns("同步网站").size(), 0u);  // reading makes nothing
    c.close();

    c.open();
    EXPECT_EQ(collection(), before);
    std::set<std::string> ids;
    history::forEachSite(c, [&ids](const history::SiteHistory& s) { ids.insert(s.id); });
    EXPECT_EQ(ids.size(), 6u);
    // Groups in the order of their rows, 全部 under its own id.
    std::vector<double> places;
    for (const history::ListedGroup& g : history::listedGroups(c)) {
        const std::optional<history::GroupHistory> record = groupRecord(c, g.fz);
        ASSERT_TRUE(record);
        places.push_back(*record->position);
    }
    EXPECT_EQ(places.size(), 4u);
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
    EXPECT_EQ(groupRecord(c, 0)->id, history::kAllGroupsId);

    reopen(c);
    EXPECT_EQ(c.changes().own, 0);
    c.execute("UPDATE 网站收藏 SET 网站 = '新浪网' WHERE 网站 = '新浪'");
    EXPECT_TRUE(siteRecord(c, 1).stamps[0]);
}

}  // namespace
