#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DataSource.h"
#include "store/Connection.h"
#include "store/Filter.h"
#include "store/Table.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

using store::TableState;
using store::Value;

namespace {

// A grid over five sites, shown and holding the focus, beside an edit that
// can take the focus away.
class GridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c.setConnectionString(f.connectionString());
        c.open();
        for (const char* n : {"a", "b", "c", "d", "e"})
            c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES (?, 1)", {Value(n)});
        sites.open();
        grid = new bound::DBGrid(&window);
        grid->setDataSource(&source);
        grid->setColumns({{QStringLiteral("网站"), QStringLiteral("网站")}});
        grid->setGeometry(0, 0, 200, 300);
        other = new bound::DBEdit(&window);
        other->setGeometry(0, 310, 100, 20);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
    }
    long long count() { return c.scalar("SELECT count(*) FROM 网站收藏").asInt(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid, k, m); }

    TempDataFile f;
    store::Connection c;
    store::Table sites{c, "ADOTable_sites", "网站收藏"};
    bound::DataSource source{&sites};
    QWidget window;
    bound::DBGrid* grid = nullptr;
    bound::DBEdit* other = nullptr;
};

}  // namespace

TEST_F(GridTest, ModelIsSoundAndFollowsTheCursor) {
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    sites.moveBy(3);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    EXPECT_EQ(sites.text("网站"), "b");
    sites.insert();
    EXPECT_EQ(grid->model()->rowCount(), 6);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
    sites.cancel();
    EXPECT_EQ(grid->model()->rowCount(), 5);
}

// Every change of the rows in view reaches the grid in a shape the views
// of Qt accept (the tester stops the program on the first that is not).
TEST_F(GridTest, ModelStaysSoundThroughEveryChangeOfTheRows) {
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto column = [this] {
        std::vector<std::string> names;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            names.push_back(grid->model()->index(r, 0).data().toString().toStdString());
        return names;
    };
    sites.moveBy(2);
    sites.insert();
    sites.setField("网站", Value("bb"));
    sites.setField("分组", Value(1));
    sites.post();
    EXPECT_EQ(column(), (std::vector<std::string>{"a", "b", "bb", "c", "d", "e"}));
    sites.locate("网站", Value("d"));
    sites.remove();
    EXPECT_EQ(column(), (std::vector<std::string>{"a", "b", "bb", "c", "e"}));
    sites.setFiltered(true);
    sites.setFilter(store::Filter::contains("网站", "b"));
    EXPECT_EQ(column(), (std::vector<std::string>{"b", "bb"}));
    sites.setSort("网站 DESC");
    EXPECT_EQ(column(), (std::vector<std::string>{"bb", "b"}));
    c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES ('abc', 1)");
    sites.refresh();
    EXPECT_EQ(column(), (std::vector<std::string>{"bb", "b", "abc"}));
    sites.setFilter(store::Filter());
    EXPECT_EQ(column(), (std::vector<std::string>{"e", "c", "bb", "b", "abc", "a"}));
}

TEST_F(GridTest, TabMovesRowsAndStaysInTheGrid) {
    key(Qt::Key_Tab);
    EXPECT_EQ(sites.recNo(), 2);
    EXPECT_TRUE(grid->hasFocus());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(sites.recNo(), 1);
    EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridTest, DownOnTheLastRowAppendsAndAnUntouchedNewRowIsDroppedOnLeaving) {
    sites.last();
    key(Qt::Key_Down);
    EXPECT_EQ(sites.state(), TableState::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 6);
    key(Qt::Key_Down);  // a second untouched row is not added
    EXPECT_EQ(grid->model()->rowCount(), 6);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(sites.state(), TableState::Browse);
    EXPECT_EQ(count(), 5);
}

TEST_F(GridTest, InsertKeyAndTypingStoresARowWithoutGroup) {
    sites.moveBy(2);
    key(Qt::Key_Insert);
    EXPECT_EQ(sites.state(), TableState::Insert);
    QTest::keyClicks(grid, "n");
    QTest::keyClicks(QApplication::focusWidget(), "ew");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();  // the cell editor hands over its text after the key
    key(Qt::Key_Up);                // leaving the row posts it
    EXPECT_EQ(count(), 6);
    EXPECT_TRUE(c.scalar("SELECT 分组 FROM 网站收藏 WHERE 网站 = 'new'").isNull());
}

TEST_F(GridTest, CtrlDeleteAsksFirst) {
    MessageLog log;
    log.answer = false;
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count(), 5);
    log.answer = true;
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(log.questions,
              QStringList({QStringLiteral("删除记录吗?"), QStringLiteral("删除记录吗?")}));
    EXPECT_EQ(sites.text("网站"), "b");
}

TEST_F(GridTest, EscDropsAnUnchangedPendingEdit) {
    sites.edit();
    key(Qt::Key_Escape);
    EXPECT_EQ(sites.state(), TableState::Browse);
    key(Qt::Key_Insert);
    key(Qt::Key_Escape);
    EXPECT_EQ(sites.state(), TableState::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 5);
}

TEST_F(GridTest, ACommitTakesWhatIsStillInTheCellEditor) {
    QTest::keyClicks(grid, "r");  // opens the cell editor
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "enamed");
    sites.edit();
    sites.post();
    EXPECT_EQ(c.scalar("SELECT 网站 FROM 网站收藏 WHERE rowid = 1").asText(), "renamed");
}

TEST_F(GridTest, TitleClickReportsTheField) {
    QString clicked;
    QObject::connect(grid, &bound::DBGrid::titleClicked, [&](const QString& f) { clicked = f; });
    const QRect r(grid->horizontalHeader()->sectionViewportPosition(0), 0, 40,
                  grid->horizontalHeader()->height());
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(clicked, QStringLiteral("网站"));
}

// What happens to the record around the cell editor leaves the editor and
// what is typed into it alone: a change of state, a write into another
// field, a change of the list of rows elsewhere.
TEST_F(GridTest, TheCellEditorSurvivesChangesAroundIt) {
    sites.moveBy(2);
    QTest::keyClicks(grid, "x");  // opens the cell editor on "c"
    auto* editor = qobject_cast<QLineEdit*>(grid->cellEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "yz");
    editor->setCursorPosition(1);
    EXPECT_EQ(sites.state(), TableState::Edit);

    sites.setField("网址", Value("c.example"));
    sites.setField("内容", Value("notes"));
    EXPECT_EQ(grid->cellEditor(), editor);
    EXPECT_EQ(editor->text(), QStringLiteral("xyz"));
    EXPECT_EQ(editor->cursorPosition(), 1);

    sites.post();  // takes what the editor holds
    EXPECT_EQ(c.scalar("SELECT 网站 FROM 网站收藏 WHERE rowid = 3").asText(), "xyz");
    EXPECT_EQ(c.scalar("SELECT 网址 FROM 网站收藏 WHERE rowid = 3").asText(), "c.example");
}

// A cell shows its own field however the table's columns stand, also after
// the table reopens over columns in another order.
TEST_F(GridTest, CellsFollowTheirFieldsWhenTheColumnsMove) {
    c.execute("UPDATE 网站收藏 SET 网址 = 'u' || 网站");
    grid->setColumns({{QStringLiteral("网址"), QStringLiteral("网址")},
                      {QStringLiteral("网站"), QStringLiteral("网站")}});
    const QAbstractItemModel* model = grid->model();
    const auto row = [&](int r) {
        return model->index(r, 0).data().toString() + u'|' + model->index(r, 1).data().toString();
    };
    EXPECT_EQ(row(1), QStringLiteral("ub|b"));
    sites.close();
    c.execute("ALTER TABLE 网站收藏 RENAME TO 旧网站收藏");
    c.execute(
        "CREATE TABLE 网站收藏 AS SELECT 内容, 分组, 筛选, 网站, 网址 FROM 旧网站收藏 ORDER BY "
        "rowid");
    sites.open();
    EXPECT_EQ(row(1), QStringLiteral("ub|b"));
    EXPECT_EQ(row(4), QStringLiteral("ue|e"));
}

// A control that shows an empty cell or value instead of reporting an error
// leaves a line in the log naming the field, and only the first of a cell
// painted again and again.
TEST_F(GridTest, ErrorsShownAsBlanksLeaveATrace) {
    const LogRecorder log(QStringLiteral("sites.bound"));
    grid->setColumns({{QStringLiteral("没有的列"), QStringLiteral("x")}});
    EXPECT_FALSE(grid->model()->index(0, 0).data().isValid());
    EXPECT_FALSE(grid->model()->index(1, 0).data().isValid());
    other->bind(&source, QStringLiteral("没有的字段"));
    EXPECT_EQ(other->text(), QString());
    bound::DBLookupComboBox lookup(&window);
    lookup.setObjectName(QStringLiteral("DBLookupComboBox_x"));
    lookup.bind(&source, QStringLiteral("没有的键"));

    const QStringList warnings = log.warnings();
    const auto linesWith = [&](const QString& part) { return warnings.filter(part).size(); };
    EXPECT_EQ(linesWith(QStringLiteral("没有的列")), 1) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(
        warnings.filter(QStringLiteral("没有的列")).filter(QStringLiteral("ADOTable_sites")).size(),
        1);
    EXPECT_GE(linesWith(QStringLiteral("没有的字段")), 1) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(warnings.filter(QStringLiteral("没有的键"))
                  .filter(QStringLiteral("DBLookupComboBox_x"))
                  .size(),
              1)
        << warnings.join(u'\n').toStdString();
}
