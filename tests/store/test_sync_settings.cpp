#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/StoreError.h"
#include "store/SyncSettings.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(SyncSettings, NoFileMeansNothingChosen) {
    TempFolder folder;
    EXPECT_EQ(store::SyncSettings::load(store::SyncSettings::pathFor(folder.base())),
              store::SyncSettings{});
}

// Passwords may hold any character: each comes back as it was given.
TEST(SyncSettings, KeepsEveryValueAsGiven) {
    TempFolder folder;
    const std::string path = store::SyncSettings::pathFor(folder.base());
    store::SyncSettings s;
    s.place = "https://dav.jianguoyun.com/dav/我的 收藏/";
    s.davUser = "li@example.com";
    s.davPassword = " a=b\\n;c\nd\r\\ ";
    s.syncPassword = "同步#密码[1]\\";
    s.atStartAndExit = true;
    s.lastSyncAt = 1798761600123;
    s.lastOutcome = "同步完成: 收到 1 处更改\n第二行";
    s.save(path);
    EXPECT_EQ(store::SyncSettings::load(path), s);

    // Saved again in place of the first, with nothing left beside it.
    s.davPassword.clear();
    s.atStartAndExit = false;
    s.save(path);
    EXPECT_EQ(store::SyncSettings::load(path), s);
    EXPECT_FALSE(fs::exists(path + ".new"));
}

// The outcome of a sync goes in beside what the file holds now, whoever wrote it.
TEST(SyncSettings, AnOutcomeIsKeptBesideTheSettings) {
    TempFolder folder;
    const std::string path = store::SyncSettings::pathFor(folder.base());
    store::SyncSettings::recordOutcome(path, 5, "同步没有完成");
    EXPECT_EQ(store::SyncSettings::load(path).lastOutcome, "同步没有完成");
    store::SyncSettings s;
    s.place = "/media/u盘";
    s.syncPassword = "secret";
    s.save(path);
    store::SyncSettings::recordOutcome(path, 1798761600123, "同步完成");
    store::SyncSettings expected = s;
    expected.lastSyncAt = 1798761600123;
    expected.lastOutcome = "同步完成";
    EXPECT_EQ(store::SyncSettings::load(path), expected);
}

// What a write cut short left beside the file is neither read nor in the way.
TEST(SyncSettings, AWriteCutShortIsNoObstacle) {
    TempFolder folder;
    const std::string path = store::SyncSettings::pathFor(folder.base());
    std::ofstream(path + ".new") << "[sync]\nsync_password=half";
    store::SyncSettings s;
    s.syncPassword = "whole";
    s.save(path);
    EXPECT_EQ(store::SyncSettings::load(path).syncPassword, "whole");
}

#ifndef _WIN32
TEST(SyncSettings, OnlyItsOwnerMayReadIt) {
    TempFolder folder;
    const std::string path = store::SyncSettings::pathFor(folder.base());
    store::SyncSettings s;
    s.syncPassword = "secret";
    s.save(path);
    s.save(path);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}
#endif

TEST(SyncSettings, AFileThatCannotBeReadIsNamed) {
    TempFolder folder;
    const std::string path = store::SyncSettings::pathFor(folder.base());
    fs::create_directory(path);
    try {
        store::SyncSettings::load(path);
        FAIL() << "a folder was read as the settings";
    } catch (const store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

}  // namespace
