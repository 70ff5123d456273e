/*
 * Imports small bookmark lists into a prepared data file and compares both the returned result and
 * the stored rows with what is expected. A test sets up groups and sites by plain SQL, builds its
 * list with listOf and hands it to the fixture's import. Where an import must fail, a snapshot
 * from contentsOf taken beforehand has to equal one taken afterwards, which covers new groups as
 * well as new sites.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "exchange/ExchangeError.h"
#include "exchange/Importer.h"
#include "store/StoreError.h"
#include "tests/exchange/ExchangeTesting.h"

using exchange::ImportedGroup;
using exchange::Importer;
using exchange::ImportOptions;
using exchange::ImportResult;
using exchange_testing::contentsOf;
using exchange_testing::Group;
using exchange_testing::groupsOf;
using exchange_testing::sitesOf;
using store::Value;

namespace {

struct Link {
    std::vector<std::string> folder;  // empty: outside every folder
    std::string name, address, notes;
};

// The source name given here comes back at the start of the message about too many groups, so that
// test depends on its exact wording. A link with an empty folder path gets kNoFolder instead of an
// index.
exchange::BookmarkList listOf(const std::vector<Link>& links, int unreadable = 0) {
    exchange::BookmarkList list("文件 /x/bookmarks.html");
    for (const Link& l : links)
        list.bookmarks().push_back(
            {l.folder.empty() ? exchange::kNoFolder : list.folderIndex(l.folder), l.name, l.address,
             l.notes});
    list.countUnreadable(unreadable);
    return list;
}

// A prepared data file (with its 全部 group, id 0) and a connection to it.
class ImporterTest : public ::testing::Test {
  protected:
    void SetUp() override { c = exchange_testing::openData(f); }

    // Going past the importer lets a test store rows an import would not create, such as the ids
    // 300 and -1 or two groups of the same name.
    void addGroup(long long id, const std::string& name) {
        c->execute("INSERT INTO 分组 (fz, 分组) VALUES (?, ?)", {Value(id), Value(name)});
    }
    void addSite(long long group, const std::string& name, const std::string& address) {
        c->execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, '', ?)",
                   {Value(name), Value(address), Value(group)});
    }
    // Each call makes a new Importer, so two imports in one test share only the connection and its
    // data file. With default options duplicates are left out and links without a folder go to the
    // group 导入.
    ImportResult import(const exchange::BookmarkList& list, ImportOptions options = {},
                        const store::Progress& progress = {}) {
        return Importer(*c).run(list, options, progress);
    }

    // Members are destroyed in reverse order, so the connection goes before the file object it was
    // opened on. Swapping these two would turn that round.
    TempDataFile f;
    std::unique_ptr<store::Connection> c;
};

TEST_F(ImporterTest, FoldersBecomeGroupsUnderTheLowestFreeIdsInTheOrderTheyCome) {
    addGroup(1, "新闻");
    addGroup(3, "工具");
    addGroup(300, "编号超出范围");
    addGroup(-1, "负编号");

    // Ids 0, 1 and 3 are taken, so new groups get 2, 4 and 5; 300 and -1 do not shift the
    // numbering. A path becomes one flat name joined by " / ", and its parent is a separate group
    // made only when a link sits directly in it: "书签栏 / Linux" comes first and gets 2, "书签栏" gets
    // 4. The folder 工具 matches the stored group 3 and creates nothing.
    const ImportResult r = import(listOf({
        {{"书签栏", "Linux"}, "Kernel", "https://kernel.org/", "notes\nkept"},
        {{"工具"}, "Git", "https://git-scm.com/", ""},
        {{"书签栏"}, "Bar", "https://bar/", ""},
        {{"书签栏", "Linux"}, "Debian", "https://debian.org/", ""},
        {{"另一个"}, "Other", "https://other/", ""},
    }));

    EXPECT_EQ(r.imported, 5);
    EXPECT_EQ(r.createdGroups,
              (std::vector<ImportedGroup>{{2, "书签栏 / Linux"}, {4, "书签栏"}, {5, "另一个"}}));
    EXPECT_FALSE(r.outsideGroup);
    // Rows are expected in the order they were added, not by id, so the new groups follow -1.
    EXPECT_EQ(groupsOf(*c), (std::vector<Group>{{0, "全部"},
                                                {1, "新闻"},
                                                {3, "工具"},
                                                {300, "编号超出范围"},
                                                {-1, "负编号"},
                                                {2, "书签栏 / Linux"},
                                                {4, "书签栏"},
                                                {5, "另一个"}}));
    EXPECT_EQ(sitesOf(*c),
              (std::vector<std::string>{
                  "2 | Kernel | https://kernel.org/ | notes\nkept",
                  "3 | Git | https://git-scm.com/ | ", "4 | Bar | https://bar/ | ",
                  "2 | Debian | https://debian.org/ | ", "5 | Other | https://other/ | "}));
}

TEST_F(ImporterTest, AnExistingGroupIsTheFirstRowOfItsExactNameNeverAllGroups) {
    addGroup(7, "工具");
    addGroup(4, "工具");
    addGroup(9, "工具 ");
    // The first link goes to 7, the row added first, although 4 is the lower id. A folder named 全部
    // does not map to group 0: its link is treated like one outside every folder and lands in 导入,
    // which is created with the free id 1.
    const ImportResult r =
        import(listOf({{{"工具"}, "a", "http://a/", ""}, {{"全部"}, "b", "http://b/", ""}}));
    EXPECT_EQ(r.createdGroups, (std::vector<ImportedGroup>{{1, "导入"}}));
    EXPECT_EQ(r.outsideGroup, (ImportedGroup{1, "导入"}));
    EXPECT_EQ(sitesOf(*c),
              (std::vector<std::string>{"7 | a | http://a/ | ", "1 | b | http://b/ | "}));
}

struct TargetCase {
    const char* name;
    std::optional<long long> target;  // none: the group 导入
    bool importGroupExists;
    ImportedGroup expected;
    // Counts 全部 and 常用, which are present in every case, plus 导入 where it exists or is created: 2
    // or 3.
    int groupsAfter;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class ImportTarget : public ImporterTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ImportTarget, TakesTheLinksOutsideEveryFolder) {
    addGroup(2, "常用");
    if (GetParam().importGroupExists) addGroup(5, "导入");
    ImportOptions options;
    options.targetGroup = GetParam().target;
    const ImportResult r = import(listOf({{{}, "loose", "http://loose/", ""}}), options);
    EXPECT_EQ(r.outsideGroup, GetParam().expected);
    EXPECT_EQ(sitesOf(*c), std::vector<std::string>{std::to_string(GetParam().expected.id) +
                                                    " | loose | http://loose/ | "});
    EXPECT_EQ(static_cast<int>(groupsOf(*c).size()), GetParam().groupsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportTarget,
    ::testing::Values(TargetCase{"ChosenGroup", 2, false, {2, "常用"}, 2},
                      TargetCase{"NewGroupNamedImport", std::nullopt, false, {1, "导入"}, 3},
                      TargetCase{"ExistingGroupNamedImport", std::nullopt, true, {5, "导入"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImporterTest, MakesNoImportGroupWhenEveryLinkHasAFolder) {
    const ImportResult r = import(listOf({{{"F"}, "a", "http://a/", ""}}));
    EXPECT_FALSE(r.outsideGroup);
    EXPECT_EQ(groupsOf(*c), (std::vector<Group>{{0, "全部"}, {1, "F"}}));
}

TEST_F(ImporterTest, RefusesATargetThatIsNoGroup) {
    // Id 0 has a row, 全部, but is refused as a target just like 42, which has no row.
    for (const long long id : {0LL, 42LL}) {
        SCOPED_TRACE(id);
        ImportOptions options;
        options.targetGroup = id;
        const auto before = contentsOf(*c);
        EXPECT_THROW(import(listOf({{{}, "a", "http://a/", ""}}), options),
                     exchange::ExchangeError);
        EXPECT_EQ(contentsOf(*c), before);
    }
}

TEST_F(ImporterTest, LeavesOutAddressesAlreadyInTheirGroupUnlessAskedFor) {
    addGroup(1, "F");
    addGroup(2, "G");
    addSite(1, "old", "  http://dup/ ");
    const auto links = listOf({
        {{"F"}, "same as stored", "http://dup/", ""},
        {{"F"}, "new", "http://new/", ""},
        {{"F"}, "again in the file", " http://new/\t", ""},
        {{"G"}, "other group", "http://dup/", ""},
        {{"F"}, "case differs", "http://NEW/", ""},
    });
    const auto before = contentsOf(*c);

    const ImportResult skipped = import(links);
    EXPECT_EQ(skipped.imported, 3);
    EXPECT_EQ(skipped.duplicates, 2);
    EXPECT_EQ(sitesOf(*c),
              (std::vector<std::string>{"1 | old |   http://dup/  | ", "1 | new | http://new/ | ",
                                        "2 | other group | http://dup/ | ",
                                        "1 | case differs | http://NEW/ | "}));

    ImportOptions all;
    all.duplicates = true;
    const ImportResult kept = import(links, all);
    EXPECT_EQ(kept.imported, 5);
    EXPECT_EQ(kept.duplicates, 0);
    // The snapshot predates both imports: 1 stored site, 3 from the first run and 5 from the
    // second make 9.
    EXPECT_EQ(sitesOf(*c).size(), before.sites.size() + 3 + 5);
}

TEST_F(ImporterTest, CountsWhatTheReaderCouldNotRead) {
    EXPECT_EQ(import(listOf({{{"F"}, "a", "http://a/", ""}}, 3)).unreadable, 3);
}

// ---- nothing changes unless all of it is imported ----------------------------------

TEST_F(ImporterTest, TooManyNewGroupsImportNothingAndSayHowMany) {
    // Leave two free ids: 254 and 255.
    for (long long id = 1; id < 254; ++id) addGroup(id, "g" + std::to_string(id));
    // An id outside the range uses up none of the free ones, so two remain. The list needs three
    // groups, A, B and 导入 for the loose link, while g5 already exists.
    addGroup(1000, "far away");
    addSite(5, "kept", "http://kept/");
    const auto before = contentsOf(*c);

    // If nothing is thrown the lambda returns an empty string, which fails the comparison below
    // instead of passing unnoticed.
    const std::string message = [&] {
        try {
            import(listOf({{{"g5"}, "into an existing group", "http://e/", ""},
                           {{"A"}, "a", "http://a/", ""},
                           {{"B"}, "b", "http://b/", ""},
                           { {},
                             "loose",
                             "http://loose/",
                             "" }}));
        } catch (const exchange::ExchangeError& e) {
            return std::string(e.what());
        }
        return std::string();
    }();

    EXPECT_EQ(message,
              "文件 /x/bookmarks.html 有 3 个文件夹需要新建分组, 但只剩 2 个空闲的分组编号, "
              "没有导入任何网站");
    EXPECT_EQ(contentsOf(*c), before);
}

TEST_F(ImporterTest, ACancelHalfwayLeavesTheDataFileAsItWas) {
    addGroup(1, "F");
    addSite(1, "kept", "http://kept/");
    std::vector<Link> links;
    for (int i = 0; i < 5000; ++i)
        links.push_back(
            {{"Folder " + std::to_string(i % 7)}, "n", "http://s" + std::to_string(i), ""});
    const auto list = listOf(links);
    const auto before = contentsOf(*c);

    std::int64_t stoppedAt = -1;
    // Returning true lets the import go on and returning false ends it with store::Cancelled. By
    // then up to 2000 links or more have been handled, so equal contents show that the work done
    // so far was undone.
    EXPECT_THROW(import(list, {},
                        [&](std::int64_t done, std::int64_t total) {
                            EXPECT_EQ(total, 5000);
                            if (done < 2000) return true;
                            stoppedAt = done;
                            return false;
                        }),
                 store::Cancelled);

    // The start value -1 fails here if the callback never asked to stop; the upper bound shows
    // that progress is reported before the last link.
    EXPECT_GE(stoppedAt, 2000);
    EXPECT_LT(stoppedAt, 5000);
    EXPECT_EQ(contentsOf(*c), before);
    // The connection is fit for the next import.
    EXPECT_EQ(import(list).imported, 5000);
}

TEST_F(ImporterTest, AStoreFailureMidwayLeavesTheDataFileAsItWas) {
    addSite(0, "kept", "http://kept/");
    // Sites refuse a name "boom", as a full disk would refuse a page.
    c->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON 网站收藏 WHEN new.网站 = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const auto before = contentsOf(*c);
    // The link in A is good and comes first, so the failure meets an import already under way.
    // RAISE(ABORT) takes back only the failing statement, so removing the earlier rows is left to
    // the importer. The snapshot is taken after the trigger is created and the trigger stays in
    // place.
    EXPECT_THROW(import(listOf({{{"A"}, "a", "http://a/", ""}, {{"B"}, "boom", "http://b/", ""}})),
                 store::StoreError);
    EXPECT_EQ(contentsOf(*c), before);
}

}  // namespace
