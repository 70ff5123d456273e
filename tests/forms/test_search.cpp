#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/SiteInWindow.h"
#include "health/Duplicates.h"
#include "store/Connection.h"
#include "store/SearchIndex.h"
#include "store/Statement.h"
#include "store/ViewLoader.h"
#include "store/ViewOptions.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/FillDataFile.h"
#include "tests/support/Gate.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/Typing.h"
#include "tools/SiteGenerator.h"

using store::Value;
using Names = std::vector<std::string>;

namespace {

class Search : public ::testing::Test, public SitesWindowFixture {
  protected:
    // Sorting by name fixes the order of the rows, so the tests can compare gridNames() with a
    // complete list instead of a set.
    void SetUp() override {
        openWindow();
        w().show();
        w().ADOTable_sites.setSort("网站 ASC");
    }
    // Chooses the search field, types the search text over the old one as the
    // user does and presses Enter.
    void searchFor(const QString& field, const QString& text) {
        chooseEntry(w().DBComboBox_sszd, field);
        retype(w().DBEdit_ssnr, text);
        QTest::keyClick(w().DBEdit_ssnr, Qt::Key_Return);
    }
    // Counts in the table rather than in the grid, so a mark wrongly set on a site outside the
    // chosen group is counted too.
    long long marked() {
        return w()
            .ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 筛选 = 1")
            .asInt();
    }
};

}  // namespace

TEST_F(Search, SearchTextIsAlwaysLiteral) {
    // Each text holds something a query could take as syntax: the wildcards % and _ of LIKE, the
    // patterns *, ? and [x] of GLOB, and quotes and a backslash, which might end or escape a
    // literal.
    const char* awkward[] = {"it's", "50%", "a_b", "*", "?", "[x]", "#", "back\\slash", "\"q\""};
    for (const char* t : awkward) {
        // For each text one site in group 1 carries it in name, address and notes, and one in
        // group 2 carries it in the name alone. A search inside 新闻 must therefore find one site
        // whatever the field, and a search across all groups two.
        addSite(std::string("site ") + t, std::string("addr ") + t, std::string("notes ") + t, 1);
        addSite(std::string("other ") + t, "", "", 2);
    }
    addSite("plain", "plain", "plain", 1);  // what a widened search would find as well
    for (const char* t : awkward) {
        const QString text = QString::fromUtf8(t);
        chooseGroup(QStringLiteral("新闻"));
        for (const char* field : {"网站", "网址", "内容", "综合"}) {
            searchFor(QString::fromUtf8(field), text);
            EXPECT_EQ(gridNames(), Names{std::string("site ") + t}) << field << " " << t;
        }
        // Across all groups the group 2 site joins in, and "other" sorts before "site". The
        // combined search below reaches that site through its name, as its address and notes are
        // empty.
        chooseGroup(QStringLiteral("全部"));
        searchFor(QStringLiteral("网站"), text);
        EXPECT_EQ(gridNames(), (Names{std::string("other ") + t, std::string("site ") + t})) << t;
        searchFor(QStringLiteral("综合"), text);
        EXPECT_EQ(gridNames().size(), 2u) << t << " " << ::testing::PrintToString(gridNames());
    }
}

TEST_F(Search, FieldsGroupsAndCase) {
    chooseGroup(QStringLiteral("新闻"));
    // Capitals are typed here and for BAIDU below, while the site found there is stored as baidu,
    // so the match must not depend on case.
    searchFor(QStringLiteral("网址"), QStringLiteral("WWW"));
    EXPECT_EQ(gridNames(), (Names{"163", "cnblogs", "sina"}));
    searchFor(QStringLiteral("内容"), QStringLiteral("新闻"));
    EXPECT_EQ(gridNames(), (Names{"sina"}));
    chooseGroup(QStringLiteral("全部"));
    // Taken as a wildcard, % would match the notes of sina as well, which the search before found;
    // as a plain character it leaves github.
    searchFor(QStringLiteral("内容"), QStringLiteral("%"));
    EXPECT_EQ(gridNames(), (Names{"github"}));
    searchFor(QStringLiteral("综合"), QStringLiteral("BAIDU"));
    EXPECT_EQ(gridNames(), (Names{"baidu"}));
    EXPECT_EQ(marked(), 0);  // across all groups no mark is written
}

TEST_F(Search, AddingIsBlockedAfterASearchUntilTheGroupIsAppliedAgain) {
    chooseGroup(QStringLiteral("工具"));
    searchFor(QStringLiteral("网站"), QStringLiteral("b"));
    EXPECT_FALSE(w().yunxuzengjia);
    // The flag alone would not prove much, so the add button is pressed as well, and the stored
    // count must stay at 5.
    QTest::mouseClick(w().Button_zj, Qt::LeftButton);
    EXPECT_EQ(w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏").asInt(), 5);
    // A click in the empty search box applies the group again.
    retype(w().DBEdit_ssnr, "");
    QTest::mouseClick(w().DBEdit_ssnr, Qt::LeftButton);
    EXPECT_TRUE(w().yunxuzengjia);
    // The search for b finds these same two sites, since both names contain the letter. The flag
    // checked above is what tells the applied group from the search result.
    EXPECT_EQ(gridNames(), (Names{"baidu", "github"}));
}

TEST_F(Search, CombinedSearchMarksAndFollowsCommits) {
    // Each added site matches in a different way: news2 by name and notes, third by address alone,
    // and the last one by name but in group 2, outside the chosen group.
    addSite("news2", "n2.com", "more news", 1);
    addSite("third", "news.com", "", 1);
    addSite("elsewhere news", "x", "", 2);
    chooseGroup(QStringLiteral("新闻"));
    searchFor(QStringLiteral("综合"), QStringLiteral("NEWS"));
    // Within one group the combined search marks the matching rows and filters on the mark, so the
    // filter does not contain the search text. This is why a commit has to bring the marks up to
    // date, as the second half of the test checks.
    EXPECT_EQ(w().ADOTable_sites.filterText(), "筛选=true");
    EXPECT_EQ(gridNames(), (Names{"news2", "sina", "third"}));
    EXPECT_EQ(marked(), 3);  // group 2's match is not marked

    // A site edited so that it no longer matches leaves the view, and the
    // same position stays current.
    w().ADOTable_sites.moveTo(1);
    w().DBMemo_nr->setPlainText("no longer");
    w().DBMemo_sites->setPlainText("sina.com");
    QTest::mouseClick(w().Button_bc, Qt::LeftButton);
    EXPECT_EQ(gridNames(), (Names{"news2", "third"}));
    EXPECT_EQ(w().ADOTable_sites.recNo(), 2);
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "third");
    // The arrow in the title shows that reading the view again after the commit kept the sort.
    EXPECT_EQ(w().DBGrid_bg->columnTitle(0), QStringLiteral("网站 ▲"));
    EXPECT_EQ(marked(), 2);
}

TEST_F(Search, CombinedSearchKeepsWhatWasTypedIntoTheCurrentSite) {
    chooseGroup(QStringLiteral("新闻"));
    w().DBMemo_nr->setPlainText("typed but not saved");
    // Nothing saved the notes before this point. The search writes to the same table, so it has to
    // commit the pending edit first; exactly one row with the typed text means that it was neither
    // lost nor written to other sites.
    searchFor(QStringLiteral("综合"), QStringLiteral("www"));
    EXPECT_EQ(w().ADOConnection_sites
                  .scalar("SELECT count(*) FROM 网站收藏 WHERE 内容 = 'typed but not saved'")
                  .asInt(),
              1);
}

TEST_F(Search, ACommitUnderAOneFieldSearchLeavesTheFilterAlone) {
    chooseGroup(QStringLiteral("新闻"));
    // Of the sites in 新闻, cnblogs and sina contain an s. In name order cnblogs comes first and is
    // current, so the address typed below goes to it.
    searchFor(QStringLiteral("网站"), QStringLiteral("s"));
    const std::string filter = w().ADOTable_sites.filterText();
    w().DBMemo_sites->setPlainText("changed");
    QTest::mouseClick(w().Button_bc, Qt::LeftButton);
    EXPECT_EQ(w().ADOTable_sites.filterText(), filter);
    EXPECT_EQ(storedAddress("cnblogs"), "changed");
}

// ---- searching as Chinese users type -------------------------------------------

namespace {

// Opens the grid's pop-up menu as the menu key does and chooses 拼音和繁简也能找到
// with the keyboard.
void chooseTypedSearch(TForm_sites& w) {
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10),
                              w.DBGrid_bg->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w.DBGrid_bg, &menuKey);
    QMenu* menu = w.PopupMenu_sites;
    ASSERT_TRUE(menu->isVisible());
    const QString entry = QStringLiteral("拼音和繁简也能找到");
    for (int i = 0; i < menu->actions().size(); ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() && menu->activeAction()->text() == entry) break;
    }
    ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == entry);
    ASSERT_TRUE(menu->activeAction()->isCheckable());
    QTest::keyClick(menu, Qt::Key_Return);
}

class SearchAsTyped : public Search {
  protected:
    void SetUp() override {
        Search::SetUp();
        addSite("网易邮箱", "mail.163.com", "免费邮箱", 1);
        addSite("網易新聞", "news.163.com", "", 1);
        addSite("网站导航", "nav.example", "", 2);
        addSite("QQ音乐", "y.qq.com", "听歌", 2);
        addSite("北海公园", "beihai.example", "", 1);
    }
    bool optionKept() {
        return store::readViewOption(w().ADOConnection_sites, "拼音和繁简")
            .value_or(Value(false))
            .asBool();
    }
};

}  // namespace

TEST_F(SearchAsTyped, OffByDefaultTheSearchIsLiteral) {
    EXPECT_FALSE(w().pinyin->isChecked());
    chooseGroup(QStringLiteral("全部"));
    searchFor(QStringLiteral("网站"), QStringLiteral("wy"));
    EXPECT_EQ(gridNames(), Names{});
    searchFor(QStringLiteral("网站"), QStringLiteral("网易"));
    EXPECT_EQ(gridNames(), (Names{"网易邮箱"}));
    EXPECT_TRUE(w().ADOConnection_sites.columns("视图选项").empty())
        << "nothing is written for an option never chosen";
}

TEST_F(SearchAsTyped, PinyinInitialsAndBothScriptsInEveryFieldAndGroup) {
    chooseGroup(QStringLiteral("全部"));
    searchFor(QStringLiteral("网站"), QStringLiteral("网易"));
    // The search in force is made again at once the new way.
    ASSERT_NO_FATAL_FAILURE(chooseTypedSearch(w()));
    EXPECT_TRUE(w().pinyin->isChecked());
    EXPECT_TRUE(optionKept());
    EXPECT_EQ(gridNames(), (Names{"網易新聞", "网易邮箱"}));

    searchFor(QStringLiteral("网站"), QStringLiteral("wy"));
    EXPECT_EQ(gridNames(), (Names{"網易新聞", "网易邮箱"}));
    // The same once the search index answers.
    w().sitesView().index().waitUntilReady();
    searchFor(QStringLiteral("网站"), QStringLiteral("wy"));
    EXPECT_EQ(gridNames(), (Names{"網易新聞", "网易邮箱"}));
    searchFor(QStringLiteral("网站"), QStringLiteral("ＷａｎｇＹｉ"));
    EXPECT_EQ(gridNames(), (Names{"網易新聞", "网易邮箱"}));
    searchFor(QStringLiteral("网站"), QStringLiteral("bjing"));
    EXPECT_EQ(gridNames(), Names{});
    searchFor(QStringLiteral("内容"), QStringLiteral("mfyx"));
    EXPECT_EQ(gridNames(), (Names{"网易邮箱"}));
    searchFor(QStringLiteral("网址"), QStringLiteral("163"));
    EXPECT_EQ(gridNames(), (Names{"163", "網易新聞", "网易邮箱"}));
    searchFor(QStringLiteral("综合"), QStringLiteral("qqyinyue"));
    EXPECT_EQ(gridNames(), (Names{"QQ音乐"}));
    EXPECT_EQ(marked(), 0);

    chooseGroup(QStringLiteral("工具"));
    searchFor(QStringLiteral("网站"), QStringLiteral("qqyy"));
    EXPECT_EQ(gridNames(), (Names{"QQ音乐"}));
    EXPECT_FALSE(w().yunxuzengjia);
    QTest::mouseClick(w().Button_zj, Qt::LeftButton);
    EXPECT_EQ(gridNames(), (Names{"QQ音乐"})) << "adding stays blocked after a search";

    // The combined search in one group marks what it finds, and follows commits.
    chooseGroup(QStringLiteral("新闻"));
    searchFor(QStringLiteral("综合"), QStringLiteral("wy"));
    EXPECT_EQ(w().ADOTable_sites.filterText(), "筛选=true");
    EXPECT_EQ(gridNames(), (Names{"網易新聞", "网易邮箱"}));
    EXPECT_EQ(marked(), 2);
    w().ADOTable_sites.moveTo(0);
    w().DBMemo_nr->setPlainText("不再有");
    w().DBMemo_sites->setPlainText("x");
    w().ADOTable_sites.edit();
    w().ADOTable_sites.setField("网站", Value("新闻"));
    QTest::mouseClick(w().Button_bc, Qt::LeftButton);
    EXPECT_EQ(gridNames(), (Names{"网易邮箱"}));
    EXPECT_EQ(w().ADOTable_sites.recNo(), 1) << "the same position stays current";
    EXPECT_EQ(marked(), 1);

    // Off again: the search in force is literal once more.
    ASSERT_NO_FATAL_FAILURE(chooseTypedSearch(w()));
    EXPECT_FALSE(w().pinyin->isChecked());
    EXPECT_FALSE(optionKept());
    EXPECT_EQ(gridNames(), Names{});
    EXPECT_EQ(marked(), 0);
}

TEST_F(SearchAsTyped, TheOptionComesBackWithTheView) {
    ASSERT_NO_FATAL_FAILURE(chooseTypedSearch(w()));
    const std::vector<std::string> settingsRow = w().ADOConnection_sites.columns("初始化");
    closeWindow();
    openWindow();
    EXPECT_TRUE(w().pinyin->isChecked());
    EXPECT_EQ(w().ADOConnection_sites.columns("初始化"), settingsRow);
    w().show();
    chooseGroup(QStringLiteral("全部"));
    searchFor(QStringLiteral("网站"), QStringLiteral("wy"));
    EXPECT_EQ(gridNames(), (Names{"網易新聞", "网易邮箱"}));
}

// ---- searches the engine scans in the background ---------------------------------

namespace {

// Runs the event loop until the condition holds or a generous time passed.
bool waitUntil(const std::function<bool()>& condition) {
    // Each pass handles events for at most about 5 ms before the condition is asked again. The
    // condition is evaluated once more at the end, so a change made by the last pass still counts,
    // and after 20 seconds the answer is false instead of a hang.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// A collection large enough that a search the index cannot answer yet is
// scanned by the engine in the background; every scan waits at a gate
// before it starts, and the reading of the index at another.
class BackgroundSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        fillDataFile(f, [](store::Connection& c) {
            tools::fillSites(c, 6000, 4, 5);
            for (const char* name : {"needle one", "needle two"})
                c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, 'n.cn', '', 1)",
                          {Value(name)});
        });
        w = std::make_unique<TForm_sites>(QString::fromStdString(f.basePath()), f.settings());
        w->FormCreate();
        w->show();
        w->ADOTable_sites.setSort("网站 ASC");
        // The index is never ready here: the engine answers every search.
        w->sitesView().index().setAfterRead([this] { reading.pass(); });
        ASSERT_NO_FATAL_FAILURE(chooseEntry(w->DBLookupComboBox_fz, QStringLiteral("全部")));
        ASSERT_TRUE(waitUntil([this] { return !w->sitesView().loading(); }));
        w->sitesView().setBeforeScan([this] { gate.pass(); });
        ASSERT_NO_FATAL_FAILURE(chooseEntry(w->DBComboBox_sszd, QStringLiteral("网站")));
    }
    void TearDown() override {
        store::SearchIndex::setLongSearchBytes(store::SearchIndex::kLongSearchBytes);
        gate.open();
        scanned.open();
        reading.open();
        for (Gate& g : holds) g.open();
        w.reset();
    }
    // The index ready, searches as typed chosen, and every search as typed
    // counted as long, as over the texts of a large collection.
    void searchAsTypedOnAnotherThread() {
        reading.open();
        w->sitesView().index().waitUntilReady();
        ASSERT_NO_FATAL_FAILURE(chooseTypedSearch(*w));
        store::SearchIndex::setLongSearchBytes(0);
    }
    // Searches, and has change write to the file once the engine has read
    // the rows found and before the window has them, as a dialog does: the
    // dialog then has the window read its sites again.
    void searchChangingMeanwhile(const QString& text, const std::function<void()>& change) {
        w->sitesView().setAfterScan([this] { scanned.pass(); });
        searchFor(text);
        ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return scanned.reached(); }));
        change();
        forms::rereadSites(*w);
        scanned.open();
        ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));
    }
    std::int64_t rowidOf(const std::string& name) {
        return w->ADOConnection_sites
            .scalar("SELECT rowid FROM 网站收藏 WHERE 网站 = ?", {Value(name)})
            .asInt();
    }
    void searchFor(const QString& text) {
        retype(w->DBEdit_ssnr, text);
        QTest::keyClick(w->DBEdit_ssnr, Qt::Key_Return);
    }
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(w->ADOTable_sites.recordCount()));
        for (int i = 0; i < w->ADOTable_sites.recordCount(); ++i)
            names.push_back(w->ADOTable_sites.shownValue(i, "网站").asText());
        return names;
    }

    TempDataFile f;
    // Members, and opened before the window goes, since a scan given up
    // finishes on its own and may pass its gate after the test's body ended.
    Gate gate, scanned, reading;
    Gate holds[2];
    std::unique_ptr<TForm_sites> w;
};

TEST_F(BackgroundSearch, AKeystrokeCancelsTheScanAndLeavesTheViewAsItWas) {
    const std::string filter = w->ADOTable_sites.filterText();
    const std::vector<std::int64_t> rows = w->ADOTable_sites.viewRowids();
    const std::int64_t current = w->ADOTable_sites.currentRowid();

    searchFor(QStringLiteral("needle"));

    ASSERT_TRUE(w->sitesView().loading()) << "the search did not wait for the engine";
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(w->ADOTable_sites.filterText(), filter);

    QTest::keyClick(w->DBEdit_ssnr, Qt::Key_X);
    gate.open();
    w->sitesView().stopAndWait();
    QCoreApplication::processEvents();

    EXPECT_FALSE(w->sitesView().loading());
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(w->ADOTable_sites.filterText(), filter);
    EXPECT_EQ(w->ADOTable_sites.viewRowids(), rows);
    EXPECT_EQ(w->ADOTable_sites.currentRowid(), current);
}

TEST_F(BackgroundSearch, ASecondSearchDuringTheScanShowsItsOwnResult) {
    searchFor(QStringLiteral("needle one"));
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    searchFor(QStringLiteral("needle two"));
    gate.open();

    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));
    QCoreApplication::processEvents();

    EXPECT_EQ(shownNames(), (Names{"needle two"}));
    EXPECT_NE(w->ADOTable_sites.filterText().find("needle two"), std::string::npos);
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
}

TEST_F(BackgroundSearch, ASiteWrittenWhileTheEngineReadsIsFound) {
    searchFor(QStringLiteral("needle"));
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    w->ADOTable_sites.first();
    const std::string renamed = w->ADOTable_sites.text("网站");
    w->ADOTable_sites.edit();
    w->ADOTable_sites.setField("网站", Value("needle three"));
    w->ADOTable_sites.post();
    gate.open();

    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));

    EXPECT_EQ(shownNames(), (Names{"needle one", "needle three", "needle two"})) << renamed;
}

// The duplicate finder and the link check delete and move sites through the
// window's connection.
TEST_F(BackgroundSearch, ASiteADialogDeletesWhileTheEngineReadsIsNotShown) {
    const std::int64_t one = rowidOf("needle one");
    // The engine already holds both needles when one is deleted, so the window must drop a row
    // that its result still lists.
    ASSERT_NO_FATAL_FAILURE(searchChangingMeanwhile(
        QStringLiteral("needle"), [&] { health::deleteSites(w->ADOConnection_sites, {one}); }));

    EXPECT_EQ(shownNames(), (Names{"needle two"}));
}

// The merge writes through a connection of its own.
TEST_F(BackgroundSearch, ASiteRenamedThroughAnotherConnectionWhileTheEngineReadsIsNotShown) {
    ASSERT_NO_FATAL_FAILURE(searchChangingMeanwhile(QStringLiteral("needle"), [&] {
        store::Connection other;
        other.setConnectionString(f.connectionString());
        other.open();
        // The row still exists after the rename, so looking for missing rows would not be enough:
        // the name has to be matched again.
        other.execute("UPDATE 网站收藏 SET 网站 = 'haystack' WHERE 网站 = 'needle one'");
    }));

    EXPECT_EQ(shownNames(), (Names{"needle two"}));
}

// The index, read while the engine scans for a search, answers at once; the
// scan, still held before it began, is given up.
TEST_F(BackgroundSearch, TheIndexReadDuringTheScanAnswersAtOnce) {
    searchFor(QStringLiteral("needle"));
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    ASSERT_TRUE(w->sitesView().loading());

    reading.open();

    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));
    EXPECT_EQ(shownNames(), (Names{"needle one", "needle two"}));
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
}

namespace {

// The rows the engine finds for a name search over all groups, in the window's order.
std::vector<std::int64_t> namesContaining(const TempDataFile& f, const std::string& text) {
    store::Connection c;
    c.setConnectionString(f.connectionString());
    c.open();
    store::Statement st(c,
                        "SELECT rowid FROM 网站收藏 WHERE 网站 LIKE ? ORDER BY 网站 COLLATE "
                        "NOCASE, rowid");
    st.bind(1, Value("%" + text + "%"));
    std::vector<std::int64_t> rows;
    while (st.step()) rows.push_back(st.columnInt(0));
    return rows;
}

}  // namespace

// A search found in many sites shows its first screenful while the engine
// reads on; the rest follows after it, whether the engine or the index
// (read meanwhile) brings it, and whatever the user types meanwhile: the
// grid keeps its current row and is never read anew.
TEST_F(BackgroundSearch, TheFirstRowsShowAtOnceAndTheRestFollowsWithoutMovingTheGrid) {
    const std::vector<std::int64_t> all = namesContaining(f, "News");
    ASSERT_GT(all.size(), 200u);
    for (const bool indexReadMeanwhile : {false, true}) {
        SCOPED_TRACE(indexReadMeanwhile ? "the index brings the rest" : "the engine does");
        Gate& held = holds[indexReadMeanwhile ? 1 : 0];
        w->sitesView().setAfterScan([&held] { held.pass(); });
        w->ADOTable_sites.setFilter(store::Filter::equal("分组", Value(-1)));
        searchFor(QStringLiteral("News"));
        gate.open();
        ASSERT_TRUE(waitUntil([&] {
            return held.reached() && w->ADOTable_sites.recordCount() > 0 &&
                   w->ADOTable_sites.filterText().find("News") != std::string::npos;
        }));
        QCoreApplication::processEvents();
        const int first = w->ADOTable_sites.recordCount();
        ASSERT_LT(first, static_cast<int>(all.size())) << "the view was not shown in parts";
        EXPECT_TRUE(
            std::equal(all.begin(), all.begin() + first, w->ADOTable_sites.viewRowids().begin()));
        EXPECT_TRUE(w->sitesView().loading());
        w->ADOTable_sites.moveTo(first / 2);
        const std::int64_t current = w->ADOTable_sites.currentRowid();
        int readings = 0;
        const int listener = w->ADOTable_sites.addListener([&](const store::TableChange& c) {
            if (c.event == store::TableEvent::AboutToReset) ++readings;
        });
        // The user types on: a search not shown would be dropped, this one is completed.
        QTest::keyClick(w->DBEdit_ssnr, Qt::Key_X);

        if (indexReadMeanwhile)
            reading.open();
        else
            held.open();
        ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));
        w->ADOTable_sites.removeListener(listener);
        held.open();

        EXPECT_EQ(w->ADOTable_sites.viewRowids(), all);
        EXPECT_EQ(w->ADOTable_sites.currentRowid(), current);
        EXPECT_EQ(w->DBGrid_bg->currentIndex().row(), first / 2);
        EXPECT_EQ(w->DBGrid_bg->model()->rowCount(), static_cast<int>(all.size()));
        EXPECT_EQ(readings, 0);
        EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
        w->sitesView().setAfterScan({});
    }
}

// A dialog that changed the file has the window read its view anew: before
// the index is ready the engine reads it in the background, and the window
// stays free meanwhile.
TEST_F(BackgroundSearch, ADialogsRereadBeforeTheIndexIsReadyLeavesTheWindowFree) {
    w->ADOTable_sites.moveTo(10);
    const std::int64_t current = w->ADOTable_sites.currentRowid();
    const std::int64_t gone = w->ADOTable_sites.viewRowids()[3];
    health::deleteSites(w->ADOConnection_sites, {gone});

    forms::rereadSites(*w);

    EXPECT_TRUE(w->sitesView().loading()) << "the engine read the view on the window's thread";
    bool fired = false;
    QTimer::singleShot(0, w.get(), [&] { fired = true; });
    ASSERT_TRUE(waitUntil([&] { return fired && gate.reached(); }));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));

    const std::vector<std::int64_t>& shown = w->ADOTable_sites.viewRowids();
    EXPECT_EQ(std::find(shown.begin(), shown.end(), gone), shown.end());
    EXPECT_EQ(w->ADOTable_sites.currentRowid(), current);
}

// The engine's scan answers a search as typed as the index would.
TEST_F(BackgroundSearch, ASearchAsTypedIsScannedAsTyped) {
    for (const char* name : {"拼音测试甲", "拼音測試乙"})
        w->ADOConnection_sites.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, 'p.cn', '', 1)",
            {Value(name)});
    ASSERT_NO_FATAL_FAILURE(chooseTypedSearch(*w));
    gate.open();
    searchFor(QStringLiteral("pycs"));
    ASSERT_TRUE(w->sitesView().loading()) << "the search did not wait for the engine";
    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));

    EXPECT_EQ(shownNames(), (Names{"拼音测试甲", "拼音測試乙"}));
}

// Over large texts the index answers a search as typed on another thread,
// as the engine's scan is read: the window stays free, a site committed
// while the search waits to read is found, and adding is blocked as after
// every search.
TEST_F(BackgroundSearch, ASearchAsTypedOverLargeTextsIsSearchedOnAnotherThread) {
    for (const char* name : {"拼音测试甲", "拼音測試乙"})
        w->ADOConnection_sites.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, 'p.cn', '', 1)",
            {Value(name)});
    ASSERT_NO_FATAL_FAILURE(searchAsTypedOnAnotherThread());
    searchFor(QStringLiteral("pycs"));
    ASSERT_TRUE(w->sitesView().loading()) << "the index searched on the window's thread";
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);
    w->ADOTable_sites.first();
    w->ADOTable_sites.edit();
    w->ADOTable_sites.setField("网站", Value("拼音测试丙"));
    w->ADOTable_sites.post();
    gate.open();

    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));

    EXPECT_EQ(shownNames(), (Names{"拼音测试丙", "拼音测试甲", "拼音測試乙"}));
    EXPECT_FALSE(w->yunxuzengjia);
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
}

// Found in every site, its first screenful shows while the index searches
// on; the rest follows after it, the current row staying where it is, and
// the view is the one the search on the window's thread shows.
TEST_F(BackgroundSearch, ASearchAsTypedOnAnotherThreadShowsItsFirstRowsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(searchAsTypedOnAnotherThread());
    store::SearchIndex::setLongSearchBytes(store::SearchIndex::kLongSearchBytes);
    gate.open();
    // In every address.
    ASSERT_NO_FATAL_FAILURE(chooseEntry(w->DBComboBox_sszd, QStringLiteral("网址")));
    searchFor(QStringLiteral("."));
    ASSERT_FALSE(w->sitesView().loading());
    const std::vector<std::int64_t> all = w->ADOTable_sites.viewRowids();
    ASSERT_GT(all.size(), 200u);
    w->ADOTable_sites.setFilter(store::Filter::equal("分组", Value(-1)));

    store::SearchIndex::setLongSearchBytes(0);
    Gate held;
    w->sitesView().setAfterScan([&held] { held.pass(); });
    searchFor(QStringLiteral("."));
    ASSERT_TRUE(waitUntil([&] { return held.reached() && w->ADOTable_sites.recordCount() > 0; }));
    QCoreApplication::processEvents();
    const int first = w->ADOTable_sites.recordCount();
    ASSERT_LT(first, static_cast<int>(all.size())) << "the view was not shown in parts";
    w->ADOTable_sites.moveTo(first / 2);
    const std::int64_t current = w->ADOTable_sites.currentRowid();
    held.open();
    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));
    w->sitesView().setAfterScan({});

    EXPECT_EQ(w->ADOTable_sites.viewRowids(), all);
    EXPECT_EQ(w->ADOTable_sites.currentRowid(), current);
    EXPECT_EQ(w->DBGrid_bg->currentIndex().row(), first / 2);
}

// ---- all sites read in the background ---------------------------------------------

// The same large collection, saved with 全部 chosen and the sixth site
// current; the engine's reading of a view waits at a gate.
class BackgroundAllSites : public ::testing::Test {
  protected:
    void SetUp() override {
        fillDataFile(f, [](store::Connection& c) {
            tools::fillSites(c, 6000, 4, 5);
            c.execute("UPDATE 初始化 SET 分组 = 0, 指针 = 5, 索引 = '网站 ASC'");
        });
        w = std::make_unique<TForm_sites>(QString::fromStdString(f.basePath()), f.settings());
        w->sitesView().setBeforeScan([this] { gate.pass(); });
        w->FormCreate();
        w->show();
    }
    void TearDown() override {
        gate.open();
        w.reset();
    }
    // The sites in name order, as the engine reads them.
    std::vector<std::int64_t> allInNameOrder() const {
        store::Connection c;
        c.setConnectionString(f.connectionString());
        c.open();
        store::Statement st(c, "SELECT rowid FROM 网站收藏 ORDER BY 网站 COLLATE NOCASE, rowid");
        std::vector<std::int64_t> rows;
        while (st.step()) rows.push_back(st.columnInt(0));
        return rows;
    }
    long long storedPointer() const {
        store::Connection c;
        c.setConnectionString(f.connectionString());
        c.open();
        return c.scalar("SELECT 指针 FROM 初始化").asInt();
    }

    TempDataFile f;
    Gate gate;
    std::unique_ptr<TForm_sites> w;
};

TEST_F(BackgroundAllSites, TheWindowShowsAtOnceAndTheSitesWhenReadWithTheSavedSiteCurrent) {
    ASSERT_TRUE(w->sitesView().loading()) << "all sites were read before the window showed";
    EXPECT_TRUE(w->ADOTable_sites.isEmpty());
    EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);
    // The window's own timers run while the engine reads.
    bool fired = false;
    QTimer::singleShot(0, w.get(), [&] { fired = w->sitesView().loading(); });
    ASSERT_TRUE(waitUntil([&] { return fired && gate.reached(); }));

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));

    EXPECT_EQ(w->ADOTable_sites.viewRowids(), allInNameOrder());
    EXPECT_EQ(w->ADOTable_sites.recNo(), 6);
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
}

TEST_F(BackgroundAllSites, TypingASearchLetsTheReadingFinish) {
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    QTest::keyClick(w->DBEdit_ssnr, Qt::Key_N);
    EXPECT_TRUE(w->sitesView().loading());

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !w->sitesView().loading(); }));

    EXPECT_EQ(w->ADOTable_sites.viewRowids(), allInNameOrder());
    EXPECT_EQ(w->ADOTable_sites.filterText(), "");
}

TEST_F(BackgroundAllSites, AGroupChosenMeanwhileIsShownAtOnceAndStays) {
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    ASSERT_NO_FATAL_FAILURE(chooseEntry(w->DBLookupComboBox_fz, QStringLiteral("分组1")));
    EXPECT_FALSE(w->sitesView().loading());
    const std::vector<std::int64_t> group = w->ADOTable_sites.viewRowids();
    ASSERT_FALSE(group.empty());

    gate.open();
    w->sitesView().stopAndWait();
    QCoreApplication::processEvents();

    EXPECT_EQ(w->ADOTable_sites.viewRowids(), group);
    EXPECT_EQ(w->ADOTable_sites.recNo(), 1) << "the saved site counts in 全部 only";
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);
}

TEST_F(BackgroundAllSites, QuittingMeanwhileKeepsTheSavedSite) {
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    // The gate stays shut during the close; TearDown opens it. The view is still empty at this
    // moment, and its position must not overwrite the saved 5.
    w->close();
    EXPECT_EQ(storedPointer(), 5);
}

}  // namespace
