/*
 * Drives a table view over sites kept in a temporary database through moving, editing, inserting,
 * deleting, filtering and sorting, then checks the sort text, value cache and filter text on their
 * own. The fixture opens the view filtered on group 1, so a table test starts in browse state on
 * "c" with five of seven sites showing. What the view shows is read through the table; what was
 * really stored is read by SQL on the same connection, which tells a committed edit from a pending
 * one. Positions come in two kinds: recNo counts from 1, moveTo and shownValue from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/SortOrder.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"
#include "store/ValueCache.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

using store::Filter;
using store::Table;
using store::TableState;
using store::Value;

namespace {

// Five sites in group 1 stored in the order c, a, e, b, d, and two in group 2.
class TableTest : public ::testing::Test {
  protected:
    // The connection must be open before the inserts. The filter is set while the table is still
    // closed, so the first reading of the view already leaves out group 2.
    void SetUp() override {
        c.setConnectionString(f.connectionString());
        c.open();
        // Stored order differs from both alphabetical directions, so a test can tell an unsorted
        // view from a sorted one.
        for (const char* n : {"c", "a", "e", "b", "d"})
            c.execute("INSERT INTO 网站收藏 (网站, 网址, 分组) VALUES (?, ?, 1)",
                      {Value(n), Value(std::string("www.") + n + ".com")});
        // These two make the filter visible: count() gives 7 where the view gives 5. They have no
        // address.
        for (const char* n : {"x", "y"})
            c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES (?, 2)", {Value(n)});
        sites.setFiltered(true);
        sites.setFilter(Filter::equal("分组", Value(1)));
        sites.open();
    }

    // Reads every row by position without moving the current record, so it can be called in the
    // middle of a test.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < sites.recordCount(); ++i)
            out.push_back(sites.shownValue(i, "网站").asText());
        return out;
    }
    // Asks the database and not the view, so a value still pending in an edit does not show here.
    // Names must be unique for the answer to be clear.
    std::string stored(const std::string& name) {
        return c.scalar("SELECT 网址 FROM 网站收藏 WHERE 网站 = ?", {Value(name)}).asText();
    }
    // Counts all stored sites, whatever filter the view has.
    long long count() { return c.scalar("SELECT count(*) FROM 网站收藏").asInt(); }

    // The order of these three matters: the table is built on the connection, and members are
    // destroyed in reverse, so the table goes first, then the connection, then its file.
    TempDataFile f;
    store::Connection c;
    Table sites{c, "ADOTable_sites", "网站收藏"};
};

}  // namespace

TEST_F(TableTest, OpensOnTheFirstRecordOfTheFilteredView) {
    EXPECT_EQ(sites.recordCount(), 5);
    EXPECT_EQ(sites.recNo(), 1);
    EXPECT_EQ(sites.text("网站"), "c");
    EXPECT_FALSE(sites.eof());
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "e", "b", "d"}));
}

TEST_F(TableTest, MovesAndTheEndOfViewFlag) {
    sites.next();
    EXPECT_EQ(sites.text("网站"), "a");
    sites.last();
    EXPECT_EQ(sites.recNo(), 5);
    // Standing on the last record does not set the flag; it takes a move that tries to go past it.
    EXPECT_FALSE(sites.eof());
    sites.next();
    EXPECT_TRUE(sites.eof());
    EXPECT_EQ(sites.recNo(), 5);
    sites.moveBy(2);  // a forward move does nothing while the flag is set
    EXPECT_EQ(sites.recNo(), 5);
    // Going back from the set flag leads to record 4, not 5: the flag is no extra position behind
    // the last record.
    sites.prior();
    EXPECT_FALSE(sites.eof());
    EXPECT_EQ(sites.text("网站"), "b");
    sites.first();
    EXPECT_EQ(sites.recNo(), 1);
    sites.prior();
    EXPECT_EQ(sites.recNo(), 1);
    EXPECT_TRUE(sites.bof());
}

TEST_F(TableTest, MoveByStopsAtBothEnds) {
    struct Case {
        int from, by, expected;
        bool eof;
    };
    // A move that lands exactly on the last record (1 + 4 = 5) leaves the flag clear; one that
    // would pass it (1 + 9 = 10) stops at 5 and sets it.
    const Case cases[] = {{1, 0, 1, false},  {1, 2, 3, false},  {1, 4, 5, false}, {1, 9, 5, true},
                          {4, -2, 2, false}, {4, -9, 1, false}, {5, -1, 4, false}};
    for (const Case& k : cases) {
        // Going to the first record clears a flag left by the case before, which would otherwise
        // block the forward moves. From there, from - 1 steps reach record number from.
        sites.first();
        sites.moveBy(k.from - 1);
        sites.moveBy(k.by);
        EXPECT_EQ(sites.recNo(), k.expected) << k.from << " by " << k.by;
        EXPECT_EQ(sites.eof(), k.eof) << k.from << " by " << k.by;
    }
}

TEST_F(TableTest, EmptyView) {
    sites.setFilter(Filter::equal("分组", Value(9)));
    EXPECT_EQ(sites.recordCount(), 0);
    // With no current record the number is -1, and the end flag stays set even after first().
    EXPECT_EQ(sites.recNo(), -1);
    EXPECT_TRUE(sites.eof());
    sites.first();
    EXPECT_TRUE(sites.eof());
    sites.moveBy(3);
    EXPECT_EQ(sites.recNo(), -1);
    const std::string e = errorOf([&] { sites.remove(); });
    // Finding the prefix at position 0 means that the message starts with the table's name.
    EXPECT_EQ(e.rfind("ADOTable_sites: ", 0), 0u) << e;
    // Edit on an empty view starts an insert.
    sites.edit();
    EXPECT_EQ(sites.state(), TableState::Insert);
    sites.setField("分组", Value(9));
    sites.post();
    EXPECT_EQ(sites.recordCount(), 1);
    EXPECT_EQ(sites.text("网站"), "网站");  // the name a new site starts with
}

// Each move runs twice on "a": once with a changed field, which must reach the database, and once
// with an edit that set nothing, which must simply end.
TEST_F(TableTest, EveryMoveCommitsAModifiedEditAndCancelsAnUnmodifiedOne) {
    struct Move {
        const char* name;
        std::function<void(Table&)> run;
    };
    const std::vector<Move> moves = {
        {"First", [](Table& t) { t.first(); }},
        {"Next", [](Table& t) { t.next(); }},
        {"Prior", [](Table& t) { t.prior(); }},
        {"Last", [](Table& t) { t.last(); }},
        {"MoveBy(0)", [](Table& t) { t.moveBy(0); }},
        {"Insert", [](Table& t) { t.insert(); }},
        {"Locate", [](Table& t) { t.locate("网站", Value("d")); }},
        {"new filter", [](Table& t) { t.setFilter(Filter::equal("分组", Value(2))); }},
    };
    for (const Move& m : moves) {
        sites.setFilter(Filter::equal("分组", Value(1)));
        sites.cancel();
        sites.moveTo(1);  // "a"
        sites.edit();
        sites.setField("网址", Value(std::string("changed by ") + m.name));
        m.run(sites);
        EXPECT_EQ(stored("a"), std::string("changed by ") + m.name) << m.name;
        // The Insert move commits the edit and then begins an insert of its own. Dropping it keeps
        // the next move from posting it and the final count at 7.
        if (sites.state() == TableState::Insert) sites.cancel();

        // The last move leaves the view on group 2, where position 1 is "y". For the others this
        // filter is already in force and changes nothing.
        sites.setFilter(Filter::equal("分组", Value(1)));
        sites.moveTo(1);
        sites.edit();
        EXPECT_EQ(sites.state(), TableState::Edit);
        m.run(sites);
        // Not compared with Browse, since Insert rightly ends in the insert state.
        EXPECT_NE(sites.state(), TableState::Edit) << m.name;
        if (sites.state() == TableState::Insert) sites.cancel();
    }
    EXPECT_EQ(count(), 7);  // no move inserted anything
}

TEST_F(TableTest, CloseDropsAPendingEdit) {
    sites.edit();
    sites.setField("网址", Value("lost"));
    sites.close();
    // Unlike a move, closing does not commit the typed value.
    EXPECT_EQ(stored("c"), "www.c.com");
    EXPECT_FALSE(sites.active());
}

TEST_F(TableTest, InsertPlacesTheNewRecordAtTheCurrentPosition) {
    sites.moveTo(2);  // "e"
    sites.insert();
    EXPECT_EQ(sites.state(), TableState::Insert);
    // A pending insert has no number yet and is not counted until it is posted.
    EXPECT_EQ(sites.recNo(), -1);
    EXPECT_EQ(sites.recordCount(), 5);
    sites.setField("网站", Value("new"));
    sites.setField("分组", Value(1));
    sites.post();
    // The record takes the place where the insert began and pushes "e" to 4. It was stored after
    // all others, so this place does not come from the stored order.
    EXPECT_EQ(sites.recNo(), 3);
    EXPECT_EQ(sites.recordCount(), 6);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "new", "e", "b", "d"}));
    // An append ignores the current position: with six records in the view, the new one becomes
    // number 7.
    sites.append();
    sites.setField("网站", Value("end"));
    sites.post();
    EXPECT_EQ(sites.recNo(), 7);
}

TEST_F(TableTest, PostInBrowseStateIsAnErrorNamingTheTable) {
    EXPECT_EQ(errorOf([&] { sites.post(); }).rfind("ADOTable_sites: ", 0), 0u);
    EXPECT_EQ(errorOf([&] { sites.setField("网站", Value("x")); }).rfind("ADOTable_sites: ", 0),
              0u);
    EXPECT_NE(errorOf([&] { sites.field("没有"); }).find("没有"), std::string::npos);
}

// Post sends UpdateRecord before it writes, so a listener can still set fields. The edit itself
// sets nothing here, so the stored value can come only from the listener.
TEST_F(TableTest, PostCollectsWhatBoundControlsHold) {
    const int id = sites.addListener([&](const store::TableChange& c) {
        if (c.event == store::TableEvent::UpdateRecord)
            sites.setField("网址", Value("from control"));
    });
    sites.edit();
    sites.post();
    sites.removeListener(id);
    EXPECT_EQ(stored("c"), "from control");
}

// The hook sees the table already back in browse state. It runs once for the posted edit and once
// for the posted insert.
TEST_F(TableTest, AfterPostHookRunsAfterEveryCommit) {
    int runs = 0;
    sites.setAfterPost([&] {
        ++runs;
        EXPECT_EQ(sites.state(), TableState::Browse);
    });
    sites.edit();
    sites.setField("网址", Value("1"));
    sites.post();
    sites.insert();
    sites.setField("网站", Value("n"));
    sites.post();
    EXPECT_EQ(runs, 2);
}

TEST_F(TableTest, Delete) {
    sites.moveTo(1);  // "a"
    sites.remove();
    // The record after the removed one moves into its place and becomes current.
    EXPECT_EQ(sites.text("网站"), "e");
    EXPECT_EQ(count(), 6);
    sites.last();
    sites.remove();  // the last one: the new last becomes current
    EXPECT_EQ(sites.text("网站"), "b");
    EXPECT_EQ(sites.recNo(), 3);
    sites.insert();
    sites.setField("网站", Value("pending"));
    sites.remove();  // drops the pending insert only
    EXPECT_EQ(sites.state(), TableState::Browse);
    // Seven sites less the two really deleted; the dropped insert never reached the database.
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(sites.recordCount(), 3);
}

TEST_F(TableTest, CancelRestoresTheStoredValues) {
    sites.edit();
    sites.setField("网址", Value("typed"));
    sites.cancel();
    EXPECT_EQ(sites.text("网址"), "www.c.com");
    EXPECT_EQ(sites.state(), TableState::Browse);
}

// Filters are compared by their text. An equal one returns before the edit or the position is
// touched; a different one ends the edit and starts at the first record.
TEST_F(TableTest, SameFilterTextDoesNothingNewOneGoesToFirst) {
    sites.moveTo(3);
    sites.edit();
    sites.setFilter(Filter::equal("分组", Value(1)));
    EXPECT_EQ(sites.recNo(), 4);
    EXPECT_EQ(sites.state(), TableState::Edit);  // untouched
    sites.setFilter(Filter::equal("分组", Value(2)));
    EXPECT_EQ(sites.recNo(), 1);
    EXPECT_EQ(sites.text("网站"), "x");
    EXPECT_EQ(sites.filterText(), "分组='2'");
    // An empty filter shows every site, even with filtering switched on.
    sites.setFilter(Filter());
    EXPECT_EQ(sites.recordCount(), 7);
}

// Sorting differs from a move: the typed value is thrown away, not committed. The current record
// is followed to its new place, here "a" from 2 to 5.
TEST_F(TableTest, SortKeepsTheCurrentRecordAndDropsTypedValues) {
    sites.moveTo(1);  // "a"
    sites.edit();
    sites.setField("网址", Value("typed"));
    sites.setSort("网站 DESC");
    EXPECT_EQ(names(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    EXPECT_EQ(sites.text("网站"), "a");
    EXPECT_EQ(sites.recNo(), 5);
    EXPECT_EQ(sites.text("网址"), "www.a.com");
    sites.setSort("");
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "e", "b", "d"}));
    EXPECT_NE(errorOf([&] { sites.setSort("nofield ASC"); }).find("nofield"), std::string::npos);
    // The refused sort leaves the one before it in force.
    EXPECT_EQ(sites.sort(), "");
}

TEST_F(TableTest, DefaultSortTextAndReopen) {
    // Takes effect at once and is remembered for later openings. The setting's text parts fields
    // with ";", the sort's own text with ",".
    sites.setDefaultSort("分组 ASC;网站 DESC");
    EXPECT_EQ(sites.sort(), "分组 ASC,网站 DESC");
    EXPECT_EQ(sites.defaultSort(), "分组 ASC;网站 DESC");
    sites.setSort("网站 ASC");  // set directly: not remembered
    sites.moveTo(2);
    sites.close();
    sites.open();
    EXPECT_EQ(sites.sort(), "分组 ASC,网站 DESC");
    EXPECT_EQ(sites.filterText(), "分组='1'");
    EXPECT_EQ(sites.recNo(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    // Reading the default sort remembers nothing; remembering is asked for.
    sites.setSort("网站 ASC");
    // This gives the sort in force in the setting's spelling, not the remembered one, which the
    // next opening still uses.
    EXPECT_EQ(sites.defaultSort(), "网站 ASC");
    sites.close();
    sites.open();
    EXPECT_EQ(sites.sort(), "分组 ASC,网站 DESC");
    sites.setSort("网站 ASC");
    sites.rememberSort();
    sites.close();
    sites.open();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(TableTest, SortSetWhileClosedIsTheOneTheNextOpeningStartsWith) {
    sites.close();
    sites.setSort("网站 DESC");
    sites.open();
    EXPECT_EQ(sites.sort(), "网站 DESC");
    EXPECT_EQ(names(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    // For that opening only; the next one starts with the remembered sort.
    sites.close();
    sites.open();
    EXPECT_EQ(sites.sort(), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "e", "b", "d"}));

    sites.close();
    // A closed table takes the text unchecked; the unknown field is found on opening.
    sites.setSort("nofield DESC");
    EXPECT_NE(errorOf([&] { sites.open(); }).find("nofield"), std::string::npos);
    EXPECT_FALSE(sites.active());
    // The failed opening has used up the bad sort, so a second try succeeds in stored order.
    sites.open();
    EXPECT_EQ(sites.sort(), "");
}

TEST_F(TableTest, DefaultSortInForceReadsNothingAgain) {
    sites.setDefaultSort("网站 DESC");
    int readings = 0;
    // Counts resets as a measure of how often the view is read again.
    sites.addListener([&](const store::TableChange& change) {
        if (change.event == store::TableEvent::AboutToReset) ++readings;
    });
    sites.setDefaultSort("网站 DESC");
    EXPECT_EQ(readings, 0);
    sites.setSort("网站 ASC");
    sites.setDefaultSort("网站 DESC");
    // One reading for the change to ascending and one for the return to the default.
    EXPECT_EQ(readings, 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
    // Clearing the sort does not clear the remembered one, which comes back on reopening.
    sites.setSort("");
    sites.close();
    sites.open();
    EXPECT_EQ(sites.sort(), "网站 DESC");
}

// The rowid closes every order so that equal values have a fixed order, and it takes the direction
// of the last field: "网站 DESC, ,网址" skips the empty piece and ends in ASC. Direction words may be
// in either case.
TEST(SortOrder, TextsAndTheOrderTheyGive) {
    const std::vector<std::string> columns = {"网站", "网址", "分组"};
    const struct {
        const char* text;
        const char* orderBy;  // null: refused
    } cases[] = {
        {"", "rowid ASC"},
        {"  ", "rowid ASC"},
        {"网站", "\"网站\" COLLATE NOCASE ASC, rowid ASC"},
        {"网站 DESC", "\"网站\" COLLATE NOCASE DESC, rowid DESC"},
        {" 网站   desc ", "\"网站\" COLLATE NOCASE DESC, rowid DESC"},
        {"分组 ASC,网站 DESC", "\"分组\" COLLATE NOCASE ASC, \"网站\" COLLATE NOCASE DESC, rowid DESC"},
        {"网站 DESC, ,网址", "\"网站\" COLLATE NOCASE DESC, \"网址\" COLLATE NOCASE ASC, rowid ASC"},
        {"nofield ASC", nullptr},
        {"网站 DOWN", nullptr},
        {"网站;网址", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.orderBy) {
            EXPECT_EQ(store::SortOrder::parse(c.text, columns).orderBy(), c.orderBy);
        } else {
            EXPECT_THROW(store::SortOrder::parse(c.text, columns), store::StoreError);
        }
    }
    // The ";" form is refused by parse, as the last case shows, so a setting must be converted
    // first.
    EXPECT_EQ(store::SortOrder::toSettingText("分组 ASC,网站 DESC"), "分组 ASC;网站 DESC");
    EXPECT_EQ(store::SortOrder::fromSettingText("分组 ASC;网站 DESC"), "分组 ASC,网站 DESC");
}

TEST_F(TableTest, SortIgnoresCaseOfLatinLetters) {
    // Changed behind the table's back; the sort then reads the view again and finds it. By plain
    // byte order "B" would come before "a".
    c.execute("UPDATE 网站收藏 SET 网站 = 'B' WHERE 网站 = 'b'");
    sites.setSort("网站 ASC");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "B", "c", "d", "e"}));
}

TEST_F(TableTest, MissingTableOrFieldIsAnErrorNamingTheObject) {
    Table missing(c, "ADOTable_x", "没有这个表");
    EXPECT_NE(errorOf([&] { missing.open(); }).find("ADOTable_x: "), std::string::npos);
    EXPECT_EQ(errorOf([&] {
                  sites.setFilter(Filter::equal("不存在", Value(1)));
              }).rfind("ADOTable_sites: ", 0),
              0u);
    EXPECT_EQ(sites.filterText(), "分组='1'");  // a failed filter leaves the one in force
    EXPECT_EQ(sites.recordCount(), 5);
}

TEST_F(TableTest, ContainsMatchesLiterallyAndIgnoresAsciiCase) {
    // These hold characters with a meaning in LIKE patterns, SQL strings or other pattern
    // languages; each must match only itself.
    const char* awkward[] = {"100%", "a_b", "it's", "back\\slash", "[x]", "#1", "*?"};
    for (const char* n : awkward)
        c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES (?, 3)", {Value(n)});
    c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES ('plain ABC', 3)");
    sites.setFilter(Filter::equal("分组", Value(3)));
    for (const char* n : awkward) {
        sites.setFilter(
            Filter::allOf({Filter::equal("分组", Value(3)), Filter::contains("网站", n)}));
        EXPECT_EQ(sites.recordCount(), 1) << n;
        EXPECT_EQ(sites.text("网站"), n);
    }
    sites.setFilter(Filter::contains("网站", "abc"));
    EXPECT_EQ(sites.recordCount(), 1);
    // Without the group condition this searches all 15 sites. As a wildcard "%" would match every
    // one; taken literally it finds "100%".
    sites.setFilter(Filter::contains("网站", "%"));
    EXPECT_EQ(sites.recordCount(), 1);
}

// A view may name a field by its position among the table's columns: it
// shows what the name shows, a pending record included, and a position past
// the columns is an error rather than a read past them.
TEST_F(TableTest, FieldsByPositionShowWhatTheirNamesShow) {
    sites.edit();
    sites.setField("网址", Value("typed"));
    const std::vector<std::string>& columns = sites.columns();
    for (int row = 0; row < sites.recordCount(); ++row)
        for (int column = 0; column < static_cast<int>(columns.size()); ++column)
            EXPECT_EQ(sites.shownValue(row, column), sites.shownValue(row, columns[column]))
                << row << " " << columns[column];
    EXPECT_EQ(sites.shownValue(0, "网址").asText(), "typed");
    for (const int column : {-1, static_cast<int>(columns.size())})
        EXPECT_THROW(sites.shownValue(0, column), store::StoreError) << column;
}

TEST_F(TableTest, ValuesOfOtherRowsAreReadLazilyAcrossChunks) {
    // One transaction around the inserts spares a commit for each of the 1000 rows.
    store::Transaction t(c);
    for (int i = 0; i < 1000; ++i)
        c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES (?, 4)",
                  {Value("n" + std::to_string(i))});
    t.commit();
    sites.setFilter(Filter::equal("分组", Value(4)));
    // The jumps from last to first and into the middle ask for rows out of order, so reading ahead
    // in sequence would not be enough.
    for (int i : {999, 0, 500, 129, 128, 127, 640})
        EXPECT_EQ(sites.shownValue(i, "网站").asText(), "n" + std::to_string(i));
}

TEST(ValueCache, ReadsEveryColumnAskedForInChunksOfTheView) {
    TempDataFile f;
    store::Connection c;
    c.setConnectionString(f.connectionString());
    c.open();
    store::Transaction t(c);
    for (int i = 0; i < 300; ++i)
        c.execute("INSERT INTO 网站收藏 (网站, 网址) VALUES (?, ?)",
                  {Value("n" + std::to_string(i)), Value("a" + std::to_string(i))});
    t.commit();
    const std::vector<std::string> columns = c.columns("网站收藏");
    // Gives a column's index; a name not found would give the number of columns, which is past the
    // end.
    const auto column = [&](const char* name) {
        return static_cast<int>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    const int name = column("网站");
    const int address = column("网址");
    // The view in reverse stored order: position i shows site 299 - i.
    std::vector<std::int64_t> view;
    // The rows get rowids 1 to 300 and rowid r holds "n" and r - 1. Position 150 is thus rowid
    // 150, site "n149", which is 299 - 150.
    for (long long rowid = 300; rowid >= 1; --rowid) view.push_back(rowid);
    store::ValueCache cache(c, "\"网站收藏\"", columns);
    for (const int i : {0, 299, 150, 1, 298, 127, 128, 160}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cache.value(view, i, name).asText(), "n" + std::to_string(299 - i));
        EXPECT_EQ(cache.value(view, i, address).asText(), "a" + std::to_string(299 - i));
    }
    // Positions outside the view give null and do not throw.
    EXPECT_TRUE(cache.value(view, -1, name).isNull());
    EXPECT_TRUE(cache.value(view, 300, name).isNull());

    // A view shorter than a chunk, and a record stored no more.
    c.execute("DELETE FROM 网站收藏 WHERE rowid = 7");
    c.execute("UPDATE 网站收藏 SET 网站 = 'changed' WHERE rowid = 5");
    // Both the stored rows and the view change here, so what was read earlier must be dropped
    // before the next value is asked for.
    cache.clear();
    // The deleted rowid 7 stands between two stored ones: it must read as null without shifting
    // its neighbour, so position 2 still gives rowid 6 with "a5".
    const std::vector<std::int64_t> few = {5, 7, 6};
    EXPECT_EQ(cache.value(few, 0, name).asText(), "changed");
    EXPECT_TRUE(cache.value(few, 1, name).isNull());
    EXPECT_EQ(cache.value(few, 2, address).asText(), "a5");
}

TEST(FilterText, CanonicalTextsAndEquality) {
    // Numbers are written in quotes like text, which is why 3 and "3" make equal filters further
    // down.
    EXPECT_EQ(Filter::equal("分组", Value(3)).text(), "分组='3'");
    EXPECT_EQ(Filter::isTrue("筛选").text(), "筛选=true");
    EXPECT_EQ(Filter::notEqual("分组", Value("全部")).text(), "分组<>'全部'");
    // A quote inside the text is doubled, so it cannot end the quoted part. That also keeps "a' OR
    // '1" apart from "a" in the last check.
    EXPECT_EQ(Filter::contains("网站", "it's").text(), "网站 LIKE '%it''s%'");
    // The OR group gets parentheses inside the AND; without them AND would bind first and the
    // group condition would not cover the address.
    EXPECT_EQ(Filter::allOf(
                  {Filter::equal("分组", Value(1)),
                   Filter::anyOf({Filter::contains("网站", "a"), Filter::contains("网址", "a")})})
                  .text(),
              "分组='1' AND (网站 LIKE '%a%' OR 网址 LIKE '%a%')");
    EXPECT_TRUE(Filter::allOf({}).empty());
    EXPECT_EQ(Filter::equal("分组", Value("3")), Filter::equal("分组", Value(3)));
    EXPECT_NE(Filter::contains("网站", "a' OR '1"), Filter::contains("网站", "a"));
}
