#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sync/FolderPlace.h"
#include "sync/SyncError.h"
#include "tests/support/TempFolder.h"
#include "tests/sync/SyncTesting.h"

using sitesync::FolderPlace;
using sitesync::SyncError;
using sitesync::SyncProblem;
namespace fs = std::filesystem;

using synctest::problemOf;

namespace {

std::vector<std::string> namesOf(const std::vector<sitesync::PlaceEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

class FolderPlaceTest : public ::testing::Test {
  protected:
    fs::path syncFolder() const {
        return fs::u8path(chosen) / fs::u8path(FolderPlace::kSyncFolder);
    }

    TempFolder root;
    std::string chosen = root.path() + "/坚果云 同步";
};

TEST_F(FolderPlaceTest, MakesItsOwnFolderButNeverTheChosenOne) {
    FolderPlace place(chosen);
    EXPECT_EQ(problemOf([&] { place.prepare({}); }), SyncProblem::Vanished);
    EXPECT_FALSE(fs::exists(fs::u8path(chosen)));
    fs::create_directory(fs::u8path(chosen));
    place.prepare({});
    place.prepare({});
    EXPECT_TRUE(fs::is_directory(syncFolder()));
    EXPECT_TRUE(place.list({}).empty());
    EXPECT_EQ(place.describe(), chosen);
}

TEST_F(FolderPlaceTest, WritesReadsListsAndRemovesFiles) {
    fs::create_directory(fs::u8path(chosen));
    FolderPlace place(chosen);
    place.prepare({});
    const std::string bytes("sealed\0bytes", 12);
    place.create("a-00000001.qws", bytes, {});
    place.create("b-00000001.qws", "其他", {});
    EXPECT_EQ(place.read("a-00000001.qws", {}), bytes);
    const std::vector<sitesync::PlaceEntry> listed = place.list({});
    EXPECT_EQ(namesOf(listed), (std::vector<std::string>{"a-00000001.qws", "b-00000001.qws"}));
    for (const auto& e : listed) {
        if (e.name == "a-00000001.qws") {
            EXPECT_EQ(e.size, 12);
        }
    }

    // A name taken stays as it was.
    EXPECT_EQ(problemOf([&] { place.create("a-00000001.qws", "another", {}); }),
              SyncProblem::Exists);
    EXPECT_EQ(place.read("a-00000001.qws", {}), bytes);

    place.remove("a-00000001.qws", {});
    place.remove("a-00000001.qws", {});
    EXPECT_EQ(namesOf(place.list({})), std::vector<std::string>{"b-00000001.qws"});
    EXPECT_EQ(problemOf([&] { place.read("a-00000001.qws", {}); }), SyncProblem::Vanished);

    const sitesync::Traffic t = place.traffic();
    EXPECT_EQ(t.bytesSent, 12 + 6);
    EXPECT_EQ(t.bytesReceived, 24);
    EXPECT_EQ(t.requests, 11);
    EXPECT_EQ(problemOf([&] { place.create("../x.qws", "x", {}); }), SyncProblem::Local);
}

TEST_F(FolderPlaceTest, ReplacesAFileOnlyWhileItIsAsListed) {
    fs::create_directory(fs::u8path(chosen));
    FolderPlace place(chosen);
    place.prepare({});
    place.create("sync.key", "first", {});
    const std::string tag = place.list({})[0].tag;
    place.replace("sync.key", "second!", tag, {});
    EXPECT_EQ(place.read("sync.key", {}), "second!");
    EXPECT_NE(place.list({})[0].tag, tag);
    EXPECT_EQ(problemOf([&] { place.replace("sync.key", "third", tag, {}); }), SyncProblem::Exists);
    EXPECT_EQ(place.read("sync.key", {}), "second!");
}

// A write that never finished leaves a temporary file: no listing shows it,
// and once it is old the next preparation removes it.
TEST_F(FolderPlaceTest, TemporaryFilesAreNeverListedAndOldOnesGo) {
    fs::create_directory(fs::u8path(chosen));
    FolderPlace place(chosen);
    place.prepare({});
    const fs::path fresh = syncFolder() / ".a-00000002.qws.123.tmp";
    const fs::path old = syncFolder() / ".a-00000001.qws.456.tmp";
    const fs::path foreign = syncFolder() / ".syncthing.a-00000003.qws.tmp";
    for (const fs::path& p : {fresh, old, foreign}) std::ofstream(p) << "part";
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(48));
    EXPECT_TRUE(place.list({}).empty());
    place.prepare({});
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(place.list({}).empty());
}

TEST_F(FolderPlaceTest, AFolderThatVanishesIsSaidToHaveVanished) {
    fs::create_directory(fs::u8path(chosen));
    FolderPlace place(chosen);
    place.prepare({});
    fs::remove_all(fs::u8path(chosen));
    EXPECT_EQ(problemOf([&] { place.list({}); }), SyncProblem::Vanished);
    EXPECT_EQ(problemOf([&] { place.create("a-00000001.qws", "x", {}); }), SyncProblem::Vanished);
    EXPECT_EQ(problemOf([&] { place.prepare({}); }), SyncProblem::Vanished);
    EXPECT_FALSE(fs::exists(fs::u8path(chosen)));
}

TEST_F(FolderPlaceTest, ACancelStopsTheCallBeforeItStarts) {
    fs::create_directory(fs::u8path(chosen));
    FolderPlace place(chosen);
    place.prepare({});
    EXPECT_THROW(
        place.create("a-00000001.qws", "x", [](std::int64_t, std::int64_t) { return false; }),
        store::Cancelled);
    EXPECT_TRUE(place.list({}).empty());
}

}  // namespace
