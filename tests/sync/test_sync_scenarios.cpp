#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/sync/SyncScenarios.h"
#include "tests/sync/SyncTesting.h"

namespace synctest {

INSTANTIATE_TEST_SUITE_P(ThroughAFolder, SyncScenario, ::testing::Values(folderKind()),
                         [](const auto& info) { return info.param.name; });

}  // namespace synctest

namespace {

namespace fs = std::filesystem;
using synctest::Installation;
using synctest::SyncFolder;

// b's next file name is taken by one it wrote before its data file came
// back from a backup, which the listing did not show yet, while a's new
// file is read in the same sync: b numbers on after its own file, and what
// it read of a's counts as read.
TEST(SyncNameTaken, WhileReadingAnotherComputersFileEverythingReadIsRemembered) {
    SyncFolder place;
    Installation a, b;
    a.addGroup(1, "新闻");
    a.addSite("新浪", "www.sina.com.cn", 1);
    a.sync(place.path);
    b.sync(place.path);
    b.c.close();
    const fs::path backup = fs::u8path(b.file.folder()) / "backup.dat";
    fs::copy_file(fs::u8path(b.file.dataPath()), backup);
    b.c.open();
    b.set("新浪", "网站", "新浪网");
    b.sync(place.path);
    const std::string device = synctest::deviceOf(b);
    std::string written;
    for (const std::string& name : place.files())
        if (name.rfind(device, 0) == 0) written = std::max(written, name);
    b.c.close();
    fs::remove(fs::u8path(b.file.dataPath()));
    fs::copy_file(backup, fs::u8path(b.file.dataPath()));
    b.c.open();

    a.set("新浪", "内容", "甲改的");
    a.sync(place.path);
    b.addSite("网易", "news.163.com", b.fzOf("新闻"));
    sitesync::FolderPlace folder(place.path);
    synctest::LateListing late(folder,
                               [&written](const std::string& name) { return name == written; });
    const sitesync::SyncSummary s = b.sync(late);
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(b.notesOf("新浪网"), "甲改的");
    const sitesync::SyncSummary again = b.sync(place.path);
    EXPECT_EQ(again.received, 0);
    EXPECT_EQ(again.traffic.bytesReceived, 0);
    a.sync(place.path);
    EXPECT_EQ(a.collection(), b.collection());
}

}  // namespace
