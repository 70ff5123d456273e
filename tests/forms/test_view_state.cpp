#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <ostream>
#include <string>

#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Typing.h"

using store::Value;

namespace {

class ViewState : public ::testing::Test, public SitesWindowFixture {
  protected:
    // Writes fields of the settings row before the window opens.
    void setSettings(const std::string& assignments, const std::vector<Value>& values = {}) {
        store::Connection c;
        c.setConnectionString(file.connectionString());
        c.open();
        c.execute("UPDATE 初始化 SET " + assignments, values);
    }
    Value stored(const std::string& field) {
        return w().ADOConnection_sites.scalar("SELECT \"" + field + "\" FROM 初始化");
    }
};

}  // namespace

TEST_F(ViewState, ARestartShowsTheSameView) {
    openWindow();
    w().show();
    chooseGroup(QStringLiteral("新闻"));
    clickColumnTitle(w().DBGrid_bg, 0);  // descending
    w().ADOTable_sites.moveBy(2);
    chooseEntry(w().DBComboBox_sszd, 2);
    retype(w().DBEdit_ssnr, "news");
    QTest::mouseClick(w().CheckBox_hh, Qt::LeftButton);
    w().setFontChooser([](QFont& f) {
        f = QFont(QStringLiteral("DejaVu Sans Mono"));
        f.setPointSize(14);
        f.setItalic(true);
        return true;
    });
    QTest::mouseClick(w().findChild<QWidget*>("Button_zt"), Qt::LeftButton);
    w().move(40, 50);
    w().resize(700, 400);
    const std::string current = w().ADOTable_sites.text("网站");
    const QSize size = w().size();
    closeWindow();

    openWindow();
    EXPECT_EQ(w().pos(), QPoint(40, 50));
    EXPECT_EQ(w().size(), size);
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), QStringLiteral("新闻"));
    EXPECT_EQ(w().DBGrid_bg->columnTitle(0), QStringLiteral("网站 ▼"));
    EXPECT_EQ(w().ADOTable_sites.text("网站"), current);
    EXPECT_EQ(w().ADOTable_sites.recNo(), 3);
    EXPECT_EQ(w().DBComboBox_sszd->currentText(), QStringLiteral("内容"));
    EXPECT_EQ(w().DBEdit_ssnr->text(), QStringLiteral("news"));
    EXPECT_FALSE(w().CheckBox_hh->isChecked());
    EXPECT_EQ(w().DBMemo_nr->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(w().DBMemo_nr->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(w().DBMemo_nr->font().pixelSize(), 19);  // 14 points at 96 pixels an inch
    EXPECT_TRUE(w().DBMemo_nr->font().italic());
    EXPECT_EQ(stored("Size").asInt(), 14);
    EXPECT_EQ(stored("Height").asInt(), -19);
    EXPECT_EQ(stored("fsItalic").asText(), "fsItalic");
    EXPECT_EQ(stored("fsBold").asText(), "");
}

TEST_F(ViewState, FontFieldsAreAppliedInOrderAndStylesOnlyAdded) {
    setSettings(
        "Height = -20, Size = 12, Name = 'DejaVu Sans', Pitch = 'fpFixed', fsBold = 'fsBold',"
        " fsItalic = '', fsUnderline = 'x', Color = 255");
    openWindow();
    const QFont f = w().DBMemo_nr->font();
    EXPECT_EQ(f.pixelSize(), 16);  // the size, set last, decides
    EXPECT_TRUE(f.fixedPitch());
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_FALSE(f.underline());
    EXPECT_EQ(w().DBMemo_nr->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(w().notesFont().pitch, QStringLiteral("fpFixed"));
}

TEST_F(ViewState, OptionsRunTheirHandlersOnlyWhenTheStateChanges) {
    // Word wrap true leaves the design state and writes nothing; false turns
    // wrapping off and writes it back. Keep on top true applies at once.
    setSettings("自动换行 = NULL, 最前面 = 1");
    openWindow();
    EXPECT_FALSE(w().CheckBox_hh->isChecked());
    EXPECT_EQ(stored("自动换行").asInt(), 0);
    EXPECT_TRUE(w().CheckBox_qm->isChecked());
    EXPECT_TRUE(w().windowFlags() & Qt::WindowStaysOnTopHint);
    w().CheckBox_qm->click();
    EXPECT_FALSE(w().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(stored("最前面").asInt(), 0);
}

TEST_F(ViewState, SmallBoundsAreRaisedToTheMinimumAndPointersBelowZeroStayOnTheFirstSite) {
    setSettings("Left = -3000, Top = 5, W = 100, H = 50, 指针 = -2, 分组 = 1");
    openWindow();
    EXPECT_EQ(w().x(), -3000);  // no range check
    EXPECT_EQ(w().width(), 418 - 12);
    EXPECT_EQ(w().height(), 231 - 32);
    EXPECT_EQ(w().ADOTable_sites.recNo(), 1);
}

TEST_F(ViewState, PointerIsTheRecordNumberLessOne) {
    openWindow();
    w().ADOTable_sites.moveBy(3);
    w().baocun();
    EXPECT_EQ(stored("指针").asInt(), 3);
    w().ADOTable_sites.insert();
    w().baocun();
    EXPECT_EQ(stored("指针").asInt(), -2);
}

TEST_F(ViewState, AnEmptySettingsTableOpensAtMinimumSizeAndTheFirstWriteInsertsTheRow) {
    setSettings("Left = 0");  // make sure the row exists, then remove it
    {
        store::Connection c;
        c.setConnectionString(file.connectionString());
        c.open();
        c.execute("DELETE FROM 初始化");
    }
    openWindow();
    EXPECT_EQ(w().pos(), QPoint(0, 0));
    EXPECT_EQ(w().size(), QSize(418 - 12, 231 - 32));
    // The word-wrap write-back of the load inserted the row.
    EXPECT_EQ(w().ADOConnection_sites.scalar("SELECT count(*) FROM 初始化").asInt(), 1);
    EXPECT_EQ(stored("自动换行").asInt(), 0);
    closeWindow();
    openWindow();
    EXPECT_EQ(w().ADOConnection_sites.scalar("SELECT count(*) FROM 初始化").asInt(), 1);
}

TEST_F(ViewState, AMissingFieldAbortsTheOpeningSequence) {
    {
        store::Connection c;
        c.setConnectionString(file.connectionString());
        c.open();
        c.execute("DROP TABLE 初始化");
        c.execute("CREATE TABLE 初始化 (Left INTEGER, Top INTEGER)");
        c.execute("INSERT INTO 初始化 VALUES (5, 6)");
    }
    auto window =
        std::make_unique<TForm_sites>(QString::fromStdString(file.basePath()), file.settings());
    try {
        window->FormCreate();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("ADOTable_chshh: "), std::string::npos) << e.what();
    }
    EXPECT_TRUE(window->ADOTable_sites.active());  // what was opened before stays open
}

namespace {

struct BackAndForthCase {
    const char* name;
    bool waitForTheWindow;  // false: the keys come while the opening's own work is still queued
};

void PrintTo(const BackAndForthCase& c, std::ostream* os) { *os << c.name; }

class GroupBackAndForth : public ViewState,
                          public ::testing::WithParamInterface<BackAndForthCase> {};

}  // namespace

// Another group and back in the closed selector, typed faster than the window
// handles them (the keys wait in the queue together, also behind the
// opening's own work), is two group changes: the first site of the view is
// current again. (With the list open the same keys only highlight groups,
// and closing the list keeps the site, which is what a loaded machine makes of
// a click, Esc, Down and Up when the list opens only after the Esc.)
TEST_P(GroupBackAndForth, MakesTheFirstSiteCurrentAgain) {
    setSettings("分组 = 0, 指针 = 2");
    openWindow();
    w().show();
    if (GetParam().waitForTheWindow) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    }
    ASSERT_EQ(w().ADOTable_sites.recNo(), 3);
    QWidget* selector = w().DBLookupComboBox_fz;
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        QCoreApplication::postEvent(selector, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(selector,
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(w().ADOTable_sites.recNo(), 1);
    w().baocun();
    EXPECT_EQ(stored("指针").asInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Timing, GroupBackAndForth,
                         ::testing::Values(BackAndForthCase{"AfterTheWindowShows", true},
                                           BackAndForthCase{"RightAsTheWindowOpens", false}),
                         [](const auto& info) { return std::string(info.param.name); });
