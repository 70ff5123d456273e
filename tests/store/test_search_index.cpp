#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/Query.h"
#include "store/SearchIndex.h"
#include "store/SearchMarks.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"
#include "store/ViewLoader.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tools/SiteGenerator.h"

using store::Filter;
using store::Value;

namespace {

void runAtOnce(const std::function<void()>& handler) { handler(); }

// Holds each reading of the index on its thread once the table is read,
// until the test lets it go on.
class ReadingGate {
  public:
    void hold() {
        std::unique_lock lock(mutex_);
        ++readings_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void waitForReadings(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return readings_ >= n; });
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int readings() {
        const std::lock_guard lock(mutex_);
        return readings_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int readings_ = 0;
    bool open_ = false;
};

// Generated sites plus records holding texts that mean something to a
// pattern match, in mixed case, and null fields.
class SearchIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c.setConnectionString(f.connectionString());
        c.open();
        tools::fillSites(c, 3000, 5, 7);
        const char* awkward[] = {"100% 纯",    "a_b",      "it's \"q\"", "back\\slash", "[x]*?#",
                                 "MiXeD Case", "É accent", "é accent",   "新闻 News",   "%_\\"};
        int group = 1;
        for (const char* t : awkward) {
            c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, ?, ?)",
                      {Value(t), Value(std::string("x") + t), Value(std::string(t) + " notes"),
                       Value(group)});
            group = group % 5 + 1;
        }
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('only name', NULL, NULL, 1)");
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (NULL, '', 'empty address', 2)");
        // The engine's pattern match sees a text only up to a NUL byte in it.
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) "
            "VALUES (CAST(x'6e756c00416674657221' AS TEXT), 'nul', 'nul', 3)");
        // ... also when the NUL lies past the first sixteen bytes, with
        // capitals before and after it.
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('long nul', 'nul', "
            "CAST(x'4c6f6e672054657874205370616e6e696e6720426c6f636b730048494444454e205461696c' "
            "AS TEXT), 4)");
        for (store::Table* t : {&engine, &indexed}) {
            t->setFiltered(true);
            t->open();
        }
    }

    std::vector<long long> rows(store::Table& t, const Filter& filter) {
        t.setFilter(filter);
        std::vector<long long> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.currentRowid());
        return out;
    }

    // A test that fails early still lets a held reading end.
    void TearDown() override { gate->open(); }

    // The index's readings wait at the gate once the table is read.
    void holdReadings() {
        index.setAfterRead([gate = gate] { gate->hold(); });
    }

    // Commits, an insert and a delete through the indexed table.
    void commitSome() {
        indexed.setFilter(Filter());
        indexed.first();
        indexed.edit();
        indexed.setField("内容", Value("now MIXED case"));
        indexed.post();
        indexed.next();
        indexed.remove();
        indexed.insert();
        indexed.setField("网站", Value("new [x] site"));
        indexed.setField("分组", Value(3));
        indexed.post();
    }

    // Statements run on the table's connection by code other than the table.
    void writeAround() {
        c.execute("UPDATE 网站收藏 SET 网站 = 'Around MIXED news' WHERE rowid IN (3, 4)");
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 分组) VALUES ('inserted [x] around', 'a_b', 3)");
        c.execute("DELETE FROM 网站收藏 WHERE rowid = 8");
        c.execute("UPDATE 网站收藏 SET rowid = 100000 WHERE rowid = 9");
        c.execute("UPDATE 网站收藏 SET 分组 = 3 WHERE rowid = 11");
        {
            store::Transaction rolledBack(c);
            c.execute("UPDATE 网站收藏 SET 内容 = 'rolled back zzzzqqq' WHERE rowid = 10");
            c.execute("DELETE FROM 网站收藏 WHERE rowid = 12");
        }
    }

    // Texts that mean something to a pattern match, or to case, or hit nothing.
    static std::vector<std::string> texts() {
        std::vector<std::string> t = {"a",    "A",    "%",  "_",          "\\",    "'",    "\"",
                                      "[x]",  "#",    "*?", "mixed case", "MIXED", "é",    "É",
                                      "新闻", "news", "纯", "zzzzqqq",    "com",   "http", "notes",
                                      "登录", " ",    "",   "after"};
        // Before and past a NUL beyond the first sixteen bytes of a text.
        t.insert(t.end(), {"spanning blocks", "hidden"});
        return t;
    }

    void expectSameAsEngine(const std::string& when) {
        // Read anew: a table keeps a site inserted into its view where it was inserted.
        for (store::Table* t : {&indexed, &engine}) {
            t->setFilter(Filter());
            t->refresh();
        }
        EXPECT_EQ(rows(indexed, Filter()), rows(engine, Filter())) << when << ": all rows";
        const std::vector<std::string> fields = {"网站", "网址", "内容"};
        for (const std::string& text : texts()) {
            std::vector<Filter> filters;
            for (const auto& field : fields) {
                filters.push_back(Filter::contains(field, text));
                filters.push_back(Filter::allOf(
                    {Filter::equal("分组", Value("3")), Filter::contains(field, text)}));
            }
            filters.push_back(
                Filter::anyOf({Filter::contains("网站", text), Filter::contains("网址", text),
                               Filter::contains("内容", text)}));
            for (const Filter& filter : filters) {
                const auto expected = rows(engine, filter);
                EXPECT_EQ(rows(indexed, filter), expected) << when << ": " << filter.text();
            }
        }
    }

    TempDataFile f;
    store::Connection c;
    store::Table engine{c, "engine", "网站收藏"};
    store::Table indexed{c, "indexed", "网站收藏"};
    store::ViewLoader loader{indexed, {"网站", "网址", "内容"}, "网站", runAtOnce};
    store::SearchIndex& index = loader.index();
    // Shared with the reading thread, which may still hold it while the test ends.
    std::shared_ptr<ReadingGate> gate = std::make_shared<ReadingGate>();
};

}  // namespace

TEST_F(SearchIndexTest, FindsExactlyWhatTheEnginesPatternMatchFinds) {
    index.waitUntilReady();
    expectSameAsEngine("fresh");
    indexed.setSort("网站 DESC");
    engine.setSort("网站 DESC");
    expectSameAsEngine("sorted");
}

// Names whose order ignores the case of Latin letters only, with ties,
// prefixes, nulls, empty texts and the bytes between the two cases.
void addNamesThatTestTheOrder(store::Connection& c) {
    const char* names[] = {"apple",    "Apple", "APPLE", "appl", "apple pie", "_under",
                           "[bracket", "Zebra", "zebra", "",     "é",         "É",
                           "新闻",     "ab",    "a b",   "a\tb", "~"};
    // Prefixes that end at eight and at sixteen bytes, and ones that go on.
    const char* longer[] = {"abcdefgh",          "ABCDEFGHi",        "abcdefg",
                            "abcdefgh ",         "abcdefghijklmnop", "abcdefghIJKLMNOP",
                            "abcdefghijklmnopq", "abcdefghijklmno"};
    for (const auto& list :
         {std::span<const char* const>(names), std::span<const char* const>(longer)})
        for (const char* name : list)
            c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, 'x', 'a news', 1)",
                      {Value(name)});
    c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (NULL, 'x', 'a news', 1)");
}

TEST_F(SearchIndexTest, SortedByTheOrderedFieldAnswersInTheEnginesOrder) {
    // A NUL in a name leaves the order to the engine; this test wants it kept.
    c.execute("DELETE FROM 网站收藏 WHERE 网址 = 'nul'");
    addNamesThatTestTheOrder(c);
    index.waitUntilReady();
    ASSERT_TRUE(index.keepsOrder());
    for (const char* sort : {"网站 ASC", "网站 DESC"}) {
        indexed.setSort(sort);
        engine.setSort(sort);
        expectSameAsEngine(std::string("fresh, ") + sort);
    }
    writeAround();
    commitSome();
    addNamesThatTestTheOrder(c);
    c.execute("UPDATE 网站收藏 SET 网站 = upper(网站) WHERE rowid % 5 = 0");
    // Enough rewrites that the index compacts its buffers, and ties among them.
    for (int i = 0; i < 1500; ++i)
        c.execute("UPDATE 网站收藏 SET 网站 = ? WHERE rowid = ?",
                  {Value("Rewritten " + std::to_string(i % 300) + " news"), Value(i * 2 + 1)});
    expectSameAsEngine("after writes");
    EXPECT_TRUE(index.keepsOrder());
}

// Blobs (and numbers, in a field without text affinity) sort apart from
// texts, and a NUL ends what the index holds of a text; while the field has
// one, the engine puts the view in order.
TEST_F(SearchIndexTest, ValuesThatDoNotSortAsTextsLeaveTheOrderToTheEngine) {
    indexed.setSort("网站 ASC");
    engine.setSort("网站 ASC");
    index.waitUntilReady();
    EXPECT_FALSE(index.keepsOrder()) << "the fixture's name holding a NUL";
    const char* values[] = {"x'41'", "zeroblob(0)", "CAST(x'6100' AS TEXT)"};
    for (const char* value : values) {
        c.execute("DELETE FROM 网站收藏 WHERE 网址 IN ('nul', 'odd')");
        store::Connection other;
        other.setConnectionString(f.connectionString());
        other.open();
        // Read anew after another connection's commit: without the odd value, kept.
        other.execute("UPDATE 网站收藏 SET 网站 = 'read anew' WHERE rowid = 1");
        index.waitUntilReady();
        EXPECT_TRUE(index.keepsOrder()) << value;
        c.execute(std::string("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (") + value +
                  ", 'odd', 'a', 1)");
        expectSameAsEngine(std::string("written: ") + value);
        EXPECT_FALSE(index.keepsOrder()) << value;
        other.execute("UPDATE 网站收藏 SET 网站 = 'read again' WHERE rowid = 1");
        index.waitUntilReady();
        EXPECT_FALSE(index.keepsOrder()) << value;
        expectSameAsEngine(std::string("read with: ") + value);
    }
}

TEST_F(SearchIndexTest, StaysInStepWithCommitsAndDeletes) {
    index.waitUntilReady();
    commitSome();
    // Enough rewrites that the index compacts its buffers.
    for (int i = 0; i < 1500; ++i) {
        indexed.moveTo(i);
        indexed.edit();
        indexed.setField("网址", Value("rewritten " + std::to_string(i) + " MiXeD"));
        indexed.post();
    }
    expectSameAsEngine("after commits");
}

TEST_F(SearchIndexTest, FollowsWritesMadeAroundTheTable) {
    index.waitUntilReady();
    writeAround();
    expectSameAsEngine("after writes around the table");
    // Followed record by record, not read anew.
    EXPECT_TRUE(index.readyOrStartReading());
}

TEST_F(SearchIndexTest, FollowsWritesMadeAroundTheTableWhileBeingRead) {
    holdReadings();
    expectSameAsEngine("while the index is read");
    gate->waitForReadings(1);
    writeAround();
    expectSameAsEngine("writes around the table while the index is read");
    gate->open();
    index.waitUntilReady();
    EXPECT_EQ(gate->readings(), 1);
    expectSameAsEngine("taken over after writes around the table");
}

TEST_F(SearchIndexTest, FirstAskedInsideATransactionTheEngineAnswers) {
    {
        store::Transaction transaction(c);
        EXPECT_FALSE(index.readyOrStartReading());
        c.execute("UPDATE 网站收藏 SET 网站 = 'in the transaction' WHERE rowid = 3");
    }
    index.waitUntilReady();
    writeAround();
    expectSameAsEngine("after a transaction that asked first");
}

TEST_F(SearchIndexTest, NoticesChangesMadeByAnotherConnection) {
    index.waitUntilReady();
    const Filter elsewhere = Filter::contains("网站", "from elsewhere");
    EXPECT_EQ(rows(indexed, elsewhere).size(), 0u);
    store::Connection other;
    other.setConnectionString(f.connectionString());
    other.open();
    other.execute("UPDATE 网站收藏 SET 网站 = 'From Elsewhere' WHERE rowid IN (5, 6)");
    indexed.refresh();
    EXPECT_FALSE(index.readyOrStartReading());
    EXPECT_EQ(rows(indexed, elsewhere), (std::vector<long long>{5, 6}));
    index.waitUntilReady();
    indexed.refresh();
    EXPECT_EQ(rows(indexed, elsewhere), (std::vector<long long>{5, 6}));
}

TEST_F(SearchIndexTest, AnswersAsTheEngineWhileBeingReadAndAfterCommitsMeanwhile) {
    holdReadings();
    expectSameAsEngine("while the index is read");
    gate->waitForReadings(1);
    EXPECT_FALSE(index.readyOrStartReading());
    // The reading has seen none of these.
    commitSome();
    expectSameAsEngine("commits while the index is read");
    gate->open();
    index.waitUntilReady();
    EXPECT_EQ(gate->readings(), 1);
    expectSameAsEngine("taken over after commits meanwhile");
}

TEST_F(SearchIndexTest, ReadsAgainWhenAnotherConnectionCommitsMeanwhile) {
    holdReadings();
    expectSameAsEngine("while the index is read");
    gate->waitForReadings(1);
    store::Connection other;
    other.setConnectionString(f.connectionString());
    other.open();
    other.execute("UPDATE 网站收藏 SET 网址 = 'MIXED ' || 网址 WHERE rowid % 7 = 0");
    other.execute("DELETE FROM 网站收藏 WHERE rowid % 11 = 0");
    commitSome();
    expectSameAsEngine("another connection's commits while the index is read");
    gate->open();
    index.waitUntilReady();
    EXPECT_EQ(gate->readings(), 2);
    expectSameAsEngine("read again after another connection's commits");
}

TEST_F(SearchIndexTest, MarksTheSameSitesAsTheEngine) {
    index.waitUntilReady();
    store::Query query;
    query.setConnection(c);
    const auto marked = [&](const std::string& group, const std::string& text,
                            store::SearchIndex* by) {
        store::markMatches(query, Value(group), text, by);
        return query.rowids("SELECT rowid FROM 网站收藏 WHERE 筛选 = 1 ORDER BY rowid");
    };
    for (const std::string& text : texts())
        for (const char* group : {"1", "3"}) {
            const auto expected = marked(group, text, nullptr);
            EXPECT_EQ(marked(group, text, &index), expected) << group << " " << text;
        }
}

// A search whose marking fails part way leaves the marks of the last one.
TEST_F(SearchIndexTest, MarkingIsAllOrNothing) {
    index.waitUntilReady();
    store::Query query;
    query.setConnection(c);
    const auto marks = [&] {
        return query.rowids("SELECT rowid FROM 网站收藏 WHERE 筛选 = 1 ORDER BY rowid");
    };
    for (store::SearchIndex* by : {static_cast<store::SearchIndex*>(nullptr), &index}) {
        store::markMatches(query, Value("1"), "a", by);
        const auto before = marks();
        ASSERT_FALSE(before.empty());
        // The last site the next search marks refuses its mark.
        store::markMatches(query, Value("3"), "/", nullptr);
        const auto next = marks();
        ASSERT_FALSE(next.empty());
        store::markMatches(query, Value("1"), "a", by);
        c.execute(
            "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF 筛选 ON 网站收藏 WHEN NEW.筛选 = 1 "
            "AND OLD.rowid = " +
            std::to_string(next.back()) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        EXPECT_THROW(store::markMatches(query, Value("3"), "/", by), store::StoreError);
        c.execute("DROP TRIGGER refuse");
        EXPECT_EQ(marks(), before) << (by ? "index" : "engine");
    }
}

TEST_F(SearchIndexTest, FiltersItCannotAnswerGoToTheEngine) {
    const Filter mixed =
        Filter::anyOf({Filter::equal("分组", Value(2)), Filter::contains("网站", "a")});
    EXPECT_FALSE(index.covers(mixed));
    EXPECT_EQ(rows(indexed, mixed), rows(engine, mixed));
    EXPECT_FALSE(index.covers(Filter::contains("分组", "1")));
    EXPECT_FALSE(index.covers(Filter::contains("网站", std::string("a\0b", 3))));
}

TEST(SearchIndexTrace, AReadingThatFailsIsLoggedAndTheEngineAnswers) {
    TempDataFile f;
    store::Connection c;
    c.setConnectionString(f.connectionString());
    c.open();
    c.execute("INSERT INTO 网站收藏 (网站, 内容) VALUES ('a', 'private notes')");
    store::Table sites(c, "ADOTable_sites", "网站收藏");
    sites.setFiltered(true);
    sites.open();
    store::ViewLoader loader(sites, {"网站"}, {}, runAtOnce);
    store::SearchIndex& broken = loader.index();
    // The reading opens the file with what the connection names now: a
    // password that does not open it.
    const std::string wrongPassword = "not the password";
    c.setConnectionString(store::Connection::connectionString(f.dataPath(), wrongPassword));

    const LogRecorder log(QStringLiteral("sites.store"));
    EXPECT_THROW(broken.waitUntilReady(), store::StoreError);
    const QStringList warnings = log.warnings();
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("网站收藏"))) << warnings[0].toStdString();
    for (const std::string& password : {f.settings().databasePassword, wrongPassword})
        EXPECT_FALSE(warnings[0].contains(QString::fromStdString(password)));
    EXPECT_FALSE(warnings[0].contains(QStringLiteral("private notes")));

    sites.setFilter(Filter::contains("网站", "a"));
    EXPECT_EQ(sites.recordCount(), 1);
    EXPECT_EQ(log.warnings().size(), 1);
}
