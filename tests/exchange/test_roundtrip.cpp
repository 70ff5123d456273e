/*
 * Checks that what the exporter writes can be read back with groups, names, addresses and notes
 * intact, and that folders of shortcut files are read and rewritten in several encodings. The
 * fixture holds two data files: a test fills the source, exports it into a temporary folder,
 * imports the result into the target and compares both as lines of text. Some tests stop halfway
 * and look at the written text or at what the reader alone makes of it. The last two tests need no
 * data file and work on shortcuts they write themselves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "exchange/BookmarkHtmlReader.h"
#include "exchange/ExchangeError.h"
#include "exchange/Exporter.h"
#include "exchange/FavoritesFolderReader.h"
#include "exchange/Importer.h"
#include "platform/Ansi.h"
#include "platform/FileNames.h"
#include "platform/InternetShortcut.h"
#include "tests/exchange/ExchangeTesting.h"

using exchange::Exporter;
using exchange::ExportResult;
using exchange::Importer;
using exchange_testing::linesOf;
using exchange_testing::readFile;
using exchange_testing::writeFile;
using store::Value;

namespace {

struct Site {
    std::string name, address, notes;
};

// A group's name and its sites, as the window would list them.
using Collection = std::vector<std::pair<std::string, std::vector<Site>>>;

std::vector<std::string> flat(const Collection& collection) {
    std::vector<std::string> out;
    for (const auto& [group, sites] : collection)
        for (const Site& s : sites)
            out.push_back(group + " | " + s.name + " | " + s.address + " | " + s.notes);
    return out;
}

// The groups of a data file other than 全部 and those named in leaveOut,
// in list order, each with its sites in stored order; empty groups left out.
Collection collectionOf(store::Connection& c, const std::vector<std::string>& leaveOut = {}) {
    Collection out;
    // SQL promises no order by itself, and the tests compare positions as well as contents, so
    // both queries sort by rowid.
    store::Statement groups(c, "SELECT fz, 分组 FROM 分组 WHERE 分组 <> '全部' ORDER BY rowid");
    while (groups.step()) {
        const std::string name(groups.text(1));
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
        std::vector<Site> sites;
        store::Statement s(c,
                           "SELECT 网站, 网址, 内容 FROM 网站收藏 WHERE 分组 = ? ORDER BY rowid");
        s.bind(1, Value(groups.columnInt(0)));
        while (s.step())
            sites.push_back(
                {std::string(s.text(0)), std::string(s.text(1)), std::string(s.text(2))});
        if (!sites.empty()) out.emplace_back(name, std::move(sites));
    }
    return out;
}

// Texts that a bookmark file must carry through unchanged.
const Collection kAwkward{
    {"新闻",
     {{"人民日报", "http://people.com.cn/", "中文备注\r\n第二行"},
      {"Quotes \"and\" 'marks'", "http://q.example/?a=1&b=\"2\"&c='3'", "a < b && c > d"},
      {"  leading and trailing  ", " http://spaced.example/ ", "  indented\n\ttabbed\t\n"},
      {"Lone\rCR", "http://cr.example/", "one\rtwo\r\n\r\nthree\n"},
      {"   ", "http://blank-name.example/", ""},
      {"Tab\tinside", "javascript:alert('x<y')", "&amp; is not an ampersand; &#13; is text"},
      {"Line\nbreak in name", "file:///C:/Program%20Files/x.html",
       "<DT><A HREF=x>not a link</A>"}}},
    {"工具 / Linux", {{"Kernel", "https://kernel.org/", ""}}},
    {"  <&> \"group\"  ", {{"&nbsp;", "http://e.example/", " "}}},
    {"一样的名字", {{"Dup", "http://dup/", "1"}, {"Dup", "http://dup/", "2"}}},
};

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        source = exchange_testing::openData(from);
        target = exchange_testing::openData(to);
    }

    // Numbers the groups 1, 2, 3 in the order given and stores each site with its group's number.
    // Tests that pick sites by rowid count on the sites going in one by one in that order. Call it
    // once per data file, as the numbering starts at 1 again.
    void fill(const Collection& collection) {
        long long id = 1;
        for (const auto& [group, sites] : collection) {
            source->execute("INSERT INTO 分组 (fz, 分组) VALUES (?, ?)", {Value(id), Value(group)});
            for (const Site& s : sites)
                source->execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, ?, ?)",
                                {Value(s.name), Value(s.address), Value(s.notes), Value(id)});
            ++id;
        }
    }

    exchange::ImportResult importFile(const std::string& path) {
        exchange::ImportOptions options;
        options.duplicates = true;
        return Importer(*target).run(exchange::Source::detect(path), options);
    }

    std::string file(const char* name) const { return folder.filePath(name).toStdString(); }

    // Members are destroyed from last to first, so the connections go before the data files they
    // are open on. Keep that order.
    QTemporaryDir folder;
    TempDataFile from, to;
    std::unique_ptr<store::Connection> source, target;
};

// kAwkward has 7 + 1 + 1 + 2 = 11 sites in 4 groups. Comparing the flattened lists also pins the
// order and each space, tab and line break.
TEST_F(RoundTrip, ExportThenImportGivesBackTheSameGroupsNamesAddressesAndNotes) {
    fill(kAwkward);
    const ExportResult exported = Exporter(*source).exportAll(file("all.html"));
    EXPECT_EQ(exported.exported, 11);
    EXPECT_EQ(exported.folders, 4);

    const exchange::ImportResult imported = importFile(file("all.html"));
    EXPECT_EQ(imported.imported, 11);
    EXPECT_EQ(imported.unreadable, 0);
    EXPECT_EQ(flat(collectionOf(*target)), flat(kAwkward));
}

// Covers three ways of being in no group: the number 77, which no group here has, NULL, and 0,
// which fill does not give out. The importer gathers these sites in a group 导入, which is listed
// before G although the site in G was stored first.
TEST_F(RoundTrip, SitesOutsideEveryGroupComeBackOutsideEveryFolder) {
    fill({{"G", {{"in group", "http://g/", ""}}}});
    source->execute(
        "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('orphan', 'http://o/', '', 77),"
        " ('no group', 'http://n/', '', NULL), ('all', 'http://all/', '', 0)");
    Exporter(*source).exportAll(file("top.html"));

    const exchange::ImportResult r = importFile(file("top.html"));
    ASSERT_TRUE(r.outsideGroup);
    EXPECT_EQ(
        flat(collectionOf(*target)),
        (std::vector<std::string>{"导入 | orphan | http://o/ | ", "导入 | no group | http://n/ | ",
                                  "导入 | all | http://all/ | ", "G | in group | http://g/ | "}));
}

// Folders come in group order, A before B, although b1 (rowid 4) is chosen first; inside a folder
// the chosen order holds, so a2 precedes a1. Row 99 matches nothing and is not counted. The
// address of row 3 is only blanks and counts as none. That leaves 3 sites in 2 folders, as nothing
// from C was chosen.
TEST_F(RoundTrip, ExportOfChosenSitesKeepsTheirOrderAndLeavesOutSitesWithoutAddress) {
    fill({{"A", {{"a1", "http://a1/", ""}, {"a2", "http://a2/", ""}, {"empty", "  ", ""}}},
          {"B", {{"b1", "http://b1/", ""}}},
          {"C", {{"c1", "http://c1/", ""}}}});
    // rowids follow the order of filling: a1 1, a2 2, empty 3, b1 4, c1 5; 99 is gone.
    const ExportResult r = Exporter(*source).exportSites(file("some.html"), {4, 2, 99, 3, 1});
    EXPECT_EQ(r.exported, 3);
    EXPECT_EQ(r.folders, 2);
    EXPECT_EQ(r.withoutAddress, 1);
    EXPECT_EQ(linesOf(exchange::BookmarkHtmlReader().readFile(file("some.html"))),
              (std::vector<std::string>{"A | a2 | http://a2/ | ", "A | a1 | http://a1/ | ",
                                        "B | b1 | http://b1/ | "}));
}

// Looks at the text itself, since reading it back would not show a missing doctype or meta tag.
// The eight spaces before DD are part of the expected text, so a change of indentation fails here.
TEST_F(RoundTrip, WritesUtf8WithItsMetaTagAndTheBookmarkDoctype) {
    fill({{"组", {{"名", "http://x/", "备注"}}}});
    Exporter(*source).exportAll(file("b.html"));
    const std::string text = readFile(file("b.html"));
    EXPECT_TRUE(text.starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>")) << text;
    EXPECT_NE(text.find("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"),
              std::string::npos);
    EXPECT_NE(text.find("<DT><H3>组</H3>"), std::string::npos) << text;
    EXPECT_NE(text.find("<DT><A HREF=\"http://x/\">名</A>\n        <DD>备注\n"), std::string::npos)
        << text;
}

TEST_F(RoundTrip, AddressesWithoutASchemeAreWrittenAsTheProgramOpensThem) {
    fill({{"G",
           {{"typed", "www.c.example/path?q=1&r=2", ""},
            {"port", "localhost:3000/x", ""},
            {"web", "https://s.example/", ""},
            {"upper", "HTTP://U.EXAMPLE/", ""},
            {"mail", "mailto:li@example.com", ""}}}});
    Exporter(*source).exportAll(file("b.html"));

    const std::string text = readFile(file("b.html"));
    EXPECT_NE(text.find("HREF=\"http://www.c.example/path?q=1&amp;r=2\""), std::string::npos)
        << text;
    EXPECT_EQ(linesOf(exchange::BookmarkHtmlReader().readFile(file("b.html"))),
              (std::vector<std::string>{
                  "G | typed | http://www.c.example/path?q=1&r=2 | ",
                  "G | port | http://localhost:3000/x | ", "G | web | https://s.example/ | ",
                  "G | upper | HTTP://U.EXAMPLE/ | ", "G | mail | mailto:li@example.com | "}));
}

// Fails in two ways: a missing folder has to raise an error that names the path, and a progress
// callback returning false has to leave the earlier file as it was.
TEST_F(RoundTrip, AFailedOrCancelledExportLeavesNoHalfFile) {
    fill({{"G", {{"a", "http://a/", ""}}}});
    const std::string missingFolder = file("missing/b.html");
    try {
        Exporter(*source).exportAll(missingFolder);
        FAIL() << "wrote into a missing folder";
    } catch (const exchange::ExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find(missingFolder), std::string::npos) << e.what();
    }

    writeFile(file("old.html"), "the previous export");
    EXPECT_THROW(Exporter(*source).exportAll(file("old.html"),
                                             [](std::int64_t, std::int64_t) { return false; }),
                 store::Cancelled);
    EXPECT_EQ(readFile(file("old.html")), "the previous export");
    // The old content alone would not rule out leftovers; a temporary file left by the cancelled
    // export would show up in this list.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.html")});
}

// ---- the program's own Favorites export, read back ---------------------------------

TEST_F(RoundTrip, FavoritesExportedByTheProgramComeBackWithTheirNamesAndAddresses) {
    const std::vector<Site> sites{{"百度", "www.baidu.com", ""},
                                  {"Sina News 12", "http://sina.com.cn/?a=1&b=2", ""},
                                  {"例子 example", "http://例子.cn/路径", ""},
                                  {"ftp", "ftp://ftp.example.org/pub", ""}};
    const QString favorites = folder.filePath(QStringLiteral("Favorites"));
    const QString groupFolder = favorites + QStringLiteral("/常用/");
    QDir().mkpath(groupFolder);
    for (const Site& s : sites)
        platform::writeInternetShortcut(
            groupFolder + platform::safeFileNameComponent(QString::fromStdString(s.name)) +
                QStringLiteral(".url"),
            QString::fromStdString(s.address));

    const exchange::ImportResult r = importFile(groupFolder.toStdString());
    EXPECT_EQ(r.imported, 4);
    const Collection back = collectionOf(*target);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].first, "常用");
    // Maps make the comparison independent of the order in which the folder's files are read. They
    // would merge equal names, but the four here differ.
    std::map<std::string, std::string> byName, expected;
    for (const Site& s : back[0].second) byName[s.name] = s.address;
    for (const Site& s : sites) expected[s.name] = s.address;
    EXPECT_EQ(byName, expected);
}

// Gives the UTF-16 bytes of a text without a mark in front. The length is passed because each
// ASCII letter brings a zero byte, where a plain C string would end: "URL=" becomes 8 bytes. The
// units are copied in the host's byte order, so the name holds on little-endian machines.
std::string utf16le(const std::string& utf8) {
    const QString text = QString::fromStdString(utf8);
    return std::string(reinterpret_cast<const char*>(text.utf16()),
                       static_cast<std::size_t>(text.size()) * 2);
}

// Files of a folder are expected before those of its subfolders, and a nested folder is named by
// its path below the root, as in Links / Deeper. The two shortcuts without a usable address, one
// lacking the URL line and one having it in another section, count as unreadable. desktop.ini and
// page.html are neither listed nor counted.
TEST(FavoritesFolder, ReadsShortcutsAtEveryDepth) {
    const QTemporaryDir folder;
    const std::string root = folder.filePath(QStringLiteral("Favorites")).toStdString();
    writeFile(root + "/top.url", "[InternetShortcut]\r\nURL=http://top/\r\n");
    // Extension, section and key are matched regardless of case, and blanks around the equals sign
    // and after the address are dropped.
    writeFile(root + "/Links/UPPER.URL", "[internetshortcut]\nurl = http://upper/ \n");
    // BASEURL ends in the letters of the wanted key and stands in an earlier section; it must not
    // be taken for the address.
    writeFile(root + "/Links/Deeper/more.url",
              "[DEFAULT]\r\nBASEURL=http://base/\r\n[InternetShortcut]\r\nIconIndex=1\r\n"
              "URL=http://deep/\r\n");
    writeFile(root + "/Links/utf16.url",
              "\xFF\xFE" + utf16le("[InternetShortcut]\r\nURL=http://w/\r\n"));
    writeFile(root + "/Links/utf8.url", "\xEF\xBB\xBF[InternetShortcut]\nURL=http://例子/\n");
    writeFile(root + "/Links/no address.url", "[InternetShortcut]\r\nIconFile=x.ico\r\n");
    writeFile(root + "/Links/other section.url", "[Other]\r\nURL=http://not-this/\r\n");
    writeFile(root + "/Links/desktop.ini", "[.ShellClassInfo]\r\n");
    writeFile(root + "/Links/page.html", "<DL><DT><A HREF=x>x</A></DL>");

    const exchange::BookmarkList list = exchange::FavoritesFolderReader().read(root + "/");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{
                                 "Favorites | top | http://top/ | ",
                                 "Links | UPPER | http://upper/ | ",
                                 "Links | utf16 | http://w/ | ",
                                 "Links | utf8 | http://例子/ | ",
                                 "Links / Deeper | more | http://deep/ | ",
                             }));
    EXPECT_EQ(list.unreadable(), 2);
}

// A shortcut written over an existing one keeps that file's encoding, the
// mark that tells it too: the reader then finds the new address, and the
// file's other lines read as they did.
TEST(FavoritesFolder, AShortcutWrittenOverAnotherKeepsItsEncoding) {
    const auto utf16be = [](const std::string& utf8) {
        std::string bytes = utf16le(utf8);
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string mark;
        std::function<std::string(const std::string&)> encoded;
    };
    const Case cases[] = {
        {"ANSI", "", platform::ansiBytes},
        {"UTF-8", "\xEF\xBB\xBF", [](const std::string& s) { return s; }},
        {"UTF-16LE", "\xFF\xFE", utf16le},
        {"UTF-16BE", "\xFE\xFF", utf16be},
    };
    const std::string address = "http://例子.cn/新";
    const QTemporaryDir folder;
    for (const Case& c : cases) {
        const std::string path = folder.filePath(QString::fromUtf8(c.name) + ".url").toStdString();
        writeFile(path, c.mark + c.encoded("[InternetShortcut]\r\nURL=http://old/\r\n"
                                           "IconFile=图标.ico\r\n"));

        platform::writeInternetShortcut(QString::fromStdString(path),
                                        QString::fromStdString(address));

        // The file is compared byte for byte: same mark, new address in the old one's place, icon
        // line kept. Both lines hold Chinese characters, because plain ASCII would look the same
        // in ANSI and UTF-8 and hide a wrong choice.
        const std::string written = readFile(path);
        EXPECT_EQ(written, c.mark + c.encoded("[InternetShortcut]\r\nURL=" + address +
                                              "\r\nIconFile=图标.ico\r\n"))
            << c.name;
        EXPECT_EQ(exchange::FavoritesFolderReader::shortcutAddress(written), address) << c.name;
    }
}

}  // namespace
