#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/SyncConflicts.h"
#include "sync/PlaceFiles.h"
#include "sync/Sealed.h"
#include "sync/SyncError.h"
#include "tests/sync/MeetingPlace.h"
#include "tests/sync/SyncTesting.h"

using sitesync::SyncError;
using sitesync::SyncProblem;
using sitesync::SyncSummary;
using synctest::Installation;
using synctest::SyncFolder;
namespace fs = std::filesystem;

using synctest::conflictsOf;
using synctest::deviceOf;
using synctest::fill;
using synctest::problemOf;
using synctest::renameGroup;

namespace {

// The name of the latest file an installation wrote at the place.
std::string lastFileOf(Installation& i, const SyncFolder& place) {
    std::string last;
    for (const std::string& name : place.files())
        if (name.rfind(deviceOf(i), 0) == 0) last = std::max(last, name);
    return last;
}

// Puts a data file back from its backup (MinGW's copy_file does not
// overwrite).
void restore(const fs::path& backup, const std::string& dataPath) {
    fs::remove(fs::u8path(dataPath));
    fs::copy_file(backup, fs::u8path(dataPath));
}

// Every computer syncs in turn until all have heard from all.
void syncAll(std::vector<Installation*> all, const std::string& folder) {
    for (int round = 0; round < 2; ++round)
        for (Installation* i : all) i->sync(folder);
}

TEST(Sync, TwoInstallationsEndWithTheSameCollection) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    const SyncSummary first = a.sync(place.path);
    EXPECT_TRUE(first.firstAtPlace);
    EXPECT_EQ(first.sent, 7);  // 全部, two groups, four sites
    const SyncSummary joined = b.sync(place.path);
    EXPECT_EQ(joined.received, 7);
    EXPECT_EQ(b.collection(), a.collection());

    // Changes on both sides, each side's taken without asking.
    a.set("新浪", "网站", "新浪网");
    a.remove("必应");
    a.c.execute("UPDATE 分组 SET 分组 = '新闻资讯' WHERE fz = 1");
    b.set("百度", "内容", "搜索引擎");
    b.move("网易", "工具");
    b.addGroup(3, "学习");
    b.moveGroupUp("学习");
    b.addSite("维基百科", "zh.wikipedia.org", 3);
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(a.collection(), b.collection());
    const std::vector<std::string> expected{
        "group 全部",
        "group 新闻资讯",
        "group 学习",
        "group 工具",
        "学习 | 维基百科 | zh.wikipedia.org | ",
        "工具 | 百度 | www.baidu.com | 搜索引擎",
        "工具 | 网易 | news.163.com | ",
        "新闻资讯 | 新浪网 | www.sina.com.cn | 每天看",
    };
    EXPECT_EQ(a.collection(), expected);

    // A sync with nothing new reads nothing again and writes nothing.
    const std::vector<std::string> files = place.files();
    const SyncSummary quiet = a.sync(place.path);
    EXPECT_EQ(quiet.received, 0);
    EXPECT_EQ(quiet.sent, 0);
    EXPECT_EQ(place.files(), files);
    EXPECT_LE(quiet.traffic.requests, 3);
}

TEST(Sync, GroupsDeletedAndMovedTravel) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    a.addGroup(3, "学习");
    syncAll({&a, &b}, place.path);
    b.c.execute("DELETE FROM 分组 WHERE 分组 = '工具'");
    b.moveGroupUp("学习");
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(a.collection(), b.collection());
    const std::vector<std::string> c = a.collection();
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 3),
              (std::vector<std::string>{"group 全部", "group 学习", "group 新闻"}));
    // The sites of the deleted group stay, in no group, as where it was deleted.
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 4);
}

TEST(Sync, TheSameFieldChangedOnBothSidesKeepsTheLaterAndTheOtherCanComeBack) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    syncAll({&a, &b}, place.path);
    a.set("新浪", "内容", "甲改的");
    // Changed twice after it, b's change counts later even within a millisecond.
    b.set("新浪", "内容", "乙先改的");
    b.set("新浪", "内容", "乙改的, 更晚");
    const SyncSummary sa = a.sync(place.path);
    const SyncSummary sb = b.sync(place.path);
    a.sync(place.path);
    EXPECT_EQ(a.notesOf("新浪"), "乙改的, 更晚");
    EXPECT_EQ(b.notesOf("新浪"), "乙改的, 更晚");
    EXPECT_EQ(sa.conflicts + sb.conflicts, 1);

    // Each side keeps the text that lost, where the user can get it back.
    for (Installation* i : {&a, &b}) {
        const std::vector<store::SyncConflict> kept = store::listSyncConflicts(i->c);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].field, "内容");
        EXPECT_EQ(kept[0].kept, "甲改的");
        EXPECT_EQ(kept[0].taken, "乙改的, 更晚");
        EXPECT_EQ(kept[0].itemName, "新浪");
        EXPECT_EQ(kept[0].lostWasLocal, i == &a);
    }
    // Getting it back is a change like any other, and travels.
    ASSERT_TRUE(store::restoreSyncConflict(a.c, store::listSyncConflicts(a.c)[0].number));
    EXPECT_TRUE(store::listSyncConflicts(a.c).empty());
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(b.notesOf("新浪"), "甲改的");
    EXPECT_EQ(a.collection(), b.collection());
}

// A group renamed, and a site moved, differently on both sides: the lost
// name and the lost group come back as well.
TEST(Sync, ALostGroupNameAndALostGroupOfASiteCanComeBack) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    a.addGroup(3, "学习");
    syncAll({&a, &b}, place.path);
    a.c.execute("UPDATE 分组 SET 分组 = '新闻甲' WHERE 分组 = '新闻'");
    a.move("百度", "学习");
    b.c.execute("UPDATE 分组 SET 分组 = '新闻乙先' WHERE 分组 = '新闻'");
    b.c.execute("UPDATE 分组 SET 分组 = '新闻乙' WHERE 分组 = '新闻乙先'");
    // Changed more than once after a's, b's changes count later.
    b.move("百度", "新闻乙");
    b.move("百度", "学习");
    b.move("百度", "新闻乙");
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 分组 WHERE 分组 = '新闻乙'").asInt(), 1);
    std::vector<store::SyncConflict> kept = store::listSyncConflicts(a.c);
    ASSERT_EQ(kept.size(), 2u);
    for (const store::SyncConflict& k : kept) {
        if (k.group) {
            EXPECT_EQ(k.kept, "新闻甲");
        } else {
            EXPECT_EQ(k.field, "分组");
            EXPECT_EQ(store::syncGroupName(a.c, k.kept), "学习");
        }
        EXPECT_TRUE(store::restoreSyncConflict(a.c, k.number));
    }
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(b.c.scalar("SELECT count(*) FROM 分组 WHERE 分组 = '新闻甲'").asInt(), 1);
    EXPECT_EQ(
        b.c.scalar(
               "SELECT g.分组 FROM 网站收藏 s JOIN 分组 g ON g.fz = s.分组 WHERE s.网站 = '百度'")
            .asText(),
        "学习");
    EXPECT_EQ(a.collection(), b.collection());
}

TEST(Sync, ASiteDeletedOnOneSideAndEditedOnTheOtherIsKept) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    syncAll({&a, &b}, place.path);
    a.remove("百度");
    b.set("百度", "网址", "https://www.baidu.com/");
    const SyncSummary sa = a.sync(place.path);
    const SyncSummary sb = b.sync(place.path);
    const SyncSummary back = a.sync(place.path);
    EXPECT_EQ(sa.keptAfterDelete + sb.keptAfterDelete + back.keptAfterDelete, 2);
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(a.c.scalar("SELECT 网址 FROM 网站收藏 WHERE 网站 = '百度'").asText(),
              "https://www.baidu.com/");
    EXPECT_NE(back.line().find("已保留"), std::string::npos);

    // Deleted again once every change is seen: deleted everywhere, for good.
    b.remove("百度");
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '百度'").asInt(), 0);
    EXPECT_EQ(a.collection(), b.collection());
}

// Three computers, each changing things and syncing in another order.
TEST(Sync, ThreeInstallationsInAnyOrderEndAlike) {
    const std::vector<std::vector<int>> orders{{0, 1, 2}, {2, 1, 0}, {1, 0, 2}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(order[0] * 100 + order[1] * 10 + order[2]);
        SyncFolder place;
        Installation a, b, c;
        std::vector<Installation*> all{&a, &b, &c};
        fill(a);
        for (const int i : order) all[i]->sync(place.path);
        for (const int i : order) all[i]->sync(place.path);
        a.set("新浪", "内容", "甲");
        b.set("新浪", "内容", "乙");
        c.remove("网易");
        b.set("网易", "网站", "网易新闻");
        c.addGroup(7, "丙的分组");
        a.move("必应", "新闻");
        c.set("必应", "网址", "www.bing.com");
        for (const int i : order) all[i]->sync(place.path);
        for (const int i : order) all[i]->sync(place.path);
        EXPECT_EQ(b.collection(), a.collection());
        EXPECT_EQ(c.collection(), a.collection());
        EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '网易新闻'").asInt(), 1);
    }
}

// Two collections kept apart until now share most of their sites: the
// first sync matches them as merging the data files does, rather than
// doubling them.
TEST(Sync, TheFirstSyncOfTwoSeparateCollectionsMatchesTheirSites) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    b.addGroup(5, "新闻");
    b.addGroup(6, "音乐");
    b.addSite("新浪网", "http://sina.com.cn/", 5, "每天看");  // the same site, another name
    b.addSite("网易", "news.163.com", 5);
    b.addSite("QQ音乐", "y.qq.com", 6);
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 5);
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 分组 WHERE 分组 = '新闻'").asInt(), 1);
    // The two names and addresses of one site: conflicts, the later kept,
    // the other kept aside.
    std::vector<std::string> fields;
    for (const store::SyncConflict& k : store::listSyncConflicts(a.c)) fields.push_back(k.field);
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields, (std::vector<std::string>{"网址", "网站"}));
    // A later change of a matched site reaches the other side.
    a.set("网易", "内容", "改了");
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(b.notesOf("网易"), "改了");
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 5);
}

// Both sync for the first time at the same moment, neither seeing the
// other's file yet: each matches the other's sites with its own, alike.
TEST(Sync, TwoSeparateCollectionsSyncingFirstAtOnceAreNotDoubled) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    b.addGroup(4, "工具");
    b.addSite("百度", "http://www.baidu.com/", 4, "搜索");
    b.addSite("谷歌", "www.google.com", 4);
    a.sync(place.path);
    sitesync::FolderPlace folder(place.path);
    const std::string aDevice = deviceOf(a);
    synctest::LateListing late(
        folder, [&aDevice](const std::string& name) { return name.rfind(aDevice, 0) == 0; });
    b.sync(late);
    syncAll({&a, &b}, place.path);
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 5);
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 分组 WHERE 分组 = '工具'").asInt(), 1);
    // The one site written two ways: one conflict, met on both sides.
    for (Installation* i : {&a, &b}) {
        ASSERT_EQ(store::listSyncConflicts(i->c).size(), 1u);
        EXPECT_EQ(store::listSyncConflicts(i->c)[0].field, "网址");
    }
}

// Three installations whose ids (random otherwise: the computer's, and so
// its sites' and its files', and its groups') sort as their places in
// ranks; with three collections kept apart until now, each with some sites
// of the others and some of its own.
struct ThreeCollections {
    explicit ThreeCollections(std::string ranksGiven) : ranks(std::move(ranksGiven)) {
        for (Installation* i : {&a, &b, &c}) rankDevice(*i);
    }
    void fillOverlapping() {
        fill(a);
        b.addGroup(4, "工具");
        b.addGroup(5, "新闻");
        b.addGroup(6, "视频");
        b.addSite("百度", "www.baidu.com", 4, "搜索");
        b.addSite("新浪", "www.sina.com.cn", 5, "每天看");
        b.addSite("B站", "www.bilibili.com", 6);
        c.addGroup(1, "工具");
        c.addGroup(3, "新闻");
        c.addGroup(2, "音乐");
        c.addSite("必应", "cn.bing.com", 1);
        c.addSite("谷歌", "www.google.com", 1);
        c.addSite("网易", "news.163.com", 3);
        c.addSite("新浪", "www.sina.com.cn", 3, "每天看");
        c.addSite("网易云音乐", "music.163.com", 2);
        for (Installation* i : {&a, &b, &c}) rankGroups(*i);
    }
    Installation& operator[](char x) { return x == 'a' ? a : x == 'b' ? b : c; }
    // The first digit of the ids of the installation.
    std::string digitOf(Installation& i) const {
        const char name = &i == &a ? 'a' : &i == &b ? 'b' : 'c';
        return std::string(1, static_cast<char>('1' + ranks.find(name)));
    }
    void rankDevice(Installation& i) {
        i.c.execute(
            "UPDATE 同步设备 SET 标识 = ? || printf('%031d', 0) "
            "WHERE 编号 = (SELECT 设备 FROM 同步本机)",
            {store::Value(digitOf(i))});
    }
    void rankGroups(Installation& i) {
        i.c.execute("UPDATE 同步分组 SET 标识 = ? || printf('%031x', fz) WHERE fz <> 0",
                    {store::Value(digitOf(i))});
    }

    void syncRounds(const std::string& order, int rounds) {
        for (int round = 0; round < rounds; ++round)
            for (const char x : order) (*this)[x].sync(place.path);
    }

    // Every group and every site the collections shared is there once, with
    // no conflict for the values that were the same.
    void expectOneCollection() {
        const std::vector<std::string> expected{
            "工具 | 必应 | cn.bing.com | ",         "工具 | 百度 | www.baidu.com | 搜索",
            "工具 | 谷歌 | www.google.com | ",      "新闻 | 新浪 | www.sina.com.cn | 每天看",
            "新闻 | 网易 | news.163.com | ",        "视频 | B站 | www.bilibili.com | ",
            "音乐 | 网易云音乐 | music.163.com | ",
        };
        for (Installation* i : {&a, &b, &c}) {
            std::vector<std::string> groups, sites;
            for (const std::string& line : i->collection())
                (line.rfind("group ", 0) == 0 ? groups : sites).push_back(line);
            std::sort(groups.begin(), groups.end());
            EXPECT_EQ(groups, (std::vector<std::string>{"group 全部", "group 工具", "group 新闻",
                                                        "group 视频", "group 音乐"}));
            EXPECT_EQ(sites, expected);
            EXPECT_EQ(conflictsOf(*i), std::vector<std::string>{});
            EXPECT_EQ(i->collection(), a.collection());
        }
    }

    // Changes made after they met reach all.
    void expectChangesTravel(const std::string& order) {
        c.set("百度", "内容", "丙改的");
        renameGroup(a, "新闻", "新闻资讯");
        b.move("网易", "工具");
        syncRounds(order, 2);
        for (Installation* i : {&a, &b, &c}) {
            EXPECT_EQ(i->collection(), a.collection());
            EXPECT_EQ(i->notesOf("百度"), "丙改的");
            EXPECT_EQ(i->c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 7);
            EXPECT_EQ(i->c.scalar("SELECT count(*) FROM 分组 WHERE 分组 = '新闻资讯'").asInt(), 1);
            EXPECT_EQ(i->c.scalar("SELECT count(*) FROM 网站收藏 s JOIN 分组 g ON g.fz = s.分组 "
                                  "WHERE s.网站 = '网易' AND g.分组 = '工具'")
                          .asInt(),
                      1);
        }
    }

    // Whose ids are the smallest, the next, the largest.
    std::string ranks;
    SyncFolder place;
    Installation a, b, c;
};

// Whichever meets whom first and whichever ids are the smaller, all end
// with one collection.
TEST(Sync, ThreeSeparateCollectionsMeetingInAnyOrderEndWithOneCollection) {
    struct Case {
        std::string ranks;  // whose ids are the smallest, the next, the largest
        std::string order;  // in which they sync, round after round
    };
    const std::vector<Case> cases{
        {"abc", "abc"}, {"acb", "abc"}, {"bac", "abc"}, {"bca", "abc"},
        {"cab", "abc"}, {"cba", "abc"}, {"cab", "bca"}, {"bca", "cab"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("ids " + k.ranks + ", syncing " + k.order);
        ThreeCollections three(k.ranks);
        three.fillOverlapping();
        three.syncRounds(k.order, 2);
        three.expectOneCollection();
        three.expectChangesTravel(k.order);
    }
}

// a and b met long ago, and the files b wrote before it knew a's items are
// gone from the place; c, which met a meanwhile, finds in b's files only
// the items of both merged and the ids of a that became b's.
TEST(Sync, AThirdCollectionMeetingTwoThatMetLongAgoEndsWithOneCollection) {
    for (const std::string ranks : {"abc", "acb", "bac", "bca", "cab", "cba"}) {
        SCOPED_TRACE("ids " + ranks);
        ThreeCollections three(ranks);
        three.fillOverlapping();
        three.a.sync(three.place.path);
        three.c.sync(three.place.path);
        sitesync::SyncOptions fullEachTime = synctest::quickOptions();
        fullEachTime.filesBeforeFull = 1;
        const std::string cDevice = deviceOf(three.c);
        for (int time = 0; time < 3; ++time) {
            sitesync::FolderPlace folder(three.place.path);
            synctest::LateListing withoutC(folder, [&cDevice](const std::string& name) {
                return name.rfind(cDevice, 0) == 0;
            });
            three.b.sync(withoutC, fullEachTime);
        }
        three.syncRounds("cab", 2);
        three.expectOneCollection();
        three.expectChangesTravel("cab");
    }
}

// Its next file's name is taken by a file it wrote before it came back from
// a backup, which the listing did not show yet: it reads that file and
// numbers on after it.
TEST(Sync, ANameTakenMeanwhileIsReadAndTheNextNumberTaken) {
    SyncFolder place;
    Installation a;
    fill(a);
    a.sync(place.path);
    a.c.close();
    const fs::path backup = fs::u8path(a.file.folder()) / "backup.dat";
    fs::copy_file(fs::u8path(a.file.dataPath()), backup);
    a.c.open();
    a.set("网易", "内容", "备份之后改的");
    a.sync(place.path);
    const std::string written = lastFileOf(a, place);
    a.c.close();
    restore(backup, a.file.dataPath());
    a.c.open();
    a.set("百度", "内容", "恢复之后改的");
    sitesync::FolderPlace folder(place.path);
    synctest::LateListing late(folder,
                               [&written](const std::string& name) { return name == written; });
    const SyncSummary s = a.sync(late);
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(a.notesOf("网易"), "备份之后改的");
    EXPECT_GT(lastFileOf(a, place), written);
    Installation b;
    b.sync(place.path);
    EXPECT_EQ(b.collection(), a.collection());
}

// After some files of changes a computer writes all it knows and, after the
// next such file, deletes its files older than the one before: a computer
// joining then reads that and what came after; one that read the files of
// changes goes on reading those.
TEST(Sync, FullFilesKeepThePlaceShortAndNewcomersQuick) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    sitesync::SyncOptions options = synctest::quickOptions();
    options.filesBeforeFull = 3;
    sitesync::FolderPlace folder(place.path);
    a.sync(folder, options);
    b.sync(place.path);
    std::int64_t fullSize = 0;
    for (int round = 0; round < 8; ++round) {
        a.set("新浪", "内容", "第 " + std::to_string(round) + " 次");
        sitesync::FolderPlace again(place.path);
        a.sync(again, options);
        const SyncSummary s = b.sync(place.path);
        EXPECT_EQ(s.received, 1);
        for (const std::string& name : place.files())
            if (name.find(".full.") != std::string::npos)
                fullSize = static_cast<std::int64_t>(fs::file_size(place.inner() / name));
        // b reads the files of changes, never the full ones.
        if (fullSize > 0) {
            EXPECT_LT(s.traffic.bytesReceived, fullSize);
        }
    }
    int full = 0, changes = 0;
    for (const std::string& name : place.files()) {
        const auto f = sitesync::parsePlaceFileName(name);
        if (!f || f->device != deviceOf(a)) continue;
        ++(f->full ? full : changes);
    }
    EXPECT_GE(full, 1);
    EXPECT_LE(changes, 6);
    Installation c;
    const SyncSummary joined = c.sync(place.path);
    EXPECT_EQ(c.collection(), a.collection());
    EXPECT_EQ(b.collection(), a.collection());
    EXPECT_LE(joined.traffic.requests, 8);
}

TEST(Sync, ACopyASyncToolMadeIsReadAndReadingAFileTwiceChangesNothing) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    syncAll({&a, &b}, place.path);
    b.set("必应", "内容", "国内版");
    b.sync(place.path);
    // A sync tool made copies of b's latest file under its own names.
    const std::string latest = lastFileOf(b, place);
    ASSERT_FALSE(latest.empty());
    const std::string stem = latest.substr(0, latest.size() - 4);
    for (const std::string& copy :
         {stem + ".sync-conflict-20270103-101010-ABCDEFG.qws",
          stem + " (张三's conflicted copy 2027-01-03).qws",
          stem + " (conflicted copy 2027-01-03 101010).qws", stem + "-DESKTOP-PC.qws"})
        fs::copy_file(place.inner() / latest, place.inner() / fs::u8path(copy));
    const SyncSummary s = a.sync(place.path);
    EXPECT_TRUE(s.unreadable.empty());
    EXPECT_EQ(b.collection(), a.collection());
    const SyncSummary again = a.sync(place.path);
    EXPECT_EQ(again.received, 0);
    EXPECT_EQ(again.traffic.bytesReceived, 0);
}

// A damaged file, one of a newer version and one of another password are
// named and skipped; everything else is read.
TEST(Sync, FilesThatCannotBeReadAreNamedAndTheRestIsRead) {
    SyncFolder place;
    Installation a, b, c;
    fill(a);
    syncAll({&a, &b, &c}, place.path);
    b.set("百度", "内容", "乙改的");
    b.sync(place.path);
    c.set("网易", "内容", "丙改的");
    c.sync(place.path);
    // b's last file arrives damaged, and strangers' files lie beside them.
    const std::string bLast = lastFileOf(b, place);
    {
        std::fstream f(place.inner() / bLast, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);
        f.put('\x55');
    }
    const std::string stranger(32, 'e');
    const sitesync::SyncKey otherKey("另一个密码", sitesync::newKeyParameters(10));
    std::ofstream(place.inner() / sitesync::placeFileName(stranger, 1, false), std::ios::binary)
        << sitesync::seal("x", sitesync::SealedKind::Changes, stranger, 1, otherKey);
    std::string newer =
        sitesync::seal("x", sitesync::SealedKind::Changes, std::string(32, 'f'), 1, otherKey);
    newer[8] = 9;
    std::ofstream(place.inner() / sitesync::placeFileName(std::string(32, 'f'), 1, false),
                  std::ios::binary)
        << newer;

    const SyncSummary s = a.sync(place.path);
    EXPECT_EQ(s.unreadable.size(), 3u);
    EXPECT_EQ(a.notesOf("网易"), "丙改的");
    EXPECT_EQ(a.notesOf("百度"), "搜索");
    std::vector<std::string> names,
        expected{bLast, sitesync::placeFileName(stranger, 1, false),
                 sitesync::placeFileName(std::string(32, 'f'), 1, false)};
    for (const auto& u : s.unreadable) names.push_back(u.name);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_NE(s.line().find("无法读取"), std::string::npos);
    EXPECT_NE(s.line().find(s.unreadable.front().reason), std::string::npos);
    // Tried again next time, and read once it is whole again.
    b.set("百度", "网站", "百度一下");
    fs::remove(place.inner() / bLast);
    b.c.execute("DELETE FROM 同步位置");  // b writes its changes anew under new numbers
    b.c.execute("UPDATE 同步网站 SET 发 = NULL");
    b.sync(place.path);
    a.sync(place.path);
    EXPECT_EQ(a.notesOf("百度一下"), "乙改的");
}

TEST(Sync, AWrongPasswordOrAVanishedPlaceEndTheSyncAndChangeNothing) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    a.sync(place.path);
    const std::vector<std::string> before = b.collection();
    EXPECT_EQ(problemOf([&] { b.sync(place.path, "不对的密码"); }), SyncProblem::WrongPassword);
    EXPECT_EQ(b.collection(), before);
    EXPECT_EQ(problemOf([&] { b.sync(place.path + "/不存在"); }), SyncProblem::Vanished);
    EXPECT_FALSE(fs::exists(fs::u8path(place.path + "/不存在")));
    EXPECT_EQ(b.collection(), before);
    b.sync(place.path);
    EXPECT_EQ(b.collection(), a.collection());
}

TEST(Sync, ACancelLeavesTheCollectionAsItWasAndTheNextSyncGoesThrough) {
    SyncFolder place;
    Installation a, b;
    fill(a);
    a.sync(place.path);
    const std::vector<std::string> before = b.collection();
    for (const std::int64_t stopAt : {5, 50, 80, 95}) {
        SCOPED_TRACE(stopAt);
        EXPECT_THROW(b.sync(place.path, synctest::kPassword,
                            [stopAt](std::int64_t done, std::int64_t) { return done < stopAt; }),
                     store::Cancelled);
        EXPECT_EQ(b.collection(), before);
    }
    b.sync(place.path);
    a.sync(place.path);
    EXPECT_EQ(b.collection(), a.collection());
}

// More groups than a data file has ids for: nothing is merged, and the
// message says why.
TEST(Sync, MoreGroupsThanThereAreIdsForMergeNothing) {
    SyncFolder place;
    Installation a, b;
    a.addGroup(1, "甲的分组");
    a.addGroup(2, "甲的第二个分组");
    a.sync(place.path);
    {
        store::Transaction t(b.c);
        for (long long fz = 1; fz < 256; ++fz) b.addGroup(fz, "乙的分组 " + std::to_string(fz));
        t.commit();
    }
    const std::vector<std::string> before = b.collection();
    try {
        b.sync(place.path);
        ADD_FAILURE() << "no SyncError";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.problem(), SyncProblem::Local);
        EXPECT_NE(std::string(e.what()).find("分组已满"), std::string::npos);
    }
    EXPECT_EQ(b.collection(), before);
}

// The data file came back from a backup: the files it wrote since are still
// at the place, and it takes its own changes back from them.
TEST(Sync, ADataFileBackFromABackupTakesBackWhatItHadWritten) {
    SyncFolder place;
    Installation a;
    fill(a);
    a.sync(place.path);
    a.c.close();
    const fs::path backup = fs::u8path(a.file.folder()) / "backup.dat";
    fs::copy_file(fs::u8path(a.file.dataPath()), backup);
    a.c.open();
    a.set("新浪", "内容", "备份之后改的");
    a.sync(place.path);
    a.c.close();
    restore(backup, a.file.dataPath());
    a.c.open();
    EXPECT_EQ(a.notesOf("新浪"), "每天看");
    a.set("百度", "内容", "恢复之后改的");
    a.sync(place.path);
    EXPECT_EQ(a.notesOf("新浪"), "备份之后改的");
    Installation b;
    b.sync(place.path);
    EXPECT_EQ(b.collection(), a.collection());
}

// The data file copied to another computer: the copy takes an id of its
// own, and both then sync as two computers.
TEST(Sync, ACopiedDataFileSyncsAsAnotherComputer) {
    SyncFolder place;
    Installation a, copy;
    fill(a);
    a.sync(place.path);
    copy.carryFrom(a);
    EXPECT_NE(deviceOf(copy), deviceOf(a));
    copy.set("必应", "内容", "副本改的");
    a.set("网易", "内容", "原件改的");
    copy.sync(place.path);
    a.sync(place.path);
    copy.sync(place.path);
    EXPECT_EQ(a.notesOf("必应"), "副本改的");
    EXPECT_EQ(copy.notesOf("网易"), "原件改的");
}

// The usual way to a second computer: the data file is carried there, then
// both sync. The sites added since the original's last sync (or since ever)
// had no record when it was copied; both copies give each of them one id,
// whichever syncs first, also when both sync at the same moment, and their
// changes on either side meet, a deletion on one side and a change on the
// other as always. The newest site deleted on the original and another
// added there in its rowid stay two sites.
TEST(Sync, SitesAddedBeforeTheDataFileWasCopiedAreOneSiteInBothCopies) {
    enum class Order { OriginalFirst, CopyFirst, AtOnce };
    for (const bool syncedBefore : {false, true})
        for (const Order order : {Order::OriginalFirst, Order::CopyFirst, Order::AtOnce}) {
            SCOPED_TRACE(std::to_string(syncedBefore) + " " +
                         std::to_string(static_cast<int>(order)));
            SyncFolder place;
            Installation original, copy;
            fill(original);
            if (syncedBefore) original.sync(place.path);
            original.addSite("知乎", "www.zhihu.com", 1);
            original.addSite("豆瓣", "www.douban.com", 2);
            const long long newest = original.addSite("微博", "weibo.com", 1);
            copy.carryFrom(original);

            original.set("知乎", "内容", "原件改的");
            original.remove("微博");
            ASSERT_EQ(original.addSite("原件新加", "www.163.com", 2), newest);
            // Deleted here, renamed there: kept, whole.
            original.remove("豆瓣");
            copy.set("豆瓣", "网站", "豆瓣网");
            copy.remove("必应");
            copy.addSite("副本新加", "www.qq.com", 1);

            sitesync::FolderPlace folder(place.path);
            const std::string first = deviceOf(original);
            synctest::LateListing late(
                folder, [&first](const std::string& name) { return name.rfind(first, 0) == 0; });
            switch (order) {
                case Order::OriginalFirst:
                    original.sync(place.path);
                    copy.sync(place.path);
                    break;
                case Order::CopyFirst:
                    copy.sync(place.path);
                    original.sync(place.path);
                    break;
                case Order::AtOnce:
                    original.sync(place.path);
                    copy.sync(late);
                    break;
            }
            syncAll({&original, &copy}, place.path);
            EXPECT_EQ(copy.collection(), original.collection());
            const std::vector<std::string> expected{
                "group 全部",
                "group 新闻",
                "group 工具",
                "工具 | 原件新加 | www.163.com | ",
                "工具 | 百度 | www.baidu.com | 搜索",
                "工具 | 豆瓣网 | www.douban.com | ",
                "新闻 | 副本新加 | www.qq.com | ",
                "新闻 | 新浪 | www.sina.com.cn | 每天看",
                "新闻 | 知乎 | www.zhihu.com | 原件改的",
                "新闻 | 网易 | news.163.com | ",
            };
            EXPECT_EQ(original.collection(), expected);
            for (Installation* i : {&original, &copy})
                EXPECT_TRUE(store::listSyncConflicts(i->c).empty());
        }
}

// The copy of a collection adds a site beside one of the same address it
// had from the original, and a third collection has that address too:
// meeting both at once, having taken its site for the original's, it does
// not take it for the copy's as well. (Where the copy's ids are the
// smaller, it meets the copy's site first and takes it for that one: to
// it, both are alike.)
TEST(Sync, ASiteTheCopyAddsBesideOneItKnewStaysApartWhenAThirdCollectionMeetsBoth) {
    for (const std::string ranks : {"abc", "acb", "cab"}) {
        SCOPED_TRACE("ids " + ranks);
        ThreeCollections three(ranks);
        fill(three.a);
        three.rankGroups(three.a);
        three.b.carryFrom(three.a);
        three.rankDevice(three.b);
        three.b.addSite("百度 (备用)", "https://www.baidu.com/", 2);
        three.c.addGroup(1, "工具");
        three.c.addSite("百度", "www.baidu.com", 1, "搜索");
        three.rankGroups(three.c);
        three.syncRounds("abc", 2);
        for (Installation* i : {&three.a, &three.b, &three.c}) {
            EXPECT_EQ(i->c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 LIKE '百度%'").asInt(),
                      2);
            EXPECT_EQ(i->c.scalar("SELECT count(*) FROM 分组 WHERE 分组 = '工具'").asInt(), 1);
            EXPECT_EQ(conflictsOf(*i), std::vector<std::string>{});
            EXPECT_EQ(i->collection(), three.a.collection());
        }
    }
}

// A site added to the copy beside one of the same address that the copy
// had from the original stays a site of its own: the copy's files say that
// it knows what the original's id made, so the original does not take them
// for two collections meeting for the first time.
TEST(Sync, ASiteTheCopyAddsBesideOneItKnewIsNotMergedIntoIt) {
    SyncFolder place;
    Installation original, copy;
    fill(original);
    copy.carryFrom(original);
    copy.addSite("百度 (备用)", "https://www.baidu.com/", 2);
    copy.sync(place.path);
    original.sync(place.path);
    copy.sync(place.path);
    for (Installation* i : {&original, &copy}) {
        EXPECT_EQ(i->c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 LIKE '百度%'").asInt(), 2);
        EXPECT_TRUE(store::listSyncConflicts(i->c).empty());
    }
    EXPECT_EQ(copy.collection(), original.collection());
}

// A sync after a few changes moves about their size, not the collection's.
TEST(Sync, ASyncOfAFewChangesMovesLittle) {
    SyncFolder place;
    Installation a, b;
    a.addGroup(1, "很多");
    {
        store::Transaction t(a.c);
        for (int i = 0; i < 2000; ++i)
            a.addSite("站点 " + std::to_string(i), "www.site" + std::to_string(i) + ".example", 1,
                      std::string(300, 'x') + std::to_string(i));
        t.commit();
    }
    a.c.close();
    a.c.open();
    const SyncSummary first = a.sync(place.path);
    b.sync(place.path);
    for (int i = 0; i < 100; ++i) {
        a.set("站点 " + std::to_string(i), "内容", "甲 " + std::to_string(i));
        b.set("站点 " + std::to_string(1000 + i), "内容", "乙 " + std::to_string(i));
    }
    const SyncSummary up = a.sync(place.path);
    const SyncSummary both = b.sync(place.path);
    EXPECT_EQ(up.sent, 100);
    EXPECT_EQ(both.received, 100);
    EXPECT_LT(up.traffic.bytesSent * 10, first.traffic.bytesSent);
    EXPECT_LT(both.traffic.bytesReceived, 3 * up.traffic.bytesSent);
    EXPECT_LE(both.traffic.requests, 10);
    EXPECT_EQ(a.collection().size(), b.collection().size());
}

// The sync works out what it merges while reading only, so that the window
// may write meanwhile (a commit that would wait for the sync's write lock
// fails here after the busy timeout), and works it out again when the
// collection changed before it writes: a site renamed in the window while
// the sync takes a change of its notes from another computer keeps both,
// whether the window wrote once, or again at the next working out (the
// third one then holds the lock).
TEST(Sync, TheWindowWritesWhileTheSyncWorksOutItsChangesAndNothingIsLost) {
    for (const int windowWrites : {1, 2}) {
        SCOPED_TRACE(windowWrites);
        SyncFolder place;
        Installation a, b;
        a.addGroup(1, "很多");
        {
            store::Transaction t(a.c);
            for (int i = 0; i < 1200; ++i)
                a.addSite("站点 " + std::to_string(i), "www.site" + std::to_string(i) + ".example",
                          1);
            t.commit();
        }
        a.sync(place.path);
        b.sync(place.path);
        for (int i = 0; i < 1200; ++i)
            a.set("站点 " + std::to_string(i), "内容", "甲改的 " + std::to_string(i));
        a.sync(place.path);

        store::Connection window;
        window.setConnectionString(b.c.currentConnectionString());
        window.open();
        // Once in each working out (its progress starts again), while the
        // sync merges what it read.
        int written = 0, workings = 0, writtenIn = -1;
        std::int64_t last = 0;
        const auto progress = [&](std::int64_t done, std::int64_t) {
            if (done < last) ++workings;
            last = done;
            if (done > 75 && done < 95 && written < windowWrites && writtenIn < workings) {
                ++written;
                writtenIn = workings;
                window.execute(
                    "UPDATE 网站收藏 SET 网站 = ? WHERE 网站 = '站点 7' OR 网站 LIKE '窗口%'",
                    {store::Value("窗口改的 " + std::to_string(written))});
            }
            return true;
        };
        const SyncSummary s = b.sync(place.path, synctest::kPassword, progress);
        EXPECT_EQ(written, windowWrites);
        EXPECT_EQ(s.received, 1200);
        EXPECT_EQ(b.notesOf("窗口改的 " + std::to_string(windowWrites)), "甲改的 7");
        EXPECT_EQ(b.notesOf("站点 8"), "甲改的 8");
        syncAll({&a, &b}, place.path);
        EXPECT_EQ(a.collection(), b.collection());
    }
}

}  // namespace
