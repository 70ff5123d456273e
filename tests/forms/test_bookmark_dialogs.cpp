/*
 * Drives the import and export dialogs of a sites window through the grid's pop-up menu, then
 * tests forms::runInBackground on a bare widget. A modal dialog blocks the code that opens it, so
 * a dialog test hands chooseFromPopupMenu a handler that fills in the dialog from inside its event
 * loop. Once the dialog is closed, the test body checks the recorded messages, the grid, the
 * tables and the written file. The background tests are built alike: what cancels the work, quits
 * the application or gives input is a timer started beforehand, because runInBackground returns
 * only when the work has ended.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include <ostream>

#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "exchange/Source.h"
#include "forms/BackgroundWork.h"
#include "forms/Unit_dc.h"
#include "forms/Unit_dr.h"
#include "tests/forms/SitesWindowFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Recorders.h"
#include "tests/support/Typing.h"

namespace {

// Links outside every folder, a folder named after an existing group and a
// nested folder that needs a new group.
const char* const kBookmarks = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><A HREF="www.sina.com">新浪</A>
    <DT><A HREF="https://www.qt.io/">Qt</A>
    <DD>界面工具包
    <DT><H3>工具</H3>
    <DL><p>
        <DT><A HREF="https://cmake.org/">CMake</A>
        <DT><H3>构建</H3>
        <DL><p>
            <DT><A HREF="https://ninja-build.org/">Ninja</A>
        </DL><p>
    </DL><p>
</DL><p>
)";

// A check box or radio button takes clicks on its box and its text only,
// not on the rest of its width in a layout.
void clickIndicator(QAbstractButton* button) {
    // QTest clicks the centre of a widget by default, which in a wide layout can lie to the right
    // of the text. Six pixels from the left edge at half the height lands on the box.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Takes its list by value, so the caller's list keeps its order. Sorting both sides makes a
// comparison independent of row order, while repeated names still count.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test a shown window, a folder for its files and a record of the messages. The window
// comes from SitesWindowFixture and is reached through w() once openWindow has run.
class BookmarkDialogsTest : public ::testing::Test, public SitesWindowFixture {
  protected:
    // A failed assertion here makes GoogleTest skip the test body. The window has to be on screen
    // before the tests send keys and clicks to it.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        openWindow();
        w().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    }

    // Throws because the ASSERT macros work only in functions that return void. The file is closed
    // when f goes out of scope, so its bytes are written out by the time the caller has the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the test file");
        f.write(bytes);
        return path;
    }

    // Opens the grid's pop-up menu as the menu key does and chooses the
    // entry with the keyboard; handle runs in the modal dialog this opens.
    template <class Dialog>
    void chooseFromPopupMenu(const QString& entry, std::function<void(Dialog&)> handle) {
        // Queued before the menu is used, because the Return key press at the end comes back only
        // after the dialog has closed. The zero timer then fires in the dialog's own event loop.
        QTimer::singleShot(0, &w(), [handle] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            // The cast gives null both when no modal widget is active and when it is of another
            // type; either way the handler is not run.
            if (!dialog) {
                ADD_FAILURE() << "the dialog did not open";
                // A different dialog would keep the Return key press below waiting for good, so it
                // is closed to let the test go on and report the failure.
                if (QWidget* other = QApplication::activeModalWidget()) other->close();
                return;
            }
            handle(*dialog);
        });
        // The event carries the position twice, in the grid's coordinates and in those of the
        // screen, and both name the same point.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                  w().DBGrid_bg->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(w().DBGrid_bg, &menuKey);
        QMenu* menu = w().PopupMenu_sites;
        ASSERT_TRUE(menu->isVisible());
        // Each Down key moves the highlight by one entry, so as many presses as there are actions
        // are enough to reach any entry that can be chosen.
        for (int i = 0; i < menu->actions().size(); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() && menu->activeAction()->text() == entry) break;
        }
        // The loop also ends when no entry matched, so the match is checked again before Return
        // triggers whatever is highlighted.
        ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == entry);
        // Returns after the dialog has closed. Handlers may therefore capture the test's local
        // variables by reference.
        QTest::keyClick(menu, Qt::Key_Return);
    }

    long long count(const char* sql) { return w().ADOConnection_sites.scalar(sql).asInt(); }

    // Removed with its contents when the test ends, so files of one test are not seen by the next.
    QTemporaryDir folder;
    // The tests read errors, texts and questions from it after the dialog has closed; answer is
    // set beforehand and is the reply to a question.
    MessageLog messages;
};

// One row of the import test: what is shown and chosen before the import, and what the window must
// show afterwards.
struct ImportCase {
    const char* name;
    QString shownGroup;       // before the import
    bool duplicates;          // 分组里已有相同网址的网站也导入
    QString groupShownAfter;  // the group of the links outside every folder
    // Compared after sorting, so the names may be listed in any order.
    std::vector<std::string> gridAfter;
    // Split at line breaks and searched for line by line, so a row may leave out lines it does not
    // care about, as DuplicatesToo does with the new groups.
    QString summary;  // lines the summary holds
};

// GoogleTest finds this by the argument's namespace and prints the case name in place of the bytes
// of the struct.
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from BookmarkDialogsTest.
class ImportThroughMenu : public BookmarkDialogsTest,
                          public ::testing::WithParamInterface<ImportCase> {};

// The default target is the group shown, or a new group 导入 while 全部 is
// shown; the link whose address its group already has is left out unless
// duplicates are asked for.
TEST_P(ImportThroughMenu, ImportsIntoFoldersAndTargetAndShowsTheTarget) {
    const ImportCase& c = GetParam();
    chooseGroup(c.shownGroup);
    const QString file = writeFile(QStringLiteral("bookmarks.html"), kBookmarks);

    chooseFromPopupMenu<TForm_dr>(QStringLiteral("导入…"), [&](TForm_dr& d) {
        // The file choice must be the preselected one, since the test types a path without
        // choosing it first.
        EXPECT_TRUE(d.RadioButton_wj->isChecked());
        retype(d.Edit_wj, file);
        // A click toggles the box, so this counts on the box being clear when the dialog opens.
        if (c.duplicates) clickIndicator(d.CheckBox_cf);
        QTest::mouseClick(d.Button_dr, Qt::LeftButton);
    });

    // Checked first, so that a failed import shows its error text and not just a wrong number of
    // messages.
    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    ASSERT_EQ(messages.texts.size(), 1);
    for (const QString& line : c.summary.split('\n'))
        EXPECT_TRUE(messages.texts[0].contains(line)) << messages.texts[0].toStdString();
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), c.groupShownAfter);
    EXPECT_EQ(sorted(gridNames()), sorted(c.gridAfter));
    // The new nested group is in both group lists at once.
    EXPECT_GE(w().DBLookupComboBox_fz->findText(QStringLiteral("工具 / 构建")), 0);
    // The join follows the site's group number to the group's name, which shows that Ninja was
    // filed under the new group and that the group exists. A nested folder's name is its path
    // joined with " / ".
    EXPECT_EQ(count("SELECT COUNT(*) FROM 网站收藏 s JOIN 分组 g ON g.fz = s.分组 "
                    "WHERE g.分组 = '工具 / 构建' AND s.网站 = 'Ninja'"),
              1);
    // CMake's folder has the name of an existing group, so its row must carry that group's number,
    // 2.
    EXPECT_EQ(count("SELECT COUNT(*) FROM 网站收藏 WHERE 网站 = 'CMake' AND 分组 = 2"), 1);
}

// The file holds four links: 新浪, Qt, CMake and Ninja. With 新闻 shown, the address of 新浪 is already
// there as sina, so 4 - 1 = 3 are imported and the grid grows from three names to four. With
// duplicates asked for, all four go in and the grid has five. With 全部 shown, the new group 导入
// starts empty, so nothing counts as a duplicate although sina is in 新闻, and the new groups are 导入
// and 工具 / 构建, two in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportThroughMenu,
    ::testing::Values(
        ImportCase{"IntoTheGroupShown",
                   QStringLiteral("新闻"),
                   false,
                   QStringLiteral("新闻"),
                   {"sina", "163", "cnblogs", "Qt"},
                   QStringLiteral("导入的网站: 3 个\n新建的分组: 1 个 (工具 / 构建)\n"
                                  "跳过的重复网站: 1 个")},
        ImportCase{"DuplicatesToo",
                   QStringLiteral("新闻"),
                   true,
                   QStringLiteral("新闻"),
                   {"sina", "163", "cnblogs", "新浪", "Qt"},
                   QStringLiteral("导入的网站: 4 个\n跳过的重复网站: 0 个")},
        ImportCase{"IntoANewGroupWhileAllAreShown",
                   QStringLiteral("全部"),
                   false,
                   QStringLiteral("导入"),
                   {"新浪", "Qt"},
                   QStringLiteral("导入的网站: 4 个\n新建的分组: 2 个\n跳过的重复网站: 0 个")}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong path is a mistake the user can correct in the dialog, so it must stay open, and the
// handler has to leave it through Button_qx.
TEST_F(BookmarkDialogsTest, ASourceThatCannotBeFoundKeepsTheDialogOpenAndChangesNothing) {
    const long long groups = count("SELECT COUNT(*) FROM 分组");
    const QString missing = folder.filePath(QStringLiteral("不存在.html"));
    bool stayedOpen = false;
    chooseFromPopupMenu<TForm_dr>(QStringLiteral("导入…"), [&](TForm_dr& d) {
        retype(d.Edit_wj, missing);
        QTest::mouseClick(d.Button_dr, Qt::LeftButton);
        // Read inside the handler, because the dialog is closed by the time the test body goes on.
        stayedOpen = d.isVisible();
        QTest::mouseClick(d.Button_qx, Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen);
    // A missing file arrives as a plain message in texts, while a file with unusable content is
    // reported through errors in the next test.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(missing)) << messages.texts[0].toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 分组"), groups);
}

TEST_F(BookmarkDialogsTest, AFileThatIsNoBookmarkFileIsReportedByNameAndNothingIsWritten) {
    const long long sites = count("SELECT COUNT(*) FROM 网站收藏");
    const long long groups = count("SELECT COUNT(*) FROM 分组");
    // The length is passed because the bytes include zeros; without it the array would end at the
    // first of them. The 16 are 8 + 4 + 4 bytes.
    const QString binary =
        writeFile(QStringLiteral("picture.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // The handler does not click Button_qx, so the dialog must close by itself even though the
    // import fails; otherwise the test would hang.
    chooseFromPopupMenu<TForm_dr>(QStringLiteral("导入…"), [&](TForm_dr& d) {
        retype(d.Edit_wj, binary);
        QTest::mouseClick(d.Button_dr, Qt::LeftButton);
    });
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(binary)) << messages.errors[0].toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM 网站收藏"), sites);
    EXPECT_EQ(count("SELECT COUNT(*) FROM 分组"), groups);
    // The window goes on working.
    EXPECT_EQ(w().DBLookupComboBox_fz->currentText(), QStringLiteral("全部"));
    // The five sites the data starts with, the same number the export dialog offers below.
    EXPECT_EQ(gridNames().size(), 5u);
}

struct ExportCase {
    const char* name;
    bool inViewOnly;
    // Also gives the number of sites the closing message must name.
    std::vector<std::string> links;  // in the file, in order
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class ExportThroughMenu : public BookmarkDialogsTest,
                          public ::testing::WithParamInterface<ExportCase> {};

// The file is read back through exchange::Source and not compared as text, so the test fixes the
// names and their order but not the markup.
TEST_P(ExportThroughMenu, WritesABookmarkFileTheImportReads) {
    const ExportCase& c = GetParam();
    chooseGroup(QStringLiteral("工具"));
    const QString path = folder.filePath(QStringLiteral("导出.html"));
    chooseFromPopupMenu<TForm_dc>(QStringLiteral("导出书签文件…"), [&](TForm_dc& d) {
        // Both counts are on the buttons before either is chosen: five sites in the data, two of
        // them in the group 工具 that is shown.
        EXPECT_TRUE(d.RadioButton_qb->text().contains(QStringLiteral("5 个")));
        EXPECT_TRUE(d.RadioButton_dq->text().contains(QStringLiteral("2 个")));
        // The AllSites case clicks neither button, so exporting everything has to be the
        // preselected choice.
        if (c.inViewOnly) clickIndicator(d.RadioButton_dq);
        retype(d.Edit_wj, path);
        QTest::mouseClick(d.Button_dc, Qt::LeftButton);
    });

    ASSERT_TRUE(messages.errors.isEmpty()) << messages.errors.join('\n').toStdString();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(
        QStringLiteral("已导出 %1 个网站").arg(static_cast<int>(c.links.size()))))
        << messages.texts[0].toStdString();
    const exchange::BookmarkList list =
        exchange::Source{exchange::Source::Kind::BookmarkFile, path.toStdString()}.read();
    std::vector<std::string> names;
    for (const exchange::Bookmark& b : list.bookmarks()) names.push_back(b.name);
    EXPECT_EQ(names, c.links);
}

// Both cases run with 工具 shown. AllSites still expects the names of other groups, while
// SitesInView expects the two of that group.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportThroughMenu,
    ::testing::Values(ExportCase{"AllSites", false, {"sina", "163", "cnblogs", "baidu", "github"}},
                      ExportCase{"SitesInView", true, {"baidu", "github"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BookmarkDialogsTest, ExportAsksBeforeAnExistingFileIsReplaced) {
    const QString path = writeFile(QStringLiteral("old.html"), "keep me");
    // Has to be set before the click on Button_dc, which asks the question and gets this reply at
    // once.
    messages.answer = false;
    bool stayedOpen = false;
    chooseFromPopupMenu<TForm_dc>(QStringLiteral("导出书签文件…"), [&](TForm_dc& d) {
        retype(d.Edit_wj, path);
        QTest::mouseClick(d.Button_dc, Qt::LeftButton);
        stayedOpen = d.isVisible();
        QTest::mouseClick(d.Button_qx, Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.questions.size(), 1);
    EXPECT_TRUE(messages.questions[0].contains(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Opening a file for writing empties it, so unchanged contents show that the refusal came
    // before the file was touched.
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

// ---- work in the background ---------------------------------------------------------

class BackgroundWorkTest : public ::testing::Test {
  protected:
    // Parent of the progress dialog, which the tests find among its children, and context object
    // of the timers.
    QWidget window;
};

TEST_F(BackgroundWorkTest, CancelInTheProgressDialogStopsTheWork) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Clicks 取消 once the dialog shows.
    QTimer poll;
    // The dialog is not there from the start, so a tick that finds none, or a hidden one, waits
    // for the next. The one push button in it is 取消.
    QObject::connect(&poll, &QTimer::timeout, &window, [this] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible()) return;
        if (auto* cancel = dialog->findChild<QPushButton*>()) cancel->click();
    });
    poll.start(20);
    bool sawCancel = false;
    const bool done = forms::runInBackground(&window, QStringLiteral("正在工作..."),
                                             [&](const store::Progress& progress) {
                                                 // The loop has no end of its own and stops only on
                                                 // cancellation. The remainder keeps the position
                                                 // below the total of 100 while i grows: 250 is
                                                 // reported as 50.
                                                 for (std::int64_t i = 0;; ++i) {
                                                     // False from progress is the request to stop. The
                                                     // work answers by throwing Cancelled, which the
                                                     // caller sees as a false result and not as an
                                                     // exception.
                                                     if (!progress(i % 100, 100)) {
                                                         sawCancel = true;
                                                         throw store::Cancelled();
                                                     }
                                                     QThread::msleep(2);
                                                 }
                                             });
    EXPECT_FALSE(done);
    EXPECT_TRUE(sawCancel);
}

// Lets the work end once the window thread has done what the test asks.
class WorkGate {
  public:
    // The flag is set under the mutex, so a thread about to wait either sees it or is already
    // waiting when the notification comes.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // The condition is checked before the first wait and after each wake-up, so a gate opened
    // earlier does not block and a spurious wake-up does not let the work through.
    void waitOpen() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    // Never set back to false, so a gate serves for one opening.
    bool open_ = false;
};

TEST_F(BackgroundWorkTest, InputToTheWindowWhileTheWorkRunsNeverReachesIt) {
    auto* button = new QPushButton(QStringLiteral("按钮"), &window);
    auto* edit = new QLineEdit(&window);
    // The window has no layout, and both children start at its top left corner; moving the field
    // keeps it from covering the button.
    edit->move(0, 40);
    auto* save = new QAction(&window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    int clicks = 0;
    int saves = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });
    window.show();
    window.activateWindow();
    // Typing and shortcuts go to the active window, so without this the counts of zero below could
    // come from missing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    WorkGate inputGiven;
    // In the quiet moment after the work started: a click on the button the
    // way the system delivers it and the way a test sends it, typing, and
    // the window's shortcut.
    QTimer::singleShot(20, &window, [&] {
        // Sent to the native window, so Qt itself looks up the widget under the point. The button
        // is a direct child, so its geometry is already in window coordinates.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->geometry().center());
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        // Opened last, so the work cannot end before the whole input has been given.
        inputGiven.open();
    });
    // The work waits for the timer above, so this returns only if runInBackground keeps the window
    // thread's events running meanwhile.
    EXPECT_TRUE(forms::runInBackground(&window, QStringLiteral("正在工作..."),
                                       [&](const store::Progress&) { inputGiven.waitOpen(); }));
    // Input that was merely put off would be delivered here and show up in the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(edit->text().toStdString(), "");

    // Once the work is done the window takes input again.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(edit, QStringLiteral("abc"));
    // One click and one "abc" also show that nothing from the blocked phase was replayed later.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->text().toStdString(), "abc");
}

TEST_F(BackgroundWorkTest, QuittingCancelsTheWorkAndWaitsOnlyForTheCancellation) {
    bool done = true;
    bool sawCancel = false;
    for (const int quitAfterMs : {50, 600}) {  // in the quiet moment, and with the dialog shown
        SCOPED_TRACE(quitAfterMs);
        sawCancel = false;
        // Started from a timer so that the work begins inside exec(), since quit has an effect
        // only on a running event loop.
        QTimer::singleShot(0, &window, [&] {
            QTimer::singleShot(quitAfterMs, qApp, &QCoreApplication::quit);
            // Work that, not cancelled, would run for about ten seconds.
            done = forms::runInBackground(&window, QStringLiteral("正在工作..."),
                                          [&](const store::Progress& progress) {
                                              for (int i = 0; i < 5000; ++i) {
                                                  if (!progress(i, 5000)) {
                                                      sawCancel = true;
                                                      throw store::Cancelled();
                                                  }
                                                  QThread::msleep(2);
                                              }
                                          });
        });
        // Returns after the timer's handler has, so done and sawCancel hold this pass's outcome.
        QApplication::exec();
        EXPECT_FALSE(done);
        EXPECT_TRUE(sawCancel);
    }
}

// Unlike Cancelled, which becomes a false result, any other exception of the work has to come out
// of runInBackground with its text unchanged.
TEST_F(BackgroundWorkTest, TheWorksErrorReachesTheCaller) {
    const std::string error = errorOf([this] {
        forms::runInBackground(
            &window, QStringLiteral("正在工作..."),
            [](const store::Progress&) { throw std::runtime_error("文件 a.html 无法读取"); });
    });
    EXPECT_EQ(error, "文件 a.html 无法读取");
}

// The work writes to a local variable of the caller, which is readable as soon as the call has
// returned.
TEST_F(BackgroundWorkTest, WorkThatEndsReturnsTrueWithItsResult) {
    int result = 0;
    EXPECT_TRUE(forms::runInBackground(&window, QStringLiteral("正在工作..."),
                                       [&](const store::Progress&) { result = 42; }));
    EXPECT_EQ(result, 42);
}

}  // namespace
