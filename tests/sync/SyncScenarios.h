#pragma once

// Installations syncing through a place, alike for every kind of place: a
// test program includes this header once and instantiates SyncScenario
// with the places it has (a folder; a WebDAV server where one runs).

#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync/SyncError.h"
#include "tests/sync/MeetingPlace.h"

namespace synctest {

class SyncScenario : public ::testing::TestWithParam<PlaceKind> {
  protected:
    std::unique_ptr<MeetingPlace> meet() const { return GetParam().make(); }
};

// Every kind of change on both sides, synced in either order: both end with
// the same collection, each side's changes taken without asking (sites
// edited, deleted and moved; groups renamed, made, moved in the list and
// deleted), the site one side deleted and the other edited kept, the notes
// both edited the later's with the other kept among the conflicts, and
// what was deleted stays deleted through the syncs that follow.
TEST_P(SyncScenario, EveryKindOfChangeOnBothSidesEndsAlikeInEitherOrder) {
    const std::vector<std::string> expected{
        "group 全部",
        "group 新闻资讯",
        "group 学习",
        "group 常用工具",
        "group 视频",
        "group 音乐",
        "<none> | 京东 | www.jd.com | ",
        "<none> | 淘宝 | https://www.taobao.com/ | ",
        "学习 | 百度 | www.baidu.com | 搜索",
        "学习 | 知乎 | www.zhihu.com | 乙写的, 更晚",
        "常用工具 | 必应 | cn.bing.com | 乙改的",
        "常用工具 | 新浪网 | www.sina.com.cn | 每天看",
        "视频 | B站 | www.bilibili.com | ",
        "音乐 | QQ音乐 | y.qq.com | ",
    };
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "a syncs first" : "b syncs first");
        const std::unique_ptr<MeetingPlace> m = meet();
        Installation a, b;
        fillSeven(a);
        a.addGroup(6, "旧的");
        syncRounds(*m, {&a, &b});
        ASSERT_EQ(b.collection(), a.collection());

        a.set("新浪", "网站", "新浪网");
        a.remove("网易");
        a.move("百度", "学习");
        renameGroup(a, "工具", "常用工具");
        // The same fz as b's new group: another group all the same.
        a.addGroup(7, "音乐");
        a.addSite("QQ音乐", "y.qq.com", 7);
        a.moveGroupUp("学习");
        removeGroup(a, "购物");
        a.set("知乎", "内容", "甲写的");
        a.remove("必应");

        b.set("淘宝", "网址", "https://www.taobao.com/");
        renameGroup(b, "新闻", "新闻资讯");
        b.addGroup(7, "视频");
        b.addSite("B站", "www.bilibili.com", 7);
        b.moveGroupUp("视频");
        removeGroup(b, "旧的");
        b.move("新浪", "工具");
        // Changed twice after a's change: b's counts later even within a millisecond.
        b.set("知乎", "内容", "乙先写的");
        b.set("知乎", "内容", "乙写的, 更晚");
        b.set("必应", "内容", "乙改的");

        Installation& first = aFirst ? a : b;
        Installation& second = aFirst ? b : a;
        const sitesync::SyncSummary s1 = syncAt(first, *m);
        const sitesync::SyncSummary s2 = syncAt(second, *m);
        const sitesync::SyncSummary s3 = syncAt(first, *m);
        EXPECT_EQ(a.collection(), expected);
        EXPECT_EQ(b.collection(), expected);
        // Each side tells of the conflict and of the site kept as it merges.
        EXPECT_EQ(s1.conflicts, 0);
        EXPECT_EQ(s2.conflicts, 1);
        EXPECT_EQ(s3.conflicts, 1);
        EXPECT_EQ(s2.keptAfterDelete, 1);
        EXPECT_EQ(s3.keptAfterDelete, 1);
        const std::vector<std::string> lost{"知乎 内容: 甲写的 → 乙写的, 更晚"};
        EXPECT_EQ(conflictsOf(a), lost);
        EXPECT_EQ(conflictsOf(b), lost);

        // Nothing deleted comes back, however often they sync; a newcomer
        // gets the same.
        syncRounds(*m, {&b, &a});
        Installation newcomer;
        syncAt(newcomer, *m);
        EXPECT_EQ(a.collection(), expected);
        EXPECT_EQ(b.collection(), expected);
        EXPECT_EQ(newcomer.collection(), expected);
    }
}

// Three computers changing things and syncing in every order, and a fourth
// that stayed away with changes of its own: all end alike, with the same
// collection whatever the order, the deletions kept deleted on the one
// that stayed away, and a newcomer gets the same.
TEST_P(SyncScenario, FourInstallationsInEveryOrderEndWithOneCollection) {
    const std::vector<std::string> expected{
        "group 全部",
        "group 工具",
        "group 新闻",
        "group 学习资料",
        "group 游戏",
        "<none> | 京东 | www.jd.com | 丙改的",
        "学习资料 | 豆瓣 | www.douban.com | 丁加的",
        "工具 | 微软必应 | cn.bing.com | ",
        "工具 | 百度 | https://www.baidu.com/ | 搜索",
        "工具 | 网易 | news.163.com | ",
        "新闻 | 新浪 | www.sina.com.cn | 甲的笔记",
        "游戏 | Steam | store.steampowered.com | ",
    };
    const std::vector<std::vector<int>> orders{{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (const std::vector<int>& order : orders) {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        const std::unique_ptr<MeetingPlace> m = meet();
        Installation a, b, c, d;
        fillSeven(a);
        const std::vector<Installation*> all{&a, &b, &c};
        syncRounds(*m, {&a, &b, &c, &d});

        renameGroup(a, "学习", "学习资料");
        a.set("新浪", "内容", "甲的笔记");
        a.remove("京东");
        a.set("必应", "网站", "必应搜索");

        b.move("网易", "工具");
        b.addGroup(5, "游戏");
        b.addSite("Steam", "store.steampowered.com", 5);
        b.moveGroupUp("工具");
        b.remove("知乎");

        removeGroup(c, "购物");
        c.set("百度", "网址", "https://www.baidu.com/");
        c.addSite("豆瓣", "www.douban.com", c.fzOf("学习"));
        c.set("京东", "内容", "丙改的");
        c.set("必应", "网站", "微软必应先");
        c.set("微软必应先", "网站", "微软必应");

        // d, away all along, deletes a site and edits the one c added.
        d.remove("淘宝");

        std::vector<Installation*> ordered;
        for (const int i : order) ordered.push_back(all[i]);
        syncRounds(*m, ordered);
        EXPECT_EQ(b.collection(), a.collection());
        EXPECT_EQ(c.collection(), a.collection());

        // d comes back: its own deletion travels, the others' deletions
        // (知乎, the group 购物) reach it and nothing it still had comes back.
        syncAt(d, *m);
        d.set("豆瓣", "内容", "丁加的");
        std::vector<Installation*> withD = ordered;
        withD.insert(withD.begin() + 1, &d);
        syncRounds(*m, withD);
        for (Installation* i : withD) EXPECT_EQ(i->collection(), expected);
        EXPECT_EQ(conflictsOf(a), (std::vector<std::string>{"微软必应 网站: 必应搜索 → 微软必应"}));
        Installation newcomer;
        syncAt(newcomer, *m);
        EXPECT_EQ(newcomer.collection(), expected);
    }
}

// Two computers syncing at the same moment, over and over, the first time
// too (both make the place's key): neither loses the other's changes.
TEST_P(SyncScenario, TwoSyncingAtTheSameMomentLoseNothing) {
    const std::unique_ptr<MeetingPlace> m = meet();
    Installation a, b;
    fillSeven(a);
    b.addGroup(1, "乙的分组");
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            a.set("新浪", "内容", "甲第 " + std::to_string(round) + " 次");
            b.set("百度", "内容", "乙第 " + std::to_string(round) + " 次");
        }
        a.addSite("甲的 " + std::to_string(round), "a" + std::to_string(round) + ".example", 1);
        b.addSite("乙的 " + std::to_string(round), "b" + std::to_string(round) + ".example", 1);
        std::optional<std::string> failed[2];
        Installation* const both[2] = {&a, &b};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back(QThread::create([&, i] {
                try {
                    syncAt(*both[i], *m);
                } catch (const sitesync::SyncError& e) {
                    failed[i] = e.what();
                }
            }));
            threads.back()->start();
        }
        for (const auto& t : threads) t->wait();
        EXPECT_FALSE(failed[0]) << *failed[0];
        EXPECT_FALSE(failed[1]) << *failed[1];
    }
    syncRounds(*m, {&a, &b});
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(a.notesOf("新浪"), "甲第 3 次");
    EXPECT_EQ(a.notesOf("百度"), "乙第 3 次");
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 IN (?, ?)",
                             {store::Value("甲的 " + std::to_string(round)),
                              store::Value("乙的 " + std::to_string(round))})
                      .asInt(),
                  2);
    }
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 7 + 2 * kRounds);
}

// The folder the user chose is gone: each sync says so and changes nothing.
// Made again, empty, every computer that synced there before writes its
// whole collection again, so that a newcomer gets all of it, not only what
// changed since; and when the one that went comes back (a stick plugged in
// again over the empty mount point), the same.
TEST_P(SyncScenario, APlaceThatVanishedChangesNothingAndMadeAgainGetsEverything) {
    const std::unique_ptr<MeetingPlace> m = meet();
    Installation a, b;
    fillSeven(a);
    syncRounds(*m, {&a, &b});
    a.set("新浪", "内容", "甲改的");
    b.remove("京东");
    const std::vector<std::string> aBefore = a.collection(), bBefore = b.collection();
    m->vanish();
    for (Installation* i : {&a, &b}) {
        try {
            syncAt(*i, *m);
            ADD_FAILURE() << "no SyncError";
        } catch (const sitesync::SyncError& e) {
            EXPECT_EQ(e.problem(), sitesync::SyncProblem::Vanished) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("不存在"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(a.collection(), aBefore);
    EXPECT_EQ(b.collection(), bBefore);

    m->comeBackEmpty();
    syncRounds(*m, {&a, &b});
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(b.notesOf("新浪"), "甲改的");
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网站 = '京东'").asInt(), 0);
    Installation newcomer;
    syncAt(newcomer, *m);
    EXPECT_EQ(newcomer.collection(), a.collection());

    m->comeBackAsItWas();
    a.set("百度", "内容", "回来以后改的");
    syncRounds(*m, {&a, &b});
    Installation late;
    syncAt(late, *m);
    EXPECT_EQ(b.collection(), a.collection());
    EXPECT_EQ(late.collection(), a.collection());
}

}  // namespace synctest
