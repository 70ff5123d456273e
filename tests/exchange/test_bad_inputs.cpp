/*
 * Feeds the importer files and folders it must refuse, and checks both the message and that the
 * data file stays as it was. Each table entry builds its input in a fresh temporary folder and
 * returns the path; the shared test then detects the source, runs the import and expects an
 * ExchangeError that holds the path and the entry's message fragment. Separate tests cover a
 * missing folder read directly and, on POSIX systems, a file without read permission.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <string>

#include "exchange/ExchangeError.h"
#include "exchange/Importer.h"
#include "tests/exchange/ExchangeTesting.h"
#ifndef _WIN32
#include "tests/support/OrdinaryUser.h"
#endif

using exchange_testing::contentsOf;
using exchange_testing::mozLz4;
using exchange_testing::writeFile;

namespace {

namespace fs = std::filesystem;

// Opens a list without closing it: cases that append no </DL> are incomplete because of that.
const std::string kDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";

std::string validChromium() {
    return R"({"roots":{"bookmark_bar":{"children":[{"name":"a","type":"url","url":"http://a/"},)"
           R"({"name":"b","type":"url","url":"http://b/"}],"name":"Bar","type":"folder"}}})";
}

// With 200 entries the compressed block is far longer than the 12 bytes of header before it, so
// half of the container still ends inside the block.
std::string firefoxBackup() {
    std::string json =
        R"({"type":"text/x-moz-place-container","root":"placesRoot","children":[)"
        R"({"type":"text/x-moz-place-container","root":"toolbarFolder","children":[)";
    for (int i = 0; i < 200; ++i)
        json += std::string(i ? "," : "") + R"({"type":"text/x-moz-place","title":"site )" +
                std::to_string(i) + R"(","uri":"http://site)" + std::to_string(i) +
                R"(.example/"})";
    return json + "]}]}";
}

// A file of the given size whose bytes beyond the head are a hole: large
// without taking the disk or the time to write it.
void writeSparse(const std::string& path, const std::string& head, std::uintmax_t size) {
    // The order matters: writeFile() truncates, so the size has to be set afterwards. The added
    // bytes read as zeros.
    writeFile(path, head);
    fs::resize_file(path, size);
}

constexpr std::uintmax_t kMiB = 1024 * 1024;

struct BadInput {
    const char* name;
    // Makes the input in the folder; returns its path.
    std::function<std::string(const std::string& folder)> make;
    // A fragment to be found in the error's text, which also has to contain the path.
    const char* message;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// The fragments tell the reasons for refusal apart, so a case also fails when its input is refused
// for the wrong reason. File names may repeat between cases, since each gets its own folder.
const BadInput kBadInputs[] = {
    {"TextFile",
     [](const std::string& d) {
         writeFile(d + "/notes.txt", "Some notes\nhttp://example.org/\n");
         return d + "/notes.txt";
     },
     "不是书签文件"},
    {"AnotherHtmlPage",
     [](const std::string& d) {
         writeFile(d + "/page.html",
                   "<!DOCTYPE html><html><head><title>Hi</title></head><body><ul>"
                   "<li><a href=\"http://a/\">a</a></ul></body></html>");
         return d + "/page.html";
     },
     "不是书签文件"},
    {"BinaryFile",
     [](const std::string& d) {
         std::string bytes;
         // 7919 is odd, so the products run through all 256 byte values before repeating: 0, 239,
         // 222 and so on, zero bytes included.
         for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919) % 256);
         writeFile(d + "/image.bin", bytes);
         return d + "/image.bin";
     },
     "不是书签文件"},
    {"EmptyFile",
     [](const std::string& d) {
         writeFile(d + "/empty.html", "");
         return d + "/empty.html";
     },
     "是空的"},
    {"BookmarkListNeverClosed",
     [](const std::string& d) {
         writeFile(d + "/cut.html", kDoctype + "<DT><A HREF=\"http://a/\">a</A>\n");
         return d + "/cut.html";
     },
     "不完整"},
    {"BookmarkFileCutInsideATag",
     [](const std::string& d) {
         // Ends within the tag itself, whereas the case above ends after a complete link.
         writeFile(d + "/cut.html", kDoctype + "<DT><A HREF=\"http://a/\">a</A>\n<DT><A HR");
         return d + "/cut.html";
     },
     "不完整"},
    {"ChromiumFileCutInTheMiddle",
     [](const std::string& d) {
         const std::string json = validChromium();
         writeFile(d + "/Bookmarks", json.substr(0, json.size() / 2));
         return d + "/Bookmarks";
     },
     "不完整"},
    {"ChromiumFileDamaged",
     [](const std::string& d) {
         // The bracket opened after "children" is met by a brace with more text behind it, so this
         // counts as damaged, not as cut short.
         writeFile(d + "/Bookmarks", R"({"roots":{"bookmark_bar":{"children":[}}})");
         return d + "/Bookmarks";
     },
     "已损坏"},
    {"JsonOfSomethingElse",
     [](const std::string& d) {
         writeFile(d + "/settings.json", R"({"theme":"dark"})");
         return d + "/settings.json";
     },
     "不是书签文件"},
    {"FirefoxBackupCutInTheMiddle",
     [](const std::string& d) {
         const std::string bytes = mozLz4(firefoxBackup());
         writeFile(d + "/b.jsonlz4", bytes.substr(0, bytes.size() / 2));
         return d + "/b.jsonlz4";
     },
     "不完整"},
    {"FirefoxBackupOfACutJson",
     [](const std::string& d) {
         const std::string json = firefoxBackup();
         // Here the container is whole and its size field matches; the JSON inside lacks its last
         // 10 characters, the four closing brackets and the end of the last entry.
         writeFile(d + "/b.jsonlz4", mozLz4(json.substr(0, json.size() - 10)));
         return d + "/b.jsonlz4";
     },
     "不完整"},
    {"FirefoxBackupClaimingAHugeSize",
     [](const std::string& d) {
         std::string bytes = mozLz4(firefoxBackup());
         // Bytes 8 to 11 hold the unpacked size, lowest byte first. 7F in the highest one claims
         // at least 0x7F000000 bytes, nearly 2 GiB, which must be refused by the claim.
         bytes[11] = '\x7F';
         writeFile(d + "/b.jsonlz4", bytes);
         return d + "/b.jsonlz4";
     },
     "太大"},
    {"LargeFileOfJunk",
     [](const std::string& d) {
         // The expected message speaks of the kind of file, not of its size, despite the 200 MiB.
         writeSparse(d + "/junk.html", "junk junk junk\n", 200 * kMiB);
         return d + "/junk.html";
     },
     "不是书签文件"},
    {"LargeBookmarkFileFullOfZeros",
     [](const std::string& d) {
         writeSparse(d + "/zeros.html", kDoctype + "<DT><A HREF=\"http://a/\">a</A>\n", 20 * kMiB);
         return d + "/zeros.html";
     },
     "不完整"},
    {"BookmarkFileAboveTheCap",
     [](const std::string& d) {
         // 300 * 1024 * 1024 bytes have to be reported as "300 MB", so the message counts in units
         // of 1024 * 1024.
         writeSparse(d + "/huge.html", kDoctype, 300 * kMiB);
         return d + "/huge.html";
     },
     "太大 (300 MB)"},
    {"EmptyFavoritesFolder",
     [](const std::string& d) {
         fs::create_directory(d + "/Favorites");
         return d + "/Favorites";
     },
     "里没有 Internet 快捷方式"},
    {"FavoritesFolderWithoutShortcuts",
     [](const std::string& d) {
         fs::create_directories(d + "/Favorites/Links/Deeper");
         // Neither this file nor the page two lines below is a shortcut, so a folder with contents
         // must be refused like an empty one.
         writeFile(d + "/Favorites/desktop.ini", "[.ShellClassInfo]\r\n");
         writeFile(d + "/Favorites/Links/page.html", "<DL><DT><A HREF=x>x</A></DL>");
         return d + "/Favorites";
     },
     "里没有 Internet 快捷方式"},
    {"MissingFile", [](const std::string& d) { return d + "/nothing-here.html"; }, "不存在"},
    {"FolderThatIsAFile",
     [](const std::string& d) {
         // The path leads through a plain file, which must be reported as a failure to read,
         // unlike the missing file above.
         writeFile(d + "/plain", "x");
         return d + "/plain/inside.html";
     },
     "无法读取文件"},
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreRefusedWithAMessageNamingThemAndChangeNothing) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = GetParam().make(folder.path().toStdString());
    TempDataFile data;
    // Declared after data, so the connection is destroyed before the temporary file it uses.
    const auto c = exchange_testing::openData(data);
    // Existing rows make a loss visible as well as an addition. The group has the same name as the
    // folder in validChromium().
    c->execute("INSERT INTO 分组 (fz, 分组) VALUES (1, 'Bar')");
    c->execute("INSERT INTO 网站收藏 (网站, 网址, 分组) VALUES ('kept', 'http://kept/', 1)");
    const auto before = contentsOf(*c);

    try {
        // detect() is inside the try as well, because either step may be the one that refuses.
        exchange::Importer(*c).run(exchange::Source::detect(path), {});
        // FAIL() returns from the test, so the comparison at the end runs just after a refusal.
        FAIL() << "imported without complaint";
    } catch (const exchange::ExchangeError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    }
    EXPECT_EQ(contentsOf(*c), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadFolders, AMissingFolderIsNamed) {
    const QTemporaryDir folder;
    const std::string missing = folder.filePath(QStringLiteral("no such folder")).toStdString();
    try {
        // Names the kind itself instead of calling detect(), so that read() has to report the
        // missing folder.
        exchange::Source{exchange::Source::Kind::FavoritesFolder, missing}.read();
        FAIL() << "read a folder that is not there";
    } catch (const exchange::ExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("文件夹不存在"), std::string::npos) << e.what();
    }
}

// A file the user may not read: the mode bits and a second user of a POSIX
// system; Windows keeps such rights in access lists.
#ifndef _WIN32
// What reading the source says, read as a user without special rights.
std::string readingError(const std::function<void()>& read) {
    // The superuser passes over mode bits, hence the change of user. The explicit return type
    // copies the message into a string; a deduced const char* would outlive the exception that
    // owns the text.
    return asOrdinaryUser([&]() -> std::string {
        try {
            read();
        } catch (const exchange::ExchangeError& e) {
            return e.what();
        }
        // Contains neither the path nor the reason, so a read that succeeds fails the caller's
        // checks.
        return "read what it may not read";
    });
}

// A folder the ordinary user can reach.
QTemporaryDir openFolder() {
    // QTemporaryDir gives access to its owner alone; another user needs the execute bit to reach
    // files inside.
    QTemporaryDir folder;
    fs::permissions(folder.path().toStdString(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    return folder;
}

TEST(BadFiles, AnUnreadableFileIsNamed) {
    const QTemporaryDir folder = openFolder();
    const std::string locked = folder.filePath(QStringLiteral("locked.html")).toStdString();
    // Written before the permissions go, and closed with </DL>, so that the missing right is the
    // one thing wrong with it.
    writeFile(locked, kDoctype + "</DL>");
    fs::permissions(locked, fs::perms::none);
    const std::string message = readingError([&] { exchange::Source::detect(locked).read(); });
    EXPECT_NE(message.find(locked), std::string::npos) << message;
    EXPECT_NE(message.find("没有读取它的权限"), std::string::npos) << message;
}
#endif

}  // namespace
