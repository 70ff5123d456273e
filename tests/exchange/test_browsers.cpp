/*
 * Feeds hand-written bookmark data in the forms of Chromium and Firefox to their readers and
 * compares the links read with lines of folder path, name, address and notes. Two large samples
 * are shared: the reader tests parse them from memory, while the profile tests write them to disk,
 * find them there and import them. A change to a sample therefore also changes the expected lines,
 * the import counts and the list of groups. A table of small trees covers the odd shapes, each
 * expecting either links or an error. The profile tests work in a temporary home folder made anew
 * for each test.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "exchange/BrowserProfiles.h"
#include "exchange/ChromiumBookmarksReader.h"
#include "exchange/ExchangeError.h"
#include "exchange/FirefoxBackupReader.h"
#include "exchange/Importer.h"
#include "tests/exchange/ExchangeTesting.h"

using exchange::BrowserProfile;
using exchange::BrowserProfiles;
using exchange::Source;
using exchange::UserFolders;
using exchange_testing::linesOf;
using exchange_testing::mozLz4;
using exchange_testing::readFile;
using exchange_testing::writeFile;

namespace {

// Chromium writes the keys of a node in alphabetical order, so a folder's
// children come before its name.
const std::string kChromiumBookmarks = R"json({
   "checksum": "0123456789abcdef",
   "roots": {
      "bookmark_bar": {
         "children": [ {
            "date_added": "13300000000000000", "guid": "a", "id": "5",
            "name": "Chromium", "type": "url", "url": "https://www.chromium.org/"
         }, {
            "children": [ {
               "id": "7", "name": "", "type": "url", "url": "https://kernel.org/"
            }, {
               "id": "8", "name": "No address", "type": "url", "url": ""
            }, {
               "children": [ { "name": "\u4e2d\u6587 \"quoted\"\n", "type": "url", "url": "https://zh.example/\ud83d\ude00" } ],
               "name": "Deeper", "type": "folder"
            } ],
            "date_added": "13300000000000001", "id": "6", "meta_info": { "x": [1, 2.5e3, true, null] },
            "name": "Linux", "type": "folder"
         } ],
         "id": "1", "name": "书签栏", "type": "folder"
      },
      "other": { "children": [ { "name": "Other", "type": "url", "url": "https://other/" } ],
                 "id": "2", "name": "", "type": "folder" },
      "synced": { "children": [ ], "id": "3", "name": "移动设备书签", "type": "folder" }
   },
   "version": 1
}
)json";

const std::vector<std::string> kChromiumLinks{
    "书签栏 | Chromium | https://www.chromium.org/ | ",
    "书签栏 / Linux | https://kernel.org/ | https://kernel.org/ | ",
    "书签栏 / Linux / Deeper | 中文 \"quoted\"\n | https://zh.example/😀 | ",
    "其他书签 | Other | https://other/ | ",
};

// Holds in one tree what the reader has to leave out: a separator, a place: query, a link without
// uri, and the tags folder, which lists the Mozilla link a second time. That link's tags and
// description both have to end up in its notes.
const std::string kFirefoxBackup = R"json({"guid":"root________","title":"","index":0,"dateAdded":1,
"lastModified":2,"id":1,"typeCode":2,"type":"text/x-moz-place-container","root":"placesRoot",
"children":[
 {"guid":"menu________","title":"menu","index":0,"id":2,"typeCode":2,
  "type":"text/x-moz-place-container","root":"bookmarksMenuFolder","children":[
   {"guid":"a","title":"Mozilla","index":0,"id":10,"typeCode":1,"type":"text/x-moz-place",
    "uri":"https://www.mozilla.org/","tags":"browser, firefox",
    "annos":[{"name":"bookmarkProperties/description","flags":0,"expires":4,"value":"The maker\nof Firefox"}]},
   {"guid":"b","title":"","index":1,"typeCode":3,"type":"text/x-moz-place-separator"},
   {"guid":"c","title":"Linux","index":2,"typeCode":2,"type":"text/x-moz-place-container","children":[
     {"guid":"d","title":"Debian","typeCode":1,"type":"text/x-moz-place","uri":"https://www.debian.org/"},
     {"guid":"e","title":"Most visited","typeCode":1,"type":"text/x-moz-place","uri":"place:sort=8&maxResults=10"},
     {"guid":"f","title":"Broken","typeCode":1,"type":"text/x-moz-place"}]}]},
 {"guid":"toolbar_____","title":"toolbar","index":1,"typeCode":2,
  "type":"text/x-moz-place-container","root":"toolbarFolder","children":[
   {"guid":"g","title":"Bar","typeCode":1,"type":"text/x-moz-place","uri":"javascript:void(0)"}]},
 {"guid":"tags________","title":"tags","index":2,"typeCode":2,
  "type":"text/x-moz-place-container","root":"tagsFolder","children":[
   {"title":"firefox","type":"text/x-moz-place-container","children":[
     {"title":"Mozilla","type":"text/x-moz-place","uri":"https://www.mozilla.org/"}]}]},
 {"guid":"unfiled_____","title":"unfiled","index":3,"typeCode":2,
  "type":"text/x-moz-place-container","root":"unfiledBookmarksFolder","children":[
   {"title":"Unfiled","type":"text/x-moz-place","uri":"https://unfiled/"}]},
 {"guid":"mobile______","title":"mobile","index":4,"typeCode":2,
  "type":"text/x-moz-place-container","root":"mobileFolder","children":[
   {"title":"Phone","type":"text/x-moz-place","uri":"https://phone/"}]}]}
)json";

// Titles such as "menu" and "toolbar" give way to fixed names chosen by the root. In the notes the
// description comes first and the tags follow on a line of their own. The javascript: address is
// kept as text, while the place: query gives no line.
const std::vector<std::string> kFirefoxLinks{
    "书签菜单 | Mozilla | https://www.mozilla.org/ | The maker\nof Firefox\n标签: browser, firefox",
    "书签菜单 / Linux | Debian | https://www.debian.org/ | ",
    "书签工具栏 | Bar | javascript:void(0) | ",
    "其他书签 | Unfiled | https://unfiled/ | ",
    "移动设备书签 | Phone | https://phone/ | ",
};

TEST(ChromiumBookmarks, RootsAreTheTopFoldersAndFoldersNestInside) {
    const exchange::BookmarkList list =
        exchange::ChromiumBookmarksReader().readText(kChromiumBookmarks, "Bookmarks");
    EXPECT_EQ(linesOf(list), kChromiumLinks);
    // The one counted is "No address"; the empty "synced" folder is not an error.
    EXPECT_EQ(list.unreadable(), 1);
}

TEST(FirefoxBackup, RootsGetTheirNamesAndQueriesSeparatorsAndTagFoldersAreLeftOut) {
    const exchange::BookmarkList list =
        exchange::FirefoxBackupReader().readBytes(mozLz4(kFirefoxBackup), "backup.jsonlz4");
    EXPECT_EQ(linesOf(list), kFirefoxLinks);
    // Just "Broken", which has no uri, counts. The separator, the query and the tag folder are
    // left out on purpose and must not raise the number.
    EXPECT_EQ(list.unreadable(), 1);
    // Backups also exist as plain JSON, so the same text without the mozLz4 packing has to give
    // the same links.
    EXPECT_EQ(linesOf(exchange::FirefoxBackupReader().readBytes(kFirefoxBackup, "backup.json")),
              kFirefoxLinks);
}

// ---- the edges of each browser's tree -----------------------------------------------

enum class Browser { Chromium, Firefox };

// A case either reads, and then links and unreadable are compared, or throws, and then those two
// are not looked at. The table fills the fields by position, so their order matters.
struct TreeCase {
    const char* name;
    Browser browser;
    std::string json;
    std::vector<std::string> links;
    int unreadable = 0;
    // Part of the message when the file is turned away; empty when it is read.
    std::string error = {};
};

// GoogleTest finds this overload through the argument's type and prints the case's name in a
// failure, instead of a dump of the struct's bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

// In the first case "other" stands before "bookmark_bar" in the file, yet Bar comes first in the
// result: the reader goes by its own order of roots. "custom" is no known root and "synced" is an
// array, so both give nothing and do not count. In the second, nodes without a type are skipped
// uncounted, a folder without a name leaves an empty part in the path ("其他书签 / "), the address " "
// is kept, and only "none", which has no url at all, is counted.
const TreeCase kTreeCases[] = {
    {"ChromiumRootsComeInTheirOwnOrderWithoutTypeAndUnknownOnesAreLeftOut",
     Browser::Chromium,
     R"({"roots":{"other":{"children":[{"type":"url","url":"http://o/","name":"o"}]},
         "custom":{"type":"folder","children":[{"type":"url","url":"http://c/"}]},
         "synced":[],
         "bookmark_bar":{"name":"Bar","children":[{"type":"url","url":"http://b/"}]}}})",
     {"Bar | http://b/ | http://b/ | ", "其他书签 | o | http://o/ | "}},
    {"ChromiumNodesAreToldByTheirTypeAlone",
     Browser::Chromium,
     R"({"roots":{"other":{"children":[
         {"name":"untyped","children":[{"type":"url","url":"http://x/"}]},
         {"name":"untyped link","url":"http://u/"},
         {"type":"folder","children":[{"type":"url","name":"e","url":"http://e/"}]},
         {"type":"url","name":"blank","url":" "},
         {"type":"url","name":"none"}]}}})",
     {"其他书签 /  | e | http://e/ | ", "其他书签 | blank |   | "},
     1},
    {"ChromiumWithoutRoots",
     Browser::Chromium,
     R"({"roots":[],"version":1})",
     {},
     0,
     "不是 Chromium 浏览器的书签文件"},
    {"FirefoxNodesWithoutTypeAreToldByWhatTheyHold",
     Browser::Firefox,
     R"({"type":"text/x-moz-place-container","root":"placesRoot","children":[
         {"title":"T","children":[{"title":"l","uri":"http://l/"},
                                  {"title":"empty","children":[]},
                                  {"title":"blank","type":"text/x-moz-place","uri":" \t"},
                                  {"title":"query","uri":"place:sort=8"},
                                  {"title":"no address"}]}]})",
     {"T | l | http://l/ | "},
     1},
    {"FirefoxBackupOfOneFolderHasItOnTop",
     Browser::Firefox,
     R"({"type":"text/x-moz-place-container","title":"Solo",
         "children":[{"type":"text/x-moz-place","uri":"http://s/"}]})",
     {"Solo | http://s/ | http://s/ | "}},
    {"FirefoxRootNamesWinOverTitlesAndTheLastDescriptionCounts",
     Browser::Firefox,
     R"({"type":"text/x-moz-place-container","root":"toolbarFolder","title":"mine","children":[
         {"type":"text/x-moz-place","title":"a","uri":"http://a/","tags":" ,x, ,y ",
          "annos":[{"name":"bookmarkProperties/description","value":"first"},
                   {"name":"other","value":"no"},
                   {"value":"second","name":"bookmarkProperties/description"}]},
         {"type":"text/x-moz-place","title":"b","uri":"http://b/",
          "annos":[{"name":"bookmarkProperties/description","value":"gone"}],"annos":5}]})",
     {"书签工具栏 | a | http://a/ | second\n标签: x, y", "书签工具栏 | b | http://b/ | "}},
    {"FirefoxTopThatIsNoContainer",
     Browser::Firefox,
     R"({"title":"x","children":[{"uri":"http://a/"}]})",
     {},
     0,
     "不是 Firefox 的书签备份"},
};

class BrowserTree : public ::testing::TestWithParam<TreeCase> {};

// The Firefox cases differ from the Chromium ones: inside the tree a node without a type is a link
// if it has a uri and a folder if it has children, but the top node must say that it is a
// container. With several descriptions the last wins, whichever of name and value is written
// first. A repeated key replaces the earlier one, so "annos":5 wipes out "gone". The tags " ,x, ,y
// " lose their blanks and empty parts and become "x, y".
TEST_P(BrowserTree, ReadsAsEachBrowserMeansIt) {
    const TreeCase& c = GetParam();
    try {
        const exchange::BookmarkList list =
            c.browser == Browser::Chromium
                ? exchange::ChromiumBookmarksReader().readText(c.json, "/x/Bookmarks")
                : exchange::FirefoxBackupReader().readBytes(c.json, "/x/b.json");
        // Reached only when nothing was thrown, so a case that expects an error fails here even if
        // its list came out empty as expected.
        EXPECT_EQ(c.error, "") << "read without complaint";
        EXPECT_EQ(linesOf(list), c.links);
        EXPECT_EQ(list.unreadable(), c.unreadable);
    } catch (const exchange::ExchangeError& e) {
        // Needed besides the next check: find() of an empty string succeeds at position 0, so an
        // unexpected error would pass it in a case that expects none.
        EXPECT_NE(c.error, "") << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
}

// The case names become parts of test names, which is why they have to be unique and made of
// letters and digits without blanks.
INSTANTIATE_TEST_SUITE_P(Cases, BrowserTree, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the profiles of a home folder -------------------------------------------------

class Profiles : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no files are written when the
    // temporary folder could not be made.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // Only joins the texts; the path need not exist yet.
    std::string at(const std::string& relative) const {
        return home.filePath(QString::fromStdString(relative)).toStdString();
    }

    // Removes itself with all its contents when the fixture is destroyed at the end of each test.
    QTemporaryDir home;
};

// Lays out profiles with and without bookmarks, looks for them, then imports one of Chrome and one
// of Firefox into the same data. Profiles without bookmarks must not be listed at all.
TEST_F(Profiles, AreFoundInTheirUsualPlacesAndImportWithoutTouchingTheBrowsersFiles) {
#ifdef _WIN32
    // Chromium's browsers keep their profiles in the local application data,
    // Firefox in the roaming one.
    const std::string chromeFolder = "Local/Google/Chrome/User Data/";
    const std::string chromium = "Local/Chromium/User Data/";
    const std::string firefoxProfiles = "Roaming/Mozilla/Firefox/Profiles/";
    // After the home folder come the roaming and then the local application data.
    const UserFolders folders{home.path().toStdString(), at("Roaming"), at("Local")};
    const std::vector<std::string> expected{"Google Chrome — Default", "Chromium — Profile 2",
                                            "Firefox — default-release"};
#else
    const std::string chromeFolder = ".config/google-chrome/";
    const std::string chromium = ".config/chromium/";
    const std::string firefoxProfiles = ".mozilla/firefox/";
    // The Snap package of Firefox has its own home under snap/. This backup is plain .json, so the
    // search must accept that ending besides .jsonlz4.
    writeFile(at("snap/firefox/common/.mozilla/firefox/q1.default/bookmarkbackups/"
                 "bookmarks-2024-01-01_1_x.json"),
              kFirefoxBackup);
    // The places expected here lie under the home folder alone, so the other two folders stay
    // empty.
    const UserFolders folders{home.path().toStdString(), {}, {}};
    // The order counts: the names are compared as a list, and found[0] and found[2] are taken by
    // position below. A Firefox profile is shown without the part before the dot, so
    // abcd1234.default-release reads as default-release.
    const std::vector<std::string> expected{"Google Chrome — Default", "Chromium — Profile 2",
                                            "Firefox — default-release",
                                            "Firefox (Snap) — default"};
#endif
    writeFile(at(chromeFolder + "Default/Bookmarks"), kChromiumBookmarks);
    // A profile that has been used but has no Bookmarks file; "Profile 1" must not appear among
    // the names.
    writeFile(at(chromeFolder + "Profile 1/Preferences"), "{}");
    writeFile(at(chromium + "Profile 2/Bookmarks"), kChromiumBookmarks);
    const std::string firefox = firefoxProfiles + "abcd1234.default-release/bookmarkbackups/";
    // The older backup holds just an empty object, so the five Firefox links counted below can
    // only come from the newer one.
    writeFile(at(firefox + "bookmarks-2023-12-01_3_old.jsonlz4"), mozLz4("{}"));
    writeFile(at(firefox + "bookmarks-2024-03-05_12_new.jsonlz4"), mozLz4(kFirefoxBackup));
    // A Firefox profile without a bookmarkbackups folder, which must be passed over too.
    writeFile(at(firefoxProfiles + "wxyz.no-backups/prefs.js"), "");

    const std::vector<BrowserProfile> found = BrowserProfiles::find(folders);

    std::vector<std::string> names;
    for (const BrowserProfile& p : found) names.push_back(p.name);
    EXPECT_EQ(names, expected);
    // An ASSERT, since the lines below index up to found[2] and would read past the end of a
    // shorter list.
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(found[2].source.path, at(firefox + "bookmarks-2024-03-05_12_new.jsonlz4"));

    // Both files are read before the import and again after it, to show that their bytes stay the
    // same.
    const std::string chromeBefore = readFile(found[0].source.path);
    const std::string firefoxBefore = readFile(found[2].source.path);
    // Declared before the connection opened on it, so that it is destroyed after the connection.
    TempDataFile data;
    const auto c = exchange_testing::openData(data);
    const exchange::ImportResult chrome = exchange::Importer(*c).run(found[0].source, {});
    const exchange::ImportResult fox = exchange::Importer(*c).run(found[2].source, {});
    // Four and five are the numbers of lines in kChromiumLinks and kFirefoxLinks.
    EXPECT_EQ(chrome.imported, 4);
    EXPECT_EQ(fox.imported, 5);
    EXPECT_EQ(readFile(found[0].source.path), chromeBefore);
    EXPECT_EQ(readFile(found[2].source.path), firefoxBefore);
    // Both imports add to one set of groups. The Firefox links in 其他书签 go into group 4, already
    // made for Chromium, instead of a second group of that name. Chromium's own 移动设备书签 is empty
    // and makes no group, so that name appears only with the Firefox import and comes last, as 8.
    EXPECT_EQ(exchange_testing::groupsOf(*c),
              (std::vector<exchange_testing::Group>{{0, "全部"},
                                                    {1, "书签栏"},
                                                    {2, "书签栏 / Linux"},
                                                    {3, "书签栏 / Linux / Deeper"},
                                                    {4, "其他书签"},
                                                    {5, "书签菜单"},
                                                    {6, "书签菜单 / Linux"},
                                                    {7, "书签工具栏"},
                                                    {8, "移动设备书签"}}));
}

// Here detect() is given folders instead of files and has to tell the kind from what lies inside.
// Reading the source must then give the same links as reading the sample itself.
TEST_F(Profiles, AProfileFolderStandsForItsBrowsersBookmarks) {
    writeFile(at("chrome/Default/Bookmarks"), kChromiumBookmarks);
    writeFile(at("firefox/x.default/bookmarkbackups/bookmarks-2024-01-01_1_a.jsonlz4"),
              mozLz4(kFirefoxBackup));
    // Has neither a Bookmarks file nor a bookmarkbackups folder, just a shortcut, and so is taken
    // for a Favorites folder.
    writeFile(at("favorites/a.url"), "[InternetShortcut]\nURL=http://a/\n");

    const Source chrome = Source::detect(at("chrome/Default"));
    EXPECT_EQ(chrome.kind, Source::Kind::ChromiumBookmarks);
    EXPECT_EQ(linesOf(chrome.read()), kChromiumLinks);
    const Source firefox = Source::detect(at("firefox/x.default"));
    EXPECT_EQ(firefox.kind, Source::Kind::FirefoxBackup);
    EXPECT_EQ(linesOf(firefox.read()), kFirefoxLinks);
    EXPECT_EQ(Source::detect(at("favorites")).kind, Source::Kind::FavoritesFolder);
}

TEST_F(Profiles, AnEmptyHomeHasNone) {
    EXPECT_TRUE(BrowserProfiles::find({home.path().toStdString(), {}, {}}).empty());
    // With no folder known at all the answer is an empty list as well, not an error.
    EXPECT_TRUE(BrowserProfiles::find({}).empty());
}

}  // namespace
