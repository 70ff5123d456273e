/*
 * Drives the main window through simulated clicks and keys, then compares what its controls show
 * with what its tables and database hold. Each test starts from a window opened by SetUp and
 * reached through w(); several pick a group first, because the group decides which sites the grid
 * lists. The expected numbers rest on five sample sites, three in 新闻 (group 1) and two in 工具
 * (group 2). Table states tell whether an edit is still pending, and direct SQL queries confirm
 * what was stored.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/LinkLabel.h"
#include "forms/SitesLayout.h"
#include "platform/UrlOpener.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/support/Controls.h"

using store::Value;
using Names = std::vector<std::string>;

namespace {

// GoogleTest builds a new fixture object for each TEST_F, so SetUp opens the window anew before
// each test body.
class SitesWindow : public ::testing::Test, public SitesWindowFixture {
  protected:
    void SetUp() override { openWindow(); }
    // Key events and focus need an active window, and openWindow leaves it hidden. The return type
    // has to be void because ASSERT_TRUE returns without a value on failure.
    void showActive() {
        w().show();
        w().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }
};

}  // namespace

TEST_F(SitesWindow, HasEveryControlWithItsTextAndHint) {
    struct Control {
        const char* name;
        const char* text;
        const char* hint;
    };
    const Control controls[] = {
        {"Label_fz", "分组", ""},
        {"Button_zj", "增加", ""},
        {"Button_shch", "删除", ""},
        {"Button_bc", "保存", ""},
        {"CheckBox_hh", "自动换行", "自动换行"},
        {"CheckBox_qm", "最前面", "窗口保持最前面"},
        {"Button_fz", "分组", "设置分组"},
        {"Button_zt", "字体", "设置字体"},
        {"Button_ys", "压缩", "压缩数据文件"},
        {"Button_yh", "用户", "修改用户名"},
        {"Button_mm", "密码", "修改密码"},
        {"Button_gy", "关于", "关于网站收藏"},
        {"Button_tch", "退出", "退出系统"},
        {"Label_zd", "转到", "移动当前记录到"},
        {"Label_ss", "搜索", ""},
        {"Label_bh", "包含", ""},
        {"Label_sites", "网址", ""},
    };
    // findChild looks widgets up by object name, so renaming a control breaks this table. Buttons,
    // check boxes and labels have no common text accessor, hence the two casts; a widget of
    // another kind would leave text empty and fail against a non-empty entry.
    for (const Control& c : controls) {
        auto* widget = w().findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(widget)) text = l->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(widget->toolTip(), QString::fromUtf8(c.hint)) << c.name;
    }
    for (const char* name : {"DBLookupComboBox_fz", "DBGrid_bg", "DBLookupComboBox_zhdfz",
                             "DBComboBox_sszd", "DBEdit_ssnr", "DBMemo_sites", "DBMemo_nr"})
        EXPECT_NE(w().findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(w().windowTitle(), QStringLiteral("青梧网站收藏 2.0"));
    EXPECT_EQ(w().DBComboBox_sszd->count(), 4);
    EXPECT_EQ(w().DBComboBox_sszd->itemText(3), QStringLiteral("综合"));
    EXPECT_FALSE(w().isVisible());  // only the sign-in step shows it
}

TEST_F(SitesWindow, OpensOnTheSavedGroupSortedAsSaved) {
    // A new data file shows all groups sorted by name.
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(gridNames(), (Names{"163", "baidu", "cnblogs", "github", "sina"}));
    EXPECT_EQ(w().DBGrid_bg->columnTitle(0), QStringLiteral("网站 ▲"));
    // Both memos follow the grid's current row, which after opening is the first in sort order,
    // 163.
    EXPECT_EQ(w().DBMemo_sites->toPlainText(), QStringLiteral("www.163.com"));
    EXPECT_EQ(w().DBMemo_nr->toPlainText(), QStringLiteral("mail"));
    // The move-to-group list never offers 全部.
    EXPECT_EQ(w().DBLookupComboBox_zhdfz->findText(QStringLiteral("全部")), -1);
    // The two entries are 新闻 and 工具.
    EXPECT_EQ(w().DBLookupComboBox_zhdfz->count(), 2);
}

TEST_F(SitesWindow, ChoosingAGroupFiltersAndIsWrittenToTheSettingsRow) {
    chooseGroup(QStringLiteral("新闻"));
    EXPECT_EQ(gridNames(), (Names{"163", "cnblogs", "sina"}));
    EXPECT_TRUE(w().yunxuzengjia);
    EXPECT_EQ(w().ADOTable_chshh.integer("分组"), 1);
    EXPECT_EQ(w().ADOTable_sites.filterText(), "分组='1'");
    // Steps off the first row, from 163 to cnblogs. If choosing the same group filtered again and
    // returned to the top, the check below would read 163.
    w().ADOTable_sites.next();
    chooseGroup(QStringLiteral("新闻"));  // the same group again keeps the current site
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "cnblogs");
    chooseGroup(QStringLiteral("全部"));
    EXPECT_EQ(gridNames().size(), 5u);
}

// The box's text and the current group can differ: after Escape the text still reads 新闻, yet the
// highlighted 工具 is the group that a new site gets.
TEST_F(SitesWindow, HighlightingAGroupMakesItCurrentEvenIfTheListIsClosedWithoutChoosing) {
    chooseGroup(QStringLiteral("新闻"));
    auto* box = w().DBLookupComboBox_fz;
    ASSERT_NO_FATAL_FAILURE(openList(box));
    ASSERT_NO_FATAL_FAILURE(highlightEntry(box, box->findText(QStringLiteral("工具"))));
    QTest::keyClick(box->view(), Qt::Key_Escape);
    ASSERT_FALSE(box->view()->isVisible());
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), QStringLiteral("新闻"));
    QTest::mouseClick(w().Button_zj, Qt::LeftButton);
    // Reads the stored group of the row just added by its rowid, so the check depends neither on
    // the box's text nor on the grid.
    EXPECT_EQ(w().ADOConnection_sites
                  .scalar("SELECT 分组 FROM 网站收藏 WHERE rowid = ?",
                          {Value(static_cast<long long>(w().ADOTable_sites.currentRowid()))})
                  .asInt(),
              2);
}

TEST_F(SitesWindow, AddDeleteAndSave) {
    QTest::mouseClick(w().Button_zj, Qt::LeftButton);  // 全部: nothing
    EXPECT_EQ(w().ADOTable_sites.recordCount(), 5);

    chooseGroup(QStringLiteral("工具"));
    QTest::mouseClick(w().Button_zj, Qt::LeftButton);
    // 工具 starts with two sites, so one addition makes three. The new row becomes current, carries
    // the placeholder name 网站, and is already written, as the Browse state shows.
    EXPECT_EQ(w().ADOTable_sites.recordCount(), 3);
    EXPECT_EQ(w().ADOTable_sites.text("网站"), "网站");
    EXPECT_EQ(w().ADOTable_sites.integer("分组"), 2);
    EXPECT_EQ(w().ADOTable_sites.state(), store::TableState::Browse);

    // Typed notes are written by Ctrl+S even though the menu holding it is hidden.
    showActive();
    w().DBMemo_nr->setFocus();
    QTest::keyClicks(w().DBMemo_nr, "typed");
    // The first typed character moves the table from Browse to Edit; the text counts as stored
    // only once the state is Browse again.
    EXPECT_EQ(w().ADOTable_sites.state(), store::TableState::Edit);
    QTest::keyClick(w().DBMemo_nr, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w().ADOTable_sites.state(), store::TableState::Browse);
    EXPECT_EQ(w().ADOTable_sites.text("内容"), "typed");

    QTest::mouseClick(w().Button_shch, Qt::LeftButton);  // no question asked
    EXPECT_EQ(w().ADOTable_sites.recordCount(), 2);
    // One of the three sites is gone already, so these two clicks empty the group.
    QTest::mouseClick(w().Button_shch, Qt::LeftButton);
    QTest::mouseClick(w().Button_shch, Qt::LeftButton);
    EXPECT_EQ(w().ADOTable_sites.recordCount(), 0);
    QTest::mouseClick(w().Button_shch, Qt::LeftButton);  // empty view: nothing
    // Five sites plus one added minus three deleted leaves the three of 新闻, so the click on the
    // empty view removed nothing from another group.
    EXPECT_EQ(w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏").asInt(), 3);
}

TEST_F(SitesWindow, CtrlASelectsAllNotesWhereverTheFocusIs) {
    showActive();
    // Focus is put in the search field on purpose: the shortcut still has to select in the notes
    // memo and not in the field that received the key.
    w().DBEdit_ssnr->setFocus();
    QTest::keyClick(w().DBEdit_ssnr, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w().DBMemo_nr->textCursor().selectedText(), QStringLiteral("mail"));
}

TEST_F(SitesWindow, MovingToAnotherGroupCommitsAtOnce) {
    chooseGroup(QStringLiteral("新闻"));
    w().DBMemo_sites->setPlainText("www.163.net");  // typed, not yet committed
    // One choice has to store two things: the new group and the address still pending in the memo.
    // The queries below check both in the database.
    chooseEntry(w().DBLookupComboBox_zhdfz, QStringLiteral("工具"));
    EXPECT_EQ(w().ADOTable_sites.state(), store::TableState::Browse);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT 分组 FROM 网站收藏 WHERE 网站 = '163'").asInt(), 2);
    EXPECT_EQ(storedAddress("163"), "www.163.net");

    // On an empty view the choice stores a new site holding only its group.
    w().ADOConnection_sites.execute("INSERT INTO 分组 (fz, 分组) VALUES (3, '空')");
    // The group was inserted by SQL behind the tables' backs, so both group tables are reopened to
    // let the two boxes list 空.
    w().ADOTable_fz.close();
    w().ADOTable_fz.open();
    w().ADOTable_zhdfz.close();
    w().ADOTable_zhdfz.open();
    chooseGroup(QStringLiteral("空"));
    EXPECT_EQ(w().ADOTable_sites.recordCount(), 0);
    chooseEntry(w().DBLookupComboBox_zhdfz, QStringLiteral("空"));
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE 分组 = 3").asInt(), 1);
}

TEST_F(SitesWindow, TitleClicksToggleTheSortAndKeepTypedChanges) {
    w().show();
    // Clears the saved sort so that the title starts without an arrow and the first click is seen
    // to sort ascending.
    w().ADOTable_sites.setSort("");
    w().shuaxin();
    EXPECT_EQ(w().DBGrid_bg->columnTitle(0), QStringLiteral("网站"));
    const QString expected[] = {QStringLiteral("网站 ▲"), QStringLiteral("网站 ▼"),
                                QStringLiteral("网站 ▲")};
    for (const QString& title : expected) {
        // The typed text includes the expected title, so it differs from one pass to the next and
        // a value left from an earlier click can't satisfy the check.
        w().DBMemo_sites->setPlainText("typed " + title);
        clickColumnTitle(w().DBGrid_bg, 0);
        EXPECT_EQ(w().DBGrid_bg->columnTitle(0), title);
        EXPECT_EQ(w().ADOTable_sites.text("网址"), ("typed " + title).toStdString());
    }
    EXPECT_EQ(gridNames(), (Names{"163", "baidu", "cnblogs", "github", "sina"}));
}

TEST_F(SitesWindow, LabelOpensTheAddressAsAUrlOnly) {
    std::vector<QUrl> opened;
    // The replacement only records addresses, so no browser starts. setUrlOpener returns the
    // opener it replaces, which is put back at the end.
    const auto previous = platform::setUrlOpener([&](const QUrl& u) { opened.push_back(u); });
    struct Case {
        const char* address;
        const char* url;  // empty: nothing opened
    };
    const Case cases[] = {
        {"www.163.com", "http://www.163.com"},
        {"http://a.com/x", "http://a.com/x"},
        {"ftp://f.org", "ftp://f.org"},
        {"HTTPS.COM", "http://https.com"},
        {"", ""},
        {"http\\..\\..\\x.exe", ""},
        {"a.com/;rm -rf ~", "http://a.com/;rm%20-rf%20~"},
    };
    for (const Case& c : cases) {
        opened.clear();
        w().dakai(QString::fromUtf8(c.address));
        if (*c.url == 0) {
            EXPECT_TRUE(opened.empty()) << c.address;
        } else {
            ASSERT_EQ(opened.size(), 1u) << c.address;
            // FullyEncoded keeps the %20 escapes; the default form could show them as plain spaces
            // and miss the expected text.
            EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QString::fromUtf8(c.url))
                << c.address;
        }
    }
    opened.clear();
    // Clicking the label takes the address from the current site, 163, and not from an argument as
    // dakai does above.
    QTest::mouseClick(w().Label_sites, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://www.163.com"));
    platform::setUrlOpener(previous);
}

TEST_F(SitesWindow, LayoutFollowsTheWindowSize) {
    w().show();
    // 554 and 555 lie on either side of the width at which CheckBox_hh appears.
    for (const int width : {410, 554, 555, 739, 1200}) {
        w().resize(width, 500);
        // Starts from the design geometry on each pass, so one width's result doesn't feed into
        // the next. layoutSites then supplies the positions the real widgets must match.
        forms::SitesGeometry g = forms::SitesGeometry::design();
        forms::layoutSites(width, 500, g);
        EXPECT_EQ(w().Button_tch->x(), g.rightButtons[6].left) << width;
        EXPECT_EQ(w().Button_fz->width(), g.rightButtons[0].width) << width;
        EXPECT_EQ(w().DBGrid_bg->width(), g.DBGrid_bg.width) << width;
        EXPECT_EQ(w().DBGrid_bg->height(), 470) << width;
        // QRect::right() is left + width - 1, so adding 1 gives the true edge. The field ends 4
        // pixels before the window's: at width 410 that is 406.
        EXPECT_EQ(w().DBEdit_ssnr->geometry().right() + 1, width - 4) << width;
        EXPECT_EQ(w().DBMemo_nr->x(), g.DBMemo_nr.left) << width;
        EXPECT_EQ(w().CheckBox_hh->isVisibleTo(&w()), width >= 555) << width;
        EXPECT_EQ(w().DBGrid_bg->columnWidth(0), g.gridColumnWidth) << width;
    }
}
