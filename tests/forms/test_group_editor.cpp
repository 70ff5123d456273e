/*
 * Drives the group editor dialog as a user would and checks each result against the rows in the
 * data file. The dialog edits the main window's own group table, so a click in it changes the
 * table's current row and state, which the tests read next to the store. Tests first write groups
 * and sites straight through the connection, then place the current row, click a button and
 * compare the stored rows in order. Three parameterized suites cover the choice of a new id, the
 * exchange of rows and the ways of closing with a rename pending.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "forms/Unit_fz.h"
#include "forms/Unit_sites.h"
#include "store/Table.h"
#include "tests/support/Controls.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/Typing.h"

namespace {

using store::TableState;
using store::Value;

// One row of the group table. The id is optional because a stored row may have none, and that must
// stay distinct from 0, the id of 全部. The defaulted comparison lets whole tables be compared as
// vectors, so a wrong order fails just as a wrong name or id does.
struct Group {
    std::optional<int> fz;
    std::string name;
    bool operator==(const Group&) const = default;
};

// GoogleTest finds this by argument type and uses it in failure messages, where rows then read as
// 2:工具 or null:none.
void PrintTo(const Group& g, std::ostream* os) {
    *os << (g.fz ? std::to_string(*g.fz) : "null") << ":" << g.name;
}

// A prepared data file (only the group 全部, id 0), the main window opened on
// it, and a group editor bound to the main window's groups as the main
// window binds it. Messages are recorded, not shown.
class GroupEditorTest : public ::testing::Test {
  protected:
    // FormCreate runs before the editor is built, so the dialog and its grid are attached to a
    // main window that is already set up.
    void SetUp() override {
        main.FormCreate();
        editor = std::make_unique<TForm_fz>(main);
        editor->DBGrid_fz->setDataSource(main.DataSource_fz);
    }

    // The editor was built on the main window and its grid uses that window's data source, so it
    // is destroyed while both still exist.
    void TearDown() override { editor.reset(); }

    // Adds groups behind the existing ones, as stored rows, and reopens the
    // group table so that the editor sees them.
    void addGroups(const std::vector<Group>& groups) {
        for (const Group& g : groups)
            main.ADOConnection_sites.execute("INSERT INTO 分组 (fz, 分组) VALUES (?, ?)",
                                             {g.fz ? Value(*g.fz) : Value(), Value(g.name)});
        main.ADOTable_fz.close();
        main.ADOTable_fz.open();
    }

    // Writes the site behind the main window's back and does not check that the group exists.
    void addSite(const std::string& name, int group) {
        main.ADOConnection_sites.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES (?, ?)",
                                         {Value(name), Value(group)});
    }

    // Looks the site up by name, so a test must give its sites different names.
    long long siteGroup(const std::string& name) {
        return main.ADOConnection_sites
            .scalar("SELECT 分组 FROM 网站收藏 WHERE 网站 = ?", {Value(name)})
            .asInt();
    }

    // The rows of the group table in stored order, read apart from the editor.
    std::vector<Group> storedGroups() {
        // A table object of its own is opened on the same connection, so reading moves neither the
        // current row nor the edit state of the table under test, and an edit not yet stored does
        // not show up here.
        store::Table t(main.ADOConnection_sites, "check", "分组");
        t.open();
        std::vector<Group> out;
        for (int i = 0; i < t.recordCount(); ++i) {
            const Value fz = t.storedValue(i, "fz");
            out.push_back(
                {fz.isNull() ? std::nullopt : std::optional<int>(static_cast<int>(fz.asInt())),
                 t.storedValue(i, "分组").asText()});
        }
        return out;
    }

    // A missing button ends just this helper, because a fatal assertion returns from the function
    // it stands in; the calling test is marked failed but runs on.
    void click(const char* button) {
        auto* b = editor->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    std::string currentName() { return main.ADOTable_fz.text("分组"); }

    static std::vector<std::string> itemTexts(const QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }

    // The order of these members matters: the main window is opened on the path of the file, so
    // the file is constructed first and destroyed after the window.
    TempDataFile file;
    TForm_sites main{QString::fromStdString(file.basePath()), file.settings()};
    MessageLog log;
    QStringList& messages = log.texts;
    // Held by pointer because it can be built only after FormCreate has run in SetUp.
    std::unique_ptr<TForm_fz> editor;
};

// The next control that Tab reaches, skipping the parts of a control.
QWidget* nextTabStop(QWidget* from) {
    // The walk ends after one full lap, returning the starting widget if nothing else takes Tab.
    // Visibility and enabled state are not looked at, so the order can be checked on a dialog that
    // is not shown and includes 保存 while it is disabled.
    QWidget* w = from->nextInFocusChain();
    while (w != from && (!(w->focusPolicy() & Qt::TabFocus) || from->isAncestorOf(w)))
        w = w->nextInFocusChain();
    return w;
}

TEST_F(GroupEditorTest, DialogHasItsDesignedControls) {
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("分组"));
    EXPECT_EQ(editor->size(), QSize(205, 323));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize());
    const Qt::WindowFlags flags = editor->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(editor->DBGrid_fz->geometry(), QRect(1, 1, 113, 321));
    EXPECT_EQ(editor->DBGrid_fz->columnWidth(0), 78);
    EXPECT_EQ(editor->DBGrid_fz->columnTitle(0), QStringLiteral("分组"));

    struct Expected {
        const char* name;
        const char* text;
        QRect bounds;
    };
    // The array order is also the expected Tab order, starting from the grid: each button must be
    // the next stop after the one before it, so a new button belongs at its place in that order.
    const Expected buttons[] = {
        {"Button_zj", "增加", {122, 8, 75, 25}},   {"Button_shch", "删除", {122, 36, 75, 25}},
        {"Button_sy", "上移", {122, 63, 75, 25}},  {"Button_xy", "下移", {122, 91, 75, 25}},
        {"Button_bc", "保存", {121, 119, 75, 25}}, {"Button_fh", "返回", {121, 147, 75, 25}},
    };
    QWidget* previous = editor->DBGrid_fz;
    for (const Expected& e : buttons) {
        auto* b = editor->findChild<QPushButton*>(QString::fromLatin1(e.name));
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(e.text)) << e.name;
        EXPECT_EQ(b->geometry(), e.bounds) << e.name;
        EXPECT_EQ(nextTabStop(previous), b) << e.name;
        previous = b;
    }
}

// Both windows are shown first because frame sizes are known only then. Widths of 500 and 205
// leave 147.5 on each side, which cannot be met in whole pixels, so the limit of 2 leaves room for
// one pixel on each axis.
TEST_F(GroupEditorTest, DialogIsCentredOnTheMainWindow) {
    main.setGeometry(150, 120, 500, 400);
    main.show();
    editor->show();
    const QPoint offset = editor->frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

// One starting set of groups and the id the next new group must get. The name becomes part of the
// test name, so it may hold only letters, digits and underscores; the free wording goes into the
// other text.
struct IdCase {
    const char* name;
    const char* what;
    std::vector<Group> groups;  // behind 全部 (id 0)
    int expectedId;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.what; }

class GroupEditorIdTest : public GroupEditorTest, public ::testing::WithParamInterface<IdCase> {};

// The new row goes behind the existing ones even when its id is lower than theirs: with ids 0, 1
// and 3 stored, the result is 0, 1, 3, 2.
TEST_P(GroupEditorIdTest, AddUsesTheLowestFreeId) {
    addGroups(GetParam().groups);
    const std::vector<Group> before = storedGroups();
    click("Button_zj");

    std::vector<Group> expected = before;
    expected.push_back({GetParam().expectedId, "分组"});
    EXPECT_EQ(storedGroups(), expected);
    // The new group is the current row of the grid, ready to be named.
    EXPECT_EQ(main.ADOTable_fz.recNo(), static_cast<int>(expected.size()));
    EXPECT_EQ(main.ADOTable_fz.state(), TableState::Browse);
    // Record numbers count from 1 and grid rows from 0, so four stored groups mean record 4 and
    // grid row 3.
    EXPECT_EQ(editor->DBGrid_fz->currentIndex().row(), static_cast<int>(expected.size()) - 1);
    EXPECT_TRUE(messages.empty());
}

// Id 0 is taken by 全部 in each case. With -1, 256, no id and 1 added, only 0 and 1 count as used,
// which gives 2. With 1, 1 and 2 added there are four rows but three used ids, so the answer is 3,
// where counting rows would give 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupEditorIdTest,
    ::testing::Values(IdCase{"OnlyTheAllGroup", "only 全部", {}, 1},
                      IdCase{"GapAtTwo", "gap at 2", {{1, "新闻"}, {3, "工具"}}, 2},
                      IdCase{"StoredOrderDoesNotMatter",
                             "stored order does not matter",
                             {{2, "b"}, {1, "a"}, {4, "d"}},
                             3},
                      IdCase{"IdsOutsideTheRangeAndNoIdIgnored",
                             "ids outside 0..255 and no id are ignored",
                             {{-1, "neg"}, {256, "big"}, {std::nullopt, "none"}, {1, "a"}},
                             2},
                      IdCase{"SharedIdCountsOnce",
                             "a shared id counts once",
                             {{1, "a"}, {1, "a2"}, {2, "b"}},
                             3}),
    [](const auto& info) { return std::string(info.param.name); });

// The second click must see the row stored by the first: 2 fills the gap, 3 is in use, so 4
// follows.
TEST_F(GroupEditorTest, SecondAddTakesTheNextFreeId) {
    addGroups({{1, "新闻"}, {3, "工具"}});
    click("Button_zj");
    click("Button_zj");
    EXPECT_EQ(
        storedGroups(),
        (std::vector<Group>{{0, "全部"}, {1, "新闻"}, {3, "工具"}, {2, "分组"}, {4, "分组"}}));
}

// Setting the model's data leaves the new name in the row as an unstored edit. Adding has to store
// it before the table moves on to the new row, or the rename would be lost.
TEST_F(GroupEditorTest, AddCommitsANameBeingTypedFirst) {
    addGroups({{1, "新闻"}});
    main.ADOTable_fz.last();
    ASSERT_TRUE(editor->DBGrid_fz->model()->setData(editor->DBGrid_fz->model()->index(1, 0),
                                                    QStringLiteral("要闻"), Qt::EditRole));
    click("Button_zj");
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {1, "要闻"}, {2, "分组"}}));
}

// Ids 1 to 255 together with 全部 at 0 fill the whole range, which makes 256 rows.
TEST_F(GroupEditorTest, AddWithEveryIdInUseTellsTheUserAndAddsNothing) {
    std::vector<Group> groups;
    for (int id = 1; id < 256; ++id) groups.push_back({id, "g" + std::to_string(id)});
    addGroups(groups);
    const std::vector<Group> before = storedGroups();
    ASSERT_EQ(before.size(), 256u);

    click("Button_zj");
    EXPECT_EQ(storedGroups(), before);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("不能再增加分组")))
        << messages[0].toStdString();
    // Browse shows that no half-made new row stays behind in the table after the refusal.
    EXPECT_EQ(main.ADOTable_fz.state(), TableState::Browse);
    EXPECT_FALSE(editor->num());
}

// A second group is present, so the refusal cannot come from a rule about keeping the last
// remaining group.
TEST_F(GroupEditorTest, DeleteRefusesTheAllGroup) {
    addGroups({{1, "新闻"}});
    main.ADOTable_fz.first();
    ASSERT_EQ(currentName(), "全部");
    click("Button_shch");
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {1, "新闻"}}));
}

TEST_F(GroupEditorTest, DeleteRemovesAGroupWithoutAskingAndLeavesItsSites) {
    addGroups({{1, "新闻"}, {2, "工具"}});
    addSite("sina", 1);
    addSite("github", 2);
    main.ADOTable_fz.moveTo(1);
    ASSERT_EQ(currentName(), "新闻");

    click("Button_shch");
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {2, "工具"}}));
    // The row that followed the deleted one becomes current.
    EXPECT_EQ(currentName(), "工具");
    // The site keeps id 1 although no group has that id any more; deleting a group does not
    // rewrite its sites.
    EXPECT_EQ(siteGroup("sina"), 1);
    EXPECT_EQ(siteGroup("github"), 2);
    EXPECT_TRUE(messages.empty());
}

// Both rows count from 0 with 全部 at row 0, so the expected record number is the expected row plus
// 1.
struct MoveCase {
    const char* name;
    const char* what;
    int startRow;
    const char* button;
    std::vector<std::string> expectedOrder;
    int expectedRow;  // where the moved group is afterwards
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class GroupEditorMoveTest : public GroupEditorTest,
                            public ::testing::WithParamInterface<MoveCase> {};

// Ids are not in list order, so that a move that exchanged only names or only
// ids would show.
TEST_P(GroupEditorMoveTest, MovesExchangeWholeRows) {
    // For the case up in the middle, row 2 is B with id 3. The click must leave 全部 0, B 3, A 7, C
    // 5 in the store, with B current at row 1 and record 2.
    const MoveCase& c = GetParam();
    addGroups({{7, "A"}, {3, "B"}, {5, "C"}});
    addSite("a-site", 7);
    addSite("b-site", 3);
    addSite("c-site", 5);
    const std::map<std::string, int> ids = {{"全部", 0}, {"A", 7}, {"B", 3}, {"C", 5}};
    main.ADOTable_fz.moveTo(c.startRow);
    // Taken before the click, to show that the current record follows the moved group and does not
    // stay at its old position.
    const std::string moved = currentName();

    click(c.button);

    std::vector<Group> expected;
    for (const std::string& name : c.expectedOrder) expected.push_back({ids.at(name), name});
    EXPECT_EQ(storedGroups(), expected);
    EXPECT_EQ(main.ADOTable_fz.recNo(), c.expectedRow + 1);
    EXPECT_EQ(currentName(), moved);
    EXPECT_EQ(main.ADOTable_fz.state(), TableState::Browse);
    EXPECT_EQ(editor->DBGrid_fz->currentIndex().row(), c.expectedRow);
    // Sites refer to groups by id. As ids travel with their names, a move needs no change to any
    // site.
    EXPECT_EQ(siteGroup("a-site"), 7);
    EXPECT_EQ(siteGroup("b-site"), 3);
    EXPECT_EQ(siteGroup("c-site"), 5);
}

// A move past either end changes nothing. 全部 is not pinned to the top: moving it down puts A
// first, although the same group cannot be deleted.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupEditorMoveTest,
    ::testing::Values(
        MoveCase{
            "UpOnTheFirstRow", "up on the first row", 0, "Button_sy", {"全部", "A", "B", "C"}, 0},
        MoveCase{
            "DownOnTheLastRow", "down on the last row", 3, "Button_xy", {"全部", "A", "B", "C"}, 3},
        MoveCase{"UpInTheMiddle", "up in the middle", 2, "Button_sy", {"全部", "B", "A", "C"}, 1},
        MoveCase{
            "UpOnTheLastRow", "up on the last row", 3, "Button_sy", {"全部", "A", "C", "B"}, 2},
        MoveCase{
            "DownInTheMiddle", "down in the middle", 1, "Button_xy", {"全部", "B", "A", "C"}, 2},
        MoveCase{"DownOnTheFirstRow",
                 "down on the first row",
                 0,
                 "Button_xy",
                 {"A", "全部", "B", "C"},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed name has to be stored before the exchange, so that B2 and its id 2 arrive together in
// row 1.
TEST_F(GroupEditorTest, MoveCommitsANameBeingTypedAndMovesItWithItsId) {
    addGroups({{1, "A"}, {2, "B"}});
    main.ADOTable_fz.moveTo(2);
    ASSERT_TRUE(editor->DBGrid_fz->model()->setData(editor->DBGrid_fz->model()->index(2, 0),
                                                    QStringLiteral("B2"), Qt::EditRole));
    click("Button_sy");
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {2, "B2"}, {1, "A"}}));
}

TEST_F(GroupEditorTest, AMoveThatFailsHalfwayLeavesBothGroupsAsTheyWere) {
    addGroups({{1, "A"}, {2, "B"}});
    // The store refuses the second of the two writes of the exchange.
    main.ADOConnection_sites.execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON 分组 WHEN OLD.分组 = 'B' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Moving B up writes to A's row, which the trigger lets pass, and to B's row, which it
    // refuses. ABORT undoes only the refused statement, so the write to A's row has to be rolled
    // back separately; otherwise B would be stored twice and A lost.
    main.ADOTable_fz.moveTo(2);
    QPushButton* up = editor->findChild<QPushButton*>(QStringLiteral("Button_sy"));
    ASSERT_NE(up, nullptr);

    up->click();
    ASSERT_EQ(log.errors.size(), 1);
    EXPECT_TRUE(log.errors[0].contains(QStringLiteral("refused"))) << log.errors[0].toStdString();
    const std::vector<Group> unchanged = {{0, "全部"}, {1, "A"}, {2, "B"}};
    EXPECT_EQ(storedGroups(), unchanged);
    EXPECT_EQ(main.ADOTable_fz.state(), TableState::Browse);
    // The window's own table is checked as well as the store, since its rows must also return to
    // the old names or the grid would show an exchange that was not stored.
    EXPECT_EQ(main.ADOTable_fz.storedValue(1, "分组").asText(), "A");
    EXPECT_EQ(main.ADOTable_fz.storedValue(2, "分组").asText(), "B");
}

TEST_F(GroupEditorTest, ClosingShowsTheNewOrderInBothListsOfTheMainWindow) {
    addGroups({{1, "A"}, {2, "B"}, {3, "C"}});
    // addGroups reopens only ADOTable_fz, so the table behind the second list is reopened here to
    // give it a known old order.
    main.ADOTable_zhdfz.close();
    main.ADOTable_zhdfz.open();
    ASSERT_EQ(itemTexts(main.DBLookupComboBox_zhdfz), (std::vector<std::string>{"A", "B", "C"}));
    // B moves above A, giving 全部, B, A, C; then row 3, which is C, is deleted.
    main.ADOTable_fz.moveTo(2);
    click("Button_sy");
    main.ADOTable_fz.moveTo(3);
    click("Button_shch");

    click("Button_fh");
    EXPECT_EQ(itemTexts(main.DBLookupComboBox_fz), (std::vector<std::string>{"全部", "B", "A"}));
    EXPECT_EQ(itemTexts(main.DBLookupComboBox_zhdfz), (std::vector<std::string>{"B", "A"}));
    // The dialog ends as rejected even though its changes are kept, so a caller cannot tell from
    // the result whether anything changed.
    EXPECT_EQ(editor->result(), QDialog::Rejected);
}

// Moving the table to row 0 makes it disagree with the selector, which still shows B. Closing must
// settle this in favour of the selector, or the window would show one group while another is
// current.
TEST_F(GroupEditorTest, ClosingLetsTheSelectorMakeItsShownGroupCurrentAgain) {
    addGroups({{1, "A"}, {2, "B"}});
    main.show();
    ASSERT_NO_FATAL_FAILURE(chooseEntry(main.DBLookupComboBox_fz, QStringLiteral("B")));
    main.ADOTable_fz.moveTo(0);
    click("Button_fh");
    EXPECT_EQ(main.DBLookupComboBox_fz->currentText(), QStringLiteral("B"));
    EXPECT_EQ(currentName(), "B");
}

// The button follows the table's state, not the clicks in the dialog: it is enabled in an edit or
// insert begun from code and disabled again by either storing or cancelling.
TEST_F(GroupEditorTest, SaveIsEnabledOnlyWhileTheGroupsAreEditedOrInserted) {
    addGroups({{1, "新闻"}});
    QPushButton* save = editor->findChild<QPushButton*>(QStringLiteral("Button_bc"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());

    main.ADOTable_fz.moveTo(1);
    ASSERT_TRUE(editor->DBGrid_fz->model()->setData(editor->DBGrid_fz->model()->index(1, 0),
                                                    QStringLiteral("要闻"), Qt::EditRole));
    ASSERT_EQ(main.ADOTable_fz.state(), TableState::Edit);
    EXPECT_TRUE(save->isEnabled());
    click("Button_bc");
    EXPECT_EQ(main.ADOTable_fz.state(), TableState::Browse);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {1, "要闻"}}));

    main.ADOTable_fz.insert();
    EXPECT_TRUE(save->isEnabled());
    main.ADOTable_fz.cancel();
    EXPECT_FALSE(save->isEnabled());
}

// How the dialog is closed, with a rename left uncommitted.
enum class CloseBy { Return, CloseBox };

// The two flags are crossed into four cases, because text still in the cell editor has one more
// step to go, into the row, before it can be stored.
struct RenameCase {
    const char* name;
    const char* what;
    bool inCellEditor;  // still in the grid's cell editor, not yet in the row
    CloseBy closeBy;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.what; }

class GroupEditorRenameTest : public GroupEditorTest,
                              public ::testing::WithParamInterface<RenameCase> {};

TEST_P(GroupEditorRenameTest, AnUncommittedRenameIsKeptOnClose) {
    const RenameCase& c = GetParam();
    addGroups({{1, "新闻"}, {2, "工具"}});
    // Brings the second list up to the old names first, so that the final check shows that closing
    // refreshed it.
    main.ADOTable_zhdfz.close();
    main.ADOTable_zhdfz.open();
    editor->show();
    main.ADOTable_fz.moveTo(1);
    bound::DBGrid* grid = editor->DBGrid_fz;
    const QModelIndex cell = grid->model()->index(1, 0);
    if (c.inCellEditor) {
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* line = qobject_cast<QLineEdit*>(grid->cellEditor());
        ASSERT_NE(line, nullptr);
        line->selectAll();
        typeText(line, QStringLiteral("要闻"));
        ASSERT_EQ(line->text(), QStringLiteral("要闻"));
        // Typing starts the edit; the text stays in the editor until handed over.
        ASSERT_EQ(main.ADOTable_fz.state(), TableState::Edit);
        // The row still has the old name, which proves that the text is in the cell editor alone
        // when the dialog closes.
        ASSERT_EQ(main.ADOTable_fz.text("分组"), "新闻");
    } else {
        ASSERT_TRUE(grid->model()->setData(cell, QStringLiteral("要闻"), Qt::EditRole));
        ASSERT_EQ(main.ADOTable_fz.state(), TableState::Edit);
    }

    if (c.closeBy == CloseBy::Return)
        click("Button_fh");
    else
        editor->close();

    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {1, "要闻"}, {2, "工具"}}));
    EXPECT_EQ(main.ADOTable_fz.state(), TableState::Browse);
    // This list can show the new name only if the rename is stored before the list is read again.
    EXPECT_EQ(itemTexts(main.DBLookupComboBox_zhdfz), (std::vector<std::string>{"要闻", "工具"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupEditorRenameTest,
    ::testing::Values(RenameCase{"InTheRowClosedByReturnButton", "typed into the row, 返回", false,
                                 CloseBy::Return},
                      RenameCase{"InTheRowClosedByCloseBox", "typed into the row, close box", false,
                                 CloseBy::CloseBox},
                      RenameCase{"InTheCellEditorClosedByReturnButton", "in the cell editor, 返回",
                                 true, CloseBy::Return},
                      RenameCase{"InTheCellEditorClosedByCloseBox", "in the cell editor, close box",
                                 true, CloseBy::CloseBox}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a pending rename, a new row in which nothing was typed is dropped on close, so no empty
// group reaches the store.
TEST_F(GroupEditorTest, AnUntouchedNewRowIsNotStoredOnClose) {
    addGroups({{1, "新闻"}});
    main.ADOTable_fz.append();
    click("Button_fh");
    EXPECT_EQ(storedGroups(), (std::vector<Group>{{0, "全部"}, {1, "新闻"}}));
}

}  // namespace
