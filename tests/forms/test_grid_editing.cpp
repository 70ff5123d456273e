#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <functional>
#include <string>
#include <ostream>

#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBMemo.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/support/Recorders.h"

using store::TableState;

namespace {

// The main window, shown and active, with the group 新闻 (sina, 163,
// cnblogs) in view and a cell editor opened on the current site's name as a
// user opens it, by clicking the name.
class GridEditing : public ::testing::Test, public SitesWindowFixture {
  protected:
    void SetUp() override {
        openWindow();
        w().show();
        w().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }

    bound::DBGrid* grid() { return w().DBGrid_bg; }

    MessageLog log;

    // Opens the cell editor on the current site's name by clicking it again
    // and puts the text in it in place of the name, without pressing Enter.
    QLineEdit* typeName(const QString& name) {
        const QModelIndex cell = grid()->model()->index(w().ADOTable_sites.currentIndex(), 0);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(cell).center());
        if (!QTest::qWaitFor([this] { return grid()->cellEditor() != nullptr; })) return nullptr;
        auto* editor = qobject_cast<QLineEdit*>(grid()->cellEditor());
        if (!editor) return nullptr;
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClicks(editor, name);
        return editor;
    }

    std::string storedName(std::int64_t rowid) {
        return w()
            .ADOConnection_sites.scalar("SELECT 网站 FROM 网站收藏 WHERE rowid = ?", {rowid})
            .asText();
    }
    long long storedCount() {
        return w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏").asInt();
    }
};

// Every way of leaving the grid saves the name that was typed into it.
struct Leaving {
    const char* name;
    std::function<QWidget*(TForm_sites&)> target;
};

void PrintTo(const Leaving& c, std::ostream* os) { *os << c.name; }

class GridEditingLeaves : public GridEditing, public ::testing::WithParamInterface<Leaving> {};

TEST_P(GridEditingLeaves, ForAnotherControlStoresTheTypedNameAtOnce) {
    const std::int64_t rowid = w().ADOTable_sites.currentRowid();
    QLineEdit* editor = typeName(QStringLiteral("renamed"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(w().ADOTable_sites.state(), TableState::Edit);  // typing starts the edit

    QWidget* target = GetParam().target(w());
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());

    EXPECT_EQ(storedName(rowid), "renamed");
    EXPECT_EQ(w().ADOTable_sites.state(), TableState::Browse);
    EXPECT_EQ(grid()->cellEditor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, GridEditingLeaves,
    ::testing::Values(Leaving{"NotesMemo", [](TForm_sites& w) { return w.DBMemo_nr->viewport(); }},
                      Leaving{"AddressMemo",
                              [](TForm_sites& w) { return w.DBMemo_sites->viewport(); }},
                      Leaving{"SearchBox", [](TForm_sites& w) { return w.DBEdit_ssnr; }},
                      Leaving{"SaveButton", [](TForm_sites& w) { return w.Button_bc; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridEditing, CtrlSStoresTheNameStillInTheCellEditor) {
    const std::int64_t rowid = w().ADOTable_sites.currentRowid();
    QLineEdit* editor = typeName(QStringLiteral("saved"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(storedName(rowid), "saved");
    EXPECT_EQ(w().ADOTable_sites.state(), TableState::Browse);
    EXPECT_TRUE(log.errors.isEmpty()) << log.errors.join("; ").toStdString();
}

// Ctrl+Delete in the cell editor asks as it does with the editor closed,
// instead of erasing the word after the caret.
TEST_F(GridEditing, CtrlDeleteInTheCellEditorAsksAndDeletesTheRowOnOk) {
    const std::int64_t rowid = w().ADOTable_sites.currentRowid();
    const std::string name = storedName(rowid);
    QLineEdit* editor = typeName(QStringLiteral("x"));
    ASSERT_NE(editor, nullptr);

    log.answer = false;
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QTest::qWait(0);
    EXPECT_EQ(log.questions.size(), 1);
    EXPECT_EQ(storedCount(), 5);
    EXPECT_EQ(storedName(rowid), name);
    ASSERT_EQ(grid()->cellEditor(), editor);  // Cancel leaves the editor as it was
    EXPECT_EQ(editor->text(), QStringLiteral("x"));

    log.answer = true;
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QTest::qWait(0);
    EXPECT_EQ(log.questions.size(), 2);
    EXPECT_EQ(storedCount(), 4);
    EXPECT_EQ(
        w().ADOConnection_sites.scalar("SELECT count(*) FROM 网站收藏 WHERE rowid = ?", {rowid})
            .asInt(),
        0);
    EXPECT_EQ(w().ADOTable_sites.state(), TableState::Browse);
}

// A handler that fails is reported; the window goes on working.
TEST_F(GridEditing, AFailingButtonIsReportedAndTheWindowKeepsWorking) {
    std::ofstream(file.basePath() + "da_") << "left over";
    QTest::mouseClick(w().Button_ys, Qt::LeftButton);
    ASSERT_EQ(log.errors.size(), 1);
    EXPECT_TRUE(log.errors[0].contains(QStringLiteral("已经存在"))) << log.errors[0].toStdString();

    const std::int64_t rowid = w().ADOTable_sites.currentRowid();
    ASSERT_NE(typeName(QStringLiteral("after")), nullptr);
    QTest::mouseClick(w().Button_bc, Qt::LeftButton);
    EXPECT_EQ(storedName(rowid), "after");
}

}  // namespace
