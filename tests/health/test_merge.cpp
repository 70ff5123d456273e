#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "health/Merger.h"
#include "store/Progress.h"
#include "store/Statement.h"
#include "tests/health/HealthTesting.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempFolder.h"
#include "tools/SiteGenerator.h"
#ifndef _WIN32
#include "tests/support/OrdinaryUser.h"
#endif

namespace {

using health::Keep;

QByteArray digestOf(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Both files as two computers left them: the groups share names under other
// ids; 新浪 is the same on both, 百度 has other notes there, 知乎 is only
// there, and there a group 读书 is new.
class MergeTest : public ::testing::Test {
  protected:
    // The same group has different ids in the two files, 工具 being 2 here and 5 there, so matching
    // by id would mix groups up. The addresses of 新浪 differ in spelling only and count as the
    // same.
    void SetUp() override {
        here.addGroup(1, "新闻");
        here.addGroup(2, "工具");
        here.addSite("新浪", "www.sina.com", "新闻", 1);
        baidu = here.addSite("百度", "baidu.com", "搜索", 2);
        here.addSite("本机独有", "local.example", "", 2);

        other.addGroup(5, "工具");
        other.addGroup(6, "新闻");
        other.addGroup(7, "读书");
        other.addSite("新浪", "https://sina.com/", "新闻", 6);
        other.addSite("百度", "http://www.baidu.com", "搜索引擎", 5);
        other.addSite("知乎", "zhihu.com", "问答", 6);
        other.addSite("豆瓣", "douban.com", "", 7);
        // No group has the id 42, so this site has no name to be matched by and is counted apart.
        other.addSite("无分组", "nogroup.example", "", 42);
    }

    // Opens the other file through a connection of its own, without a password, so the settings
    // beside the file must supply it. That connection is gone when the plan is returned, so the
    // plan has to hold all that applyMerge needs.
    health::MergePlan plan() {
        store::Connection o;
        health::openOtherDataFile(o, other.file.dataPath(), std::nullopt);
        return health::planMerge(here.connection, o);
    }

    // Gives each site of the group as name|address|notes in the order of the rows, so a site added
    // by a merge comes last. The group is looked up by name because a merge may give it another
    // id.
    std::vector<std::string> sitesIn(const std::string& group) {
        std::vector<std::string> out;
        store::Statement s(here.connection,
                           "SELECT 网站 || '|' || 网址 || '|' || 内容 FROM 网站收藏 WHERE 分组 IN "
                           "(SELECT fz FROM 分组 WHERE 分组 = ?) ORDER BY rowid");
        s.bind(1, store::Value(group));
        while (s.step()) out.emplace_back(s.text(0));
        return out;
    }

    Collection here;
    Collection other;
    long long baidu = 0;
};

// The five sites of the other file are all accounted for: one identical, one without a group, two
// additions and one conflict. The site found only here does not appear in the plan.
TEST_F(MergeTest, PlansByGroupNameAndAddress) {
    const health::MergePlan p = plan();
    EXPECT_EQ(p.identical, 1);
    EXPECT_EQ(p.withoutGroup, 1);
    EXPECT_EQ(p.newGroups, std::vector<std::string>{"读书"});
    ASSERT_EQ(p.additions.size(), 2u);
    EXPECT_EQ(p.additions[0].group, "新闻");
    EXPECT_EQ(p.additions[0].site.name, "知乎");
    EXPECT_EQ(p.additions[1].group, "读书");
    ASSERT_EQ(p.conflicts.size(), 1u);
    EXPECT_EQ(p.conflicts[0].group, "工具");
    // The row id in the file in use, which tells applyMerge which site the choice is about.
    EXPECT_EQ(p.conflicts[0].here, baidu);
    EXPECT_EQ(p.conflicts[0].mine.notes, "搜索");
    EXPECT_EQ(p.conflicts[0].theirs.notes, "搜索引擎");
}

struct ChoiceCase {
    const char* name;
    Keep keep;
    // The order counts: a site that takes their version keeps its row, while keeping both adds a
    // row at the end.
    std::vector<std::string> tools;  // the sites of 工具 afterwards
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// MergeTest is already a gtest fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class MergeChoice : public MergeTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Whatever the choice, a second merge of the same file adds nothing.
TEST_P(MergeChoice, SettlesTheConflictAndAddsNothingTheSecondTime) {
    const ChoiceCase& c = GetParam();
    // The choices go with the plan's conflicts by index, and there is one conflict here.
    const health::MergeResult r = health::applyMerge(here.connection, plan(), {c.keep});
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.identical, 1);
    EXPECT_EQ(r.withoutGroup, 1);
    EXPECT_EQ(r.createdGroups, std::vector<std::string>{"读书"});
    // One conflict must end in exactly one of the three outcomes.
    EXPECT_EQ(r.keptMine + r.tookTheirs + r.keptBoth, 1);
    EXPECT_EQ(sitesIn("工具"), c.tools);
    EXPECT_EQ(sitesIn("新闻"),
              (std::vector<std::string>{"新浪|www.sina.com|新闻", "知乎|zhihu.com|问答"}));
    // The new group takes the lowest free id.
    EXPECT_EQ(here.count("SELECT fz FROM 分组 WHERE 分组 = '读书'"), 3);

    const long long sites = here.count("SELECT count(*) FROM 网站收藏");
    // Planned afresh, since the first merge has changed what is here. After keeping mine the
    // conflict is still there, so the choices below are made to fit the new number of conflicts.
    const health::MergePlan again = plan();
    EXPECT_TRUE(again.additions.empty());
    EXPECT_TRUE(again.newGroups.empty());
    const health::MergeResult second = health::applyMerge(
        here.connection, again, std::vector<Keep>(again.conflicts.size(), c.keep));
    // Keeping both also adds a site, so it has to be zero along with the additions. After a first
    // merge that kept both, their version is already here and must be recognised.
    EXPECT_EQ(second.added + second.keptBoth, 0);
    EXPECT_EQ(here.count("SELECT count(*) FROM 网站收藏"), sites);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, MergeChoice,
    ::testing::Values(
        ChoiceCase{"KeepMine", Keep::Mine, {"百度|baidu.com|搜索", "本机独有|local.example|"}},
        ChoiceCase{"TakeTheirs",
                   Keep::Theirs,
                   {"百度|http://www.baidu.com|搜索引擎", "本机独有|local.example|"}},
        ChoiceCase{"KeepBoth",
                   Keep::Both,
                   {"百度|baidu.com|搜索", "本机独有|local.example|",
                    "百度|http://www.baidu.com|搜索引擎"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Taking their version never overwrites what was changed here after the plan was read.
TEST_F(MergeTest, LeavesASiteChangedSinceThePlan) {
    // The plan is read before the change, so it still holds the notes 搜索 for this site.
    const health::MergePlan p = plan();
    here.connection.execute("UPDATE 网站收藏 SET 内容 = '刚改过' WHERE rowid = ?",
                            {store::Value(baidu)});
    const health::MergeResult r = health::applyMerge(here.connection, p, {Keep::Theirs});
    // The choice was to take theirs, but the row no longer matches the plan, so it is counted here
    // and not under tookTheirs.
    EXPECT_EQ(r.changedMeanwhile, 1);
    EXPECT_EQ(r.tookTheirs, 0);
    EXPECT_EQ(sitesIn("工具")[0], "百度|baidu.com|刚改过");
}

TEST_F(MergeTest, OnlyReadsTheOtherFile) {
    // Closed first, so that no other connection can write to the file between the two digests.
    other.connection.close();
    const QByteArray before = digestOf(other.file.dataPath());
    health::applyMerge(here.connection, plan(), {Keep::Theirs});
    EXPECT_EQ(digestOf(other.file.dataPath()), before);
}

// A cancel halfway through the writing, or too few free group ids, leave
// the data file as it was.
TEST_F(MergeTest, CancelHalfwayChangesNothing) {
    tools::fillSites(other.connection, 2500, 3, 11);
    const health::MergePlan p = plan();
    // Enough additions that the second progress report comes while sites are still being written.
    ASSERT_GT(p.additions.size(), 2000u);
    const long long sites = here.count("SELECT count(*) FROM 网站收藏");
    const long long groups = here.count("SELECT count(*) FROM 分组");
    int reports = 0;
    // Returning false asks for the cancel. The first call gives true; the second gives false as
    // long as work is left.
    const store::Progress cancelSecond = [&reports](std::int64_t done, std::int64_t total) {
        return ++reports < 2 || done >= total;
    };
    EXPECT_THROW(health::applyMerge(here.connection, p, {}, cancelSecond), store::Cancelled);
    // No report may follow the one that asked for the cancel.
    EXPECT_EQ(reports, 2);
    // Both counts are checked because a merge writes groups as well as sites, and all of it has to
    // be undone together.
    EXPECT_EQ(here.count("SELECT count(*) FROM 网站收藏"), sites);
    EXPECT_EQ(here.count("SELECT count(*) FROM 分组"), groups);
}

TEST_F(MergeTest, RefusesMoreNewGroupsThanFreeIds) {
    // With 1 and 2 taken by the fixture, 3 is the only id left between 1 and 255, while the plan
    // needs two: one for 读书 and one for 历史.
    for (long long id = 4; id <= 255; ++id) here.addGroup(id, "g" + std::to_string(id));
    other.addGroup(8, "历史");
    const health::MergePlan p = plan();
    ASSERT_EQ(p.newGroups.size(), 2u);
    const long long groups = here.count("SELECT count(*) FROM 分组");
    const std::string error = errorOf([&] { health::applyMerge(here.connection, p, {}); });
    EXPECT_NE(error.find("空闲的分组编号"), std::string::npos) << error;
    EXPECT_EQ(here.count("SELECT count(*) FROM 分组"), groups);
    // Still the three sites of the fixture: the refusal must come without any addition left
    // behind.
    EXPECT_EQ(here.count("SELECT count(*) FROM 网站收藏"), 3);
}

struct OpenCase {
    const char* name;
    // Makes the file to open in the folder; gives the password to try.
    std::function<std::optional<std::string>(const std::string& path, Collection& other)> make;
    const char* error;  // part of the message
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenOther : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenOther, RefusesWhatCannotBeMerged) {
    Collection other;
    TempFolder folder;
    // The copy goes into an empty folder, so no settings file lies beside it unless a case puts
    // one there.
    const std::string path = folder.path() + "/copy.dat";
    const std::optional<std::string> password = GetParam().make(path, other);
    store::Connection o;
    const std::string error = errorOf([&] { health::openOtherDataFile(o, path, password); });
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    // After a refusal the caller's connection must be left closed, not open on a file that cannot
    // be merged.
    EXPECT_FALSE(o.connected());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenOther,
    ::testing::Values(
        OpenCase{"WrongPassword",
                 [](const std::string& path, Collection& other) -> std::optional<std::string> {
                     // Closing first makes sure that the file on disk is complete when it is
                     // copied.
                     other.connection.close();
                     std::filesystem::copy_file(other.file.dataPath(), path);
                     return std::string("abcdefghijklmnopqr");
                 },
                 "copy.dat"},
        OpenCase{"NoSettingsFileAndNoPassword",
                 [](const std::string& path, Collection& other) -> std::optional<std::string> {
                     other.connection.close();
                     std::filesystem::copy_file(other.file.dataPath(), path);
                     // With neither a password nor settings beside the copy there is nothing to
                     // open it with, so the message has to speak of the settings file.
                     return std::nullopt;
                 },
                 "设置文件"},
        OpenCase{"NotADatabase",
                 [](const std::string& path, Collection&) -> std::optional<std::string> {
                     std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
                     // A password is given so that the refusal comes from the contents and not
                     // from the absent settings file.
                     return std::string("abcdefghijklmnopqr");
                 },
                 "copy.dat"},
        OpenCase{"AnotherProgramsDatabase",
                 [](const std::string& path, Collection&) -> std::optional<std::string> {
                     store::Connection c;
                     c.setConnectionString(store::Connection::connectionString(path, ""));
                     c.create();
                     // A real database, but with a table this program does not use. Being able to
                     // open a file is therefore not enough; its tables have to be looked at too.
                     c.execute("CREATE TABLE notes (text TEXT)");
                     return std::string();
                 },
                 "不是网站收藏的数据文件"}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// Every entry of a folder with its contents' digest: what a sync tool or a
// read-only medium would see change.
std::map<std::string, std::string> folderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder)))
        state[entry.path().filename().string()] =
            digestOf(entry.path().string()).toHex().left(16).toStdString();
    return state;
}

// The other copy as a sync folder holds it: its data file and settings file,
// and, where the other program was still running when they were copied, the
// write-ahead log with its latest changes.
struct CopyCase {
    const char* name;
    bool withLog;
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class MergeOtherCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(MergeOtherCopy, WritesNothingBesideItAndReadsItsLog) {
    Collection other;
    other.addGroup(1, "新闻");
    other.addSite("新浪", "sina.com", "", 1);
    TempFolder folder;
    const std::string path = folder.path() + "/sites.dat";
    const auto copyFile = [&](const std::string& from, const std::string& to) {
        std::filesystem::copy_file(std::filesystem::u8path(from), std::filesystem::u8path(to));
    };
    if (GetParam().withLog) {
        other.addSite("知乎", "zhihu.com", "只在日志里", 1);
        ASSERT_GT(std::filesystem::file_size(other.file.dataPath() + "-wal"), 0u);
        copyFile(other.file.dataPath(), path);
        copyFile(other.file.dataPath() + "-wal", path + "-wal");
    } else {
        other.connection.close();
        copyFile(other.file.dataPath(), path);
    }
    copyFile(other.file.settingsPath(), folder.path() + "/sites.ini");
    const auto before = folderState(folder.path());

    Collection here;
    {
        store::Connection o;
        health::openOtherDataFile(o, path, std::nullopt);
        const health::MergeResult r =
            health::applyMerge(here.connection, health::planMerge(here.connection, o), {});
        EXPECT_EQ(r.added, GetParam().withLog ? 2 : 1);
        EXPECT_EQ(folderState(folder.path()), before) << "while the other copy is open";
    }
    EXPECT_EQ(folderState(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Copies, MergeOtherCopy,
                         ::testing::Values(CopyCase{"Closed", false}, CopyCase{"WithItsLog", true}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                             return std::string(info.param.name);
                         });

// A copy on a medium that cannot be written (a CD, a write-protected stick,
// a folder of someone else's) is merged all the same.
TEST(MergeOtherCopyReadOnly, OpensACopyThatCannotBeWritten) {
    Collection other;
    other.addGroup(1, "新闻");
    other.addSite("新浪", "sina.com", "", 1);
    other.connection.close();
    TempFolder folder;
    const std::string path = folder.path() + "/sites.dat";
    std::filesystem::copy_file(other.file.dataPath(), path);
    const std::string password = other.file.settings().databasePassword;
    const auto before = folderState(folder.path());
    const auto sitesThere = [&path, &password]() -> std::string {
        store::Connection o;
        health::openOtherDataFile(o, path, password);
        return std::to_string(o.scalar("SELECT count(*) FROM 网站收藏").asInt());
    };
#ifdef _WIN32
    // Windows keeps a file unchanged by its read-only attribute.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(sitesThere(), "1");
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
#else
    ::chmod(path.c_str(), 0444);
    ::chmod(folder.path().c_str(), 0555);
    std::string seen;
    try {
        seen = asOrdinaryUser(sitesThere);
    } catch (const std::exception& e) {
        seen = e.what();
    }
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(seen, "1");
#endif
    EXPECT_EQ(folderState(folder.path()), before);
}

// A password typed by the user opens a copy whose settings file is not beside it.
TEST(OpenOtherWithPassword, OpensACopyWithoutItsSettingsFile) {
    Collection other;
    other.addGroup(1, "新闻");
    other.addSite("新浪", "sina.com", "", 1);
    other.connection.close();
    TempFolder folder;
    const std::string path = folder.path() + "/copy.dat";
    std::filesystem::copy_file(other.file.dataPath(), path);
    // Makes sure that the password passed below is the only way in.
    EXPECT_FALSE(health::settingsBeside(path));
    store::Connection o;
    health::openOtherDataFile(o, path, other.file.settings().databasePassword);
    // Reading a row back shows that the password fits, not merely that the file was found.
    EXPECT_EQ(o.scalar("SELECT count(*) FROM 网站收藏").asInt(), 1);
}

}  // namespace
