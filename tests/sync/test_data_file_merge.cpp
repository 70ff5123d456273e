#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "store/SyncConflicts.h"
#include "sync/DataFileMerge.h"
#include "tests/sync/SyncTesting.h"

using sitesync::SyncSummary;
using synctest::fill;
using synctest::Installation;
using synctest::SyncFolder;
namespace fs = std::filesystem;

namespace {

// Every entry of a folder, with a digest of its bytes.
std::map<std::string, std::size_t> folderContents(const std::string& folder) {
    std::map<std::string, std::size_t> out;
    for (const auto& e : fs::directory_iterator(fs::u8path(folder))) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::hash<std::string>()(
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    return out;
}

// Merges another installation's data file, closed meanwhile, into here,
// opened as the merge dialog opens it: for reading only, writing nothing
// to it or beside it.
SyncSummary merge(Installation& here, Installation& from) {
    from.c.close();
    const std::map<std::string, std::size_t> before = folderContents(from.file.folder());
    SyncSummary summary;
    {
        store::Connection other;
        other.setConnectionString(from.c.currentConnectionString());
        other.openOtherCopy();
        EXPECT_TRUE(sitesync::sharesHistory(here.c, other));
        summary = sitesync::mergeDataFile(here.c, other);
    }
    EXPECT_EQ(folderContents(from.file.folder()), before);
    from.c.open();
    return summary;
}

enum class Shared { Carried, Synced };

class DataFileMerge : public ::testing::TestWithParam<Shared> {
  protected:
    // Both hold the same collection and share its history: b's data file
    // was carried from a's, or both synced.
    void SetUp() override {
        fill(a);
        if (GetParam() == Shared::Carried) {
            b.carryFrom(a);
        } else {
            a.sync(place.path);
            b.sync(place.path);
        }
    }

    SyncFolder place;
    Installation a, b;
};

// Since they last agreed, each changed the collection; merging one data
// file into the other takes every change made on one side only, keeps a
// site deleted on one side and changed on the other, and settles the same
// field changed on both sides by the later change, the other value kept.
// Merged the other way too, both end alike, and syncing them afterwards
// doubles nothing.
TEST_P(DataFileMerge, TakesTheChangesOfEachSideAndSettlesConflictsAsTheSyncDoes) {
    a.set("新浪", "内容", "甲改的");
    a.move("网易", "工具");
    a.remove("必应");
    a.addGroup(3, "学习");
    a.addSite("维基百科", "zh.wikipedia.org", 3);
    a.c.execute("UPDATE 分组 SET 分组 = '新闻资讯' WHERE fz = 1");
    b.set("百度", "网站", "百度一下");
    b.moveGroupUp("工具");
    b.set("必应", "内容", "国内版");
    // Changed twice after it, b's change counts later even within a millisecond.
    b.set("新浪", "内容", "乙先改的");
    b.set("新浪", "内容", "乙改的, 更晚");
    b.addSite("知乎", "www.zhihu.com", b.fzOf("工具"));

    const SyncSummary intoB = merge(b, a);
    const std::vector<std::string> expected{
        "group 全部",
        "group 工具",
        "group 新闻资讯",
        "group 学习",
        "学习 | 维基百科 | zh.wikipedia.org | ",
        "工具 | 必应 | cn.bing.com | 国内版",
        "工具 | 百度一下 | www.baidu.com | 搜索",
        "工具 | 知乎 | www.zhihu.com | ",
        "工具 | 网易 | news.163.com | ",
        "新闻资讯 | 新浪 | www.sina.com.cn | 乙改的, 更晚",
    };
    EXPECT_EQ(b.collection(), expected);
    EXPECT_EQ(intoB.conflicts, 1);
    EXPECT_EQ(intoB.keptAfterDelete, 1);
    EXPECT_EQ(intoB.sent, 0);
    EXPECT_NE(intoB.mergedLine().find("已保留"), std::string::npos);
    const std::vector<store::SyncConflict> kept = store::listSyncConflicts(b.c);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kept, "甲改的");
    EXPECT_FALSE(kept[0].lostWasLocal);

    // A second time changes nothing.
    const std::vector<std::string> merged = b.collection();
    EXPECT_EQ(merge(b, a).received, 0);
    EXPECT_EQ(b.collection(), merged);

    merge(a, b);
    EXPECT_EQ(a.collection(), expected);
    for (int round = 0; round < 2; ++round)
        for (Installation* i : {&a, &b}) i->sync(place.path);
    EXPECT_EQ(a.collection(), expected);
    EXPECT_EQ(b.collection(), expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, DataFileMerge, ::testing::Values(Shared::Carried, Shared::Synced),
                         [](const auto& info) {
                             return info.param == Shared::Carried ? "Carried" : "Synced";
                         });

// What the merge takes from another copy reaches the other computers at
// this one's next sync, although the copy itself never syncs.
TEST(DataFileMergeOnward, WhatWasTakenTravelsWithTheNextSync) {
    SyncFolder place;
    Installation a, stick, c;
    fill(a);
    a.sync(place.path);
    c.sync(place.path);
    stick.carryFrom(a);
    stick.set("百度", "内容", "U 盘上改的");
    stick.addSite("豆瓣", "www.douban.com", 1);
    merge(a, stick);
    a.sync(place.path);
    c.sync(place.path);
    EXPECT_EQ(c.collection(), a.collection());
    EXPECT_EQ(c.notesOf("百度"), "U 盘上改的");
    EXPECT_EQ(c.c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '豆瓣'").asInt(), 1);
}

// Two collections that never shared a history are for the merge that
// matches their sites by group and address (and lets the user choose).
TEST(DataFileMergeOnward, SeparateCollectionsShareNoHistory) {
    Installation a, b;
    fill(a);
    fill(b);
    b.c.close();
    store::Connection other;
    other.setConnectionString(b.c.currentConnectionString());
    other.openOtherCopy();
    EXPECT_FALSE(sitesync::sharesHistory(a.c, other));
    EXPECT_EQ(synctest::problemOf([&] { sitesync::mergeDataFile(a.c, other); }),
              sitesync::SyncProblem::Local);
}

}  // namespace
