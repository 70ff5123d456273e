/*
 * Tests the export of sites as .url files, first the writing of one shortcut file by itself and
 * then the whole export from the main window. The shortcut cases compare complete file contents
 * before and after a call. The export tests move the home folder below the test's data folder,
 * insert groups over a connection of their own, show a group in the window and then look at which
 * files appeared. Rows have to be inserted before the window is first asked for, since it is
 * created on first use. The last test calls the export with its own file writer, so that it can
 * hold the work and cancel it midway.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/FavoritesExport.h"
#include "forms/Unit_sites.h"
#include "platform/FileNames.h"
#include "platform/InternetShortcut.h"
#include "platform/UserInfo.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "tests/support/Controls.h"
#include "tests/support/Gate.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tools/SiteGenerator.h"

using store::Value;

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. The expected
// contents in these tests are never empty, so a missing file still fails the comparison.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The assertion ends just this helper, not the test that calls it.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// ---- the shortcut file on its own --------------------------------------------------

struct ShortcutCase {
    const char* name;
    std::optional<QByteArray> before;  // none: no file yet
    // As a site may hold it, with blanks and line breaks around or inside it.
    QString address;
    // The complete file, line ends included.
    QByteArray after;
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

// Lines that stay keep their own line ends, and a replaced URL line keeps the one it had: " url =
// old\n" becomes "URL=u\n". Added lines end in \r\n, and a last line without a break gets one
// first. A missing key goes before the blank lines that close its section. BASEURL and the URL
// keys of other sections are left as they are. In AnsiBytes the two Chinese characters take two
// bytes each, not the three of UTF-8.
const ShortcutCase kShortcutCases[] = {
    {"NewFile", std::nullopt, QStringLiteral("www.a.com"),
     "[InternetShortcut]\r\nURL=www.a.com\r\n"},
    {"OnlyTheUrlKeyOfItsSectionChanges",
     QByteArray("[DEFAULT]\r\nBASEURL=http://old/"
                "\r\n[InternetShortcut]\r\nIconIndex=1\r\nURL=http://old/\r\n"
                "Hot=0\r\n[Other]\r\nURL=keep\r\n"),
     QStringLiteral("http://new/"),
     "[DEFAULT]\r\nBASEURL=http://old/\r\n[InternetShortcut]\r\nIconIndex=1\r\nURL=http://new/\r\n"
     "Hot=0\r\n[Other]\r\nURL=keep\r\n"},
    {"NamesMatchWithoutCaseAndBlanks", QByteArray("[ internetshortcut ]\n url = old\nx=1\n"),
     QStringLiteral("u"), "[ internetshortcut ]\nURL=u\nx=1\n"},
    {"TheFirstSectionCounts",
     QByteArray("[InternetShortcut]\r\nURL=a\r\n[InternetShortcut]\r\nURL=b\r\n"),
     QStringLiteral("c"), "[InternetShortcut]\r\nURL=c\r\n[InternetShortcut]\r\nURL=b\r\n"},
    {"MissingKeyGoesAfterTheSectionsLastLine",
     QByteArray("[InternetShortcut]\r\nIconIndex=0\r\n\r\n[X]\r\ny=2"), QStringLiteral("u"),
     "[InternetShortcut]\r\nIconIndex=0\r\nURL=u\r\n\r\n[X]\r\ny=2"},
    {"MissingKeyAtTheEndOfAFileWithoutLastLineBreak", QByteArray("[InternetShortcut]\nIconIndex=0"),
     QStringLiteral("u"), "[InternetShortcut]\nIconIndex=0\r\nURL=u\r\n"},
    {"MissingSectionIsAppended", QByteArray("[Other]\nx=1"), QStringLiteral("u"),
     "[Other]\nx=1\r\n[InternetShortcut]\r\nURL=u\r\n"},
    {"AddressWithLineBreaksKeepsItsFirstLine", std::nullopt,
     QStringLiteral("\r\n  http://a.com/  \r\nsecond"),
     "[InternetShortcut]\r\nURL=http://a.com/\r\n"},
    {"CarriageReturnAloneEndsALineToo", std::nullopt, QStringLiteral(" \r http://a.com/\rsecond"),
     "[InternetShortcut]\r\nURL=http://a.com/\r\n"},
    {"AnsiBytes", std::nullopt, QStringLiteral("http://例子.cn"),
     "[InternetShortcut]\r\nURL=http://\xC0\xFD\xD7\xD3.cn\r\n"},
};

class ShortcutFile : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutFile, SetsTheUrlKeyAndKeepsEverythingElse) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("site.url"));
    // Without earlier contents the file does not exist, and the call has to create it.
    if (GetParam().before) writeBytes(path, *GetParam().before);

    platform::writeInternetShortcut(path, GetParam().address);

    EXPECT_EQ(fileBytes(path), GetParam().after);
    // Hidden files are listed too, so that a leftover with a leading dot would be noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("site.url")})
        << "a temporary file was left behind";
}

// The last argument makes the case name part of the test name, so the names must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ShortcutFile, ::testing::ValuesIn(kShortcutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the export from the main window ----------------------------------------------

struct Site {
    // The address may be empty or hold nothing but line breaks; the export writes no file for such
    // a site.
    std::string name, address;
};

// A data file with a few groups and the window on it; "Favorites" lives in a
// home folder of the test's own.
class ExportTest : public ::testing::Test {
  protected:
    // The home folder is redirected before anything else, so that no test writes to the real one.
    // Favorites is created here because the export does not do it, as the FavoritesFolderMissing
    // case shows.
    void SetUp() override {
        platform::setHomeFolderForTests(home());
        QDir().mkpath(favorites());
        c.setConnectionString(f.connectionString());
        c.open();
    }
    // The redirection is not held by the fixture and would otherwise carry over into later tests.
    void TearDown() override { platform::setHomeFolderForTests({}); }

    QString home() const { return QString::fromStdString(f.folder()) + QStringLiteral("/home"); }
    // Ends in a slash, so callers append the group's folder directly.
    QString favorites() const { return home() + QStringLiteral("/Favorites/"); }

    // The caller picks the group number, which links the sites to their group. Values are bound
    // and not pasted into the SQL, so names such as "../../up" arrive unchanged.
    void addGroup(int fz, const std::string& name, const std::vector<Site>& sites) {
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (?, ?)", {Value(fz), Value(name)});
        for (const Site& s : sites)
            c.execute("INSERT INTO 网站收藏 (网站, 网址, 分组) VALUES (?, ?, ?)",
                      {Value(s.name), Value(s.address), Value(fz)});
    }

    // Creates the window on the first call, so groups added before that are in the data when it
    // starts. FormCreate has to be called by hand after construction.
    TForm_sites& window() {
        if (!w) {
            w = std::make_unique<TForm_sites>(QString::fromStdString(f.basePath()), f.settings());
            w->FormCreate();
        }
        return *w;
    }

    void showGroup(const QString& name) {
        window().show();
        // An export's progress dialog, when the export took long enough to
        // show one, hands the window its activation back through the platform.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        // A fatal failure in a called helper ends only that helper. The wrapper makes it end this
        // one too, before the chosen entry is checked.
        ASSERT_NO_FATAL_FAILURE(chooseEntry(window().DBLookupComboBox_fz, name));
        ASSERT_EQ(window().DBLookupComboBox_fz->currentText(), name);
    }

    // Every file below the home folder, relative to it.
    std::set<QString> filesAtHome() const {
        // A set, because the directory iterator promises no order.
        std::set<QString> out;
        QDirIterator it(home(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out.insert(QDir(home()).relativeFilePath(it.next()));
        return out;
    }

    // Members are destroyed in reverse order, so the window and the connection are gone before the
    // data file they use.
    TempDataFile f;
    store::Connection c;
    std::unique_ptr<TForm_sites> w;
};

// Five sites give three files: 空 has no address and 空行 only a line break, while 两行 keeps the first
// of its two addresses. The site in 别的 is left out because that group is not shown.
TEST_F(ExportTest, WritesOneShortcutPerSiteWithAnAddressIntoTheGroupsFolder) {
    addGroup(1, "常用",
             {{"百度", "www.baidu.com"},
              {"空", ""},
              {"新浪", "http://sina.com.cn"},
              {"空行", "\r\n"},
              {"两行", "ftp://a.cn\r\nhttp://b.cn"}});
    addGroup(2, "别的", {{"不要", "www.other.com"}});
    showGroup(QStringLiteral("常用"));

    window().shoucangjiaClick();

    EXPECT_EQ(filesAtHome(), (std::set<QString>{QStringLiteral("Favorites/常用/百度.url"),
                                                QStringLiteral("Favorites/常用/新浪.url"),
                                                QStringLiteral("Favorites/常用/两行.url")}));
    EXPECT_EQ(fileBytes(favorites() + QStringLiteral("常用/百度.url")),
              QByteArray("[InternetShortcut]\r\nURL=www.baidu.com\r\n"));
    EXPECT_EQ(fileBytes(favorites() + QStringLiteral("常用/两行.url")),
              QByteArray("[InternetShortcut]\r\nURL=ftp://a.cn\r\n"));
}

// 全部 is no group in the table, yet it names the folder: both sites land in 全部 and none in 一 or 二.
TEST_F(ExportTest, AllGroupsGoIntoTheFolderOfTheirName) {
    addGroup(1, "一", {{"a", "a.com"}});
    addGroup(2, "二", {{"b", "b.com"}});
    showGroup(QStringLiteral("全部"));

    window().shoucangjiaClick();

    EXPECT_EQ(filesAtHome(), (std::set<QString>{QStringLiteral("Favorites/全部/a.url"),
                                                QStringLiteral("Favorites/全部/b.url")}));
}

TEST_F(ExportTest, AnExistingShortcutKeepsItsOtherLines) {
    addGroup(1, "常用", {{"百度", "www.baidu.com"}});
    // The group's folder is already there, which the export must accept.
    QDir().mkdir(favorites() + QStringLiteral("常用"));
    const QString file = favorites() + QStringLiteral("常用/百度.url");
    writeBytes(file, "[InternetShortcut]\r\nURL=http://old/\r\nIconFile=x.ico\r\n");
    showGroup(QStringLiteral("常用"));

    window().shoucangjiaClick();

    EXPECT_EQ(fileBytes(file),
              QByteArray("[InternetShortcut]\r\nURL=www.baidu.com\r\nIconFile=x.ico\r\n"));
}

TEST_F(ExportTest, UnsafeNamesKeepEveryFileInsideOneFolderOfFavorites) {
    const std::vector<Site> sites = {
        {"..", "1.com"}, {"a/b", "2.com"}, {"x:y?", "3.com"}, {"../../up", "4.com"}};
    // Separators, colons and question marks become underscores. A name of two dots alone becomes
    // "_", but dots inside a longer name stay, so "../../up" gives ".._.._up". Group names follow
    // the same rule.
    const std::set<QString> names = {QStringLiteral("_.url"), QStringLiteral("a_b.url"),
                                     QStringLiteral("x_y_.url"), QStringLiteral(".._.._up.url")};
    const struct {
        const char* group;
        const char* folder;
    } groups[] = {{"a/b", "a_b"}, {"..", "_"}, {"x:y?", "x_y_"}};
    int fz = 1;
    for (const auto& g : groups) addGroup(fz++, g.group, sites);

    for (const auto& g : groups) {
        SCOPED_TRACE(g.group);
        showGroup(QString::fromUtf8(g.group));
        window().shoucangjiaClick();
        std::set<QString> expected;
        for (const QString& n : names)
            expected.insert(QStringLiteral("Favorites/") + QString::fromUtf8(g.folder) + u'/' + n);
        // Files of the groups exported earlier are still there, so each round looks only at its
        // own folder.
        std::set<QString> found;
        for (const QString& file : filesAtHome())
            if (file.startsWith(QStringLiteral("Favorites/") + QString::fromUtf8(g.folder) + u'/'))
                found.insert(file);
        EXPECT_EQ(found, expected);
    }
    // Three groups of four files make 12. Joined unchanged to a group's folder, "../../up" would
    // end up directly in the home folder, where it would raise this count.
    EXPECT_EQ(filesAtHome().size(), 3 * names.size()) << "a file landed outside its folder";
}

// Both sites map to the same file, and the sites are written in their order, so the second write
// replaces the URL of the first.
TEST_F(ExportTest, TwoSitesOfOneNameGiveOneFileWithTheLaterAddress) {
    addGroup(1, "常用", {{"重复", "first.com"}, {"中间", "m.com"}, {"重复", "second.com"}});
    showGroup(QStringLiteral("常用"));

    window().shoucangjiaClick();

    EXPECT_EQ(filesAtHome().size(), 2u);
    EXPECT_EQ(fileBytes(favorites() + QStringLiteral("常用/重复.url")),
              QByteArray("[InternetShortcut]\r\nURL=second.com\r\n"));
}

TEST_F(ExportTest, CommitsThePointerAndWhatWasTypedAndReturnsToTheCurrentSite) {
    addGroup(1, "常用", {{"a", "a.com"}, {"b", "b.com"}, {"c", "c.com"}, {"d", "d.com"}});
    showGroup(QStringLiteral("常用"));
    TForm_sites& win = window();
    // Two steps from the first row lead to c, which is record 3 counted from 1 but pointer 2
    // counted from 0; both numbers are checked below.
    win.ADOTable_sites.moveBy(2);
    ASSERT_EQ(win.ADOTable_sites.text("网站"), "c");
    // With everything selected, the typed text replaces the address instead of being added to it.
    win.DBMemo_sites->selectAll();
    QTest::keyClicks(win.DBMemo_sites, QStringLiteral("typed.com"));
    // The new address is still an unsaved edit here. The export has to post it first, or c.url
    // would get the old c.com.
    ASSERT_TRUE(win.ADOTable_sites.modified());

    win.shoucangjiaClick();

    EXPECT_EQ(win.ADOTable_sites.recNo(), 3);
    EXPECT_EQ(win.ADOTable_sites.text("网站"), "c");
    EXPECT_EQ(win.ADOTable_sites.state(), store::TableState::Browse);
    EXPECT_EQ(win.ADOTable_chshh.state(), store::TableState::Browse);
    // Read over the test's own connection and not the window's, so the values must have reached
    // the data file.
    EXPECT_EQ(c.scalar("SELECT 指针 FROM 初始化").asInt(), 2);
    EXPECT_EQ(c.scalar("SELECT 分组 FROM 初始化").asInt(), 1);
    EXPECT_EQ(fileBytes(favorites() + QStringLiteral("常用/c.url")),
              QByteArray("[InternetShortcut]\r\nURL=typed.com\r\n"));
}

// A file that cannot be written stops the export with an error naming it,
// and the site whose file failed is current.
struct FailureCase {
    const char* name;
    // Runs after the window is shown and before the export, and gets the Favorites path with its
    // closing slash.
    std::function<void(const QString& favorites)> arrange;
    // Its base name is also the name of the site that must be current after the failure.
    const char* failingFile;  // relative to Favorites
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Site a has no address, so b is the first one to need a file, and trouble with either folder is
// reported for b.url. In the third case b.url is written normally and c.url fails, because a
// folder of that name is in the way.
const FailureCase kFailures[] = {
    {"FavoritesFolderMissing", [](const QString& fav) { QDir(fav).removeRecursively(); },
     "常用/b.url"},
    {"GroupFolderIsAFile",
     [](const QString& fav) { writeBytes(fav + QStringLiteral("常用"), "x"); }, "常用/b.url"},
    {"ShortcutIsAFolder",
     [](const QString& fav) { QDir().mkpath(fav + QStringLiteral("常用/c.url")); }, "常用/c.url"},
};

class ExportFailure : public ExportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportFailure, NamesTheFileAndStopsAtItsSite) {
    addGroup(1, "常用", {{"a", ""}, {"b", "b.com"}, {"c", "c.com"}, {"d", "d.com"}});
    showGroup(QStringLiteral("常用"));
    // Starts the export from d, so the row found afterwards cannot simply be the one that was
    // current before.
    window().ADOTable_sites.moveBy(3);
    GetParam().arrange(favorites());

    const std::string error = errorOf([&] { window().shoucangjiaClick(); });

    const QString failing = favorites() + QString::fromUtf8(GetParam().failingFile);
    // The message shows the path with the platform's own separators, so the expected path is
    // converted before the search.
    EXPECT_NE(error.find(QDir::toNativeSeparators(failing).toStdString()), std::string::npos)
        << error;
    EXPECT_EQ(window().ADOTable_sites.text("网站"),
              QFileInfo(failing).completeBaseName().toStdString());
    // Site d follows the failing one; its missing file shows that the export stopped and did not
    // just skip a site.
    EXPECT_FALSE(QFileInfo::exists(favorites() + QStringLiteral("常用/d.url")));
    // The pointer still names d, three steps from the first row: it was stored before the files
    // were written, and the failure does not change it.
    EXPECT_EQ(c.scalar("SELECT 指针 FROM 初始化").asInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A long export runs with the window responsive and shows its progress;
// cancelling it stops the writing and brings back the site that was current.
TEST_F(ExportTest, LongExportShowsProgressAndCanBeCancelled) {
    tools::fillSites(c, 400, 1, 3);
    // Worked out from the rows with the platform functions for addresses and file names. Sites
    // without a usable address are left out, and names that turn into the same file name count
    // once, as they do on disk.
    std::set<QString> expected;
    store::Statement st(c, "SELECT 网站, 网址 FROM 网站收藏");
    while (st.step())
        if (!platform::shortcutAddress(QString::fromStdString(st.column(1).asText())).isEmpty())
            expected.insert(
                QStringLiteral("Favorites/分组1/") +
                platform::safeFileNameComponent(QString::fromStdString(st.column(0).asText())) +
                QStringLiteral(".url"));
    showGroup(QStringLiteral("分组1"));
    TForm_sites& win = window();
    win.ADOTable_sites.moveBy(123);
    // Identifies the site by its row and not its position, and is compared after both the
    // cancelled and the full export.
    const auto current = win.ADOTable_sites.currentRowid();

    // The export is held after 60 files until the dialog's 取消 was clicked.
    Gate gate;
    // Atomic because the writer runs on the thread that does the work, while the window thread
    // runs the timer below.
    std::atomic<int> writes = 0;
    const forms::ShortcutWriter held = [&](const QString& file, const QString& address) {
        // The 60th call waits here before its file is written, so the export can neither finish
        // nor move on while the dialog is awaited.
        if (++writes == 60) gate.pass();
        platform::writeInternetShortcut(file, address);
    };
    int ticksWhileHeld = 0;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (!gate.reached()) return;
        // Counts timer ticks while the writer is held, which can happen only if the window thread
        // keeps handling events.
        ++ticksWhileHeld;
        auto* dialog = win.findChild<QProgressDialog*>();
        // The dialog may not have appeared yet; the next tick looks again, and the gate stays shut
        // until then.
        if (!dialog || !dialog->isVisible()) return;
        dialog->findChild<QPushButton*>()->click();
        // Opened after the click, so the cancellation is already requested when the writer goes
        // on.
        gate.open();
    });
    canceller.start(5);
    // Called directly and not through shoucangjiaClick, because this way the writer can be passed
    // in.
    forms::exportFavorites(win.ADOTable_chshh, win.ADOTable_sites, QStringLiteral("分组1"), &win,
                           held);
    canceller.stop();

    EXPECT_GT(ticksWhileHeld, 0);
    EXPECT_EQ(win.findChild<QProgressDialog*>(), nullptr);
    const size_t written = filesAtHome().size();
    // The held 60th file is still written once the gate opens, and the cancellation takes effect
    // before the remaining ones are done.
    EXPECT_GE(written, 60u);
    EXPECT_LT(written, expected.size());
    EXPECT_EQ(win.ADOTable_sites.currentRowid(), current);

    // A full export over the files of the cancelled one has to end with exactly the expected set.
    win.shoucangjiaClick();

    EXPECT_EQ(filesAtHome(), expected);
    EXPECT_EQ(win.ADOTable_sites.currentRowid(), current);
}

}  // namespace
