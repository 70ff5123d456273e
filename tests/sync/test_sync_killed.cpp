#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "sync/PlaceFiles.h"
#include "sync/Sealed.h"
#include "tests/sync/SyncTesting.h"

using synctest::Installation;
using synctest::SyncFolder;

namespace {

// Two computers that synced once, each with changes of its own since, the
// second's many, so that writing and merging take a while.
class KilledSync : public ::testing::Test {
  protected:
    void SetUp() override {
        a.addGroup(1, "新闻");
        a.addSite("新浪", "www.sina.com.cn", 1);
        a.sync(place.path);
        b.sync(place.path);
        {
            store::Transaction t(a.c);
            for (int i = 0; i < 1500; ++i)
                a.addSite("站 " + std::to_string(i), "www.site" + std::to_string(i) + ".example", 1,
                          std::string(200, 'x'));
            t.commit();
        }
        a.c.close();
        a.c.open();
        a.sync(place.path);
        b.set("新浪", "内容", "乙改的");
        before = b.collection();
        b.c.close();
        // After a whole sync: a's collection with b's change.
        after = a.collection();
        for (std::string& line : after)
            if (line == "新闻 | 新浪 | www.sina.com.cn | ") line += "乙改的";
    }

    // Syncs b in a forked child, which the test program (one thread) may do.
    pid_t startChild(const store::Progress& progress) {
        const pid_t child = fork();
        if (child == 0) {
            try {
                store::Connection c;
                c.setConnectionString(b.file.connectionString());
                c.open();
                sitesync::FolderPlace p(place.path);
                sitesync::syncCollection(c, p, synctest::kPassword, progress,
                                         synctest::quickOptions());
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        return child;
    }

    // b's data file opens whole and holds its collection as before the
    // sync, or as after it; every file at the place under a sync name is
    // whole.
    void expectUsable() {
        b.c.open();
        EXPECT_EQ(b.c.scalar("PRAGMA integrity_check").asText(), "ok");
        const std::vector<std::string> now = b.collection();
        EXPECT_TRUE(now == before || now == after);
        for (const std::string& name : place.files()) {
            if (name[0] == '.') continue;
            std::ifstream in(place.inner() / name, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            EXPECT_NO_THROW(sitesync::readHeader(bytes, name)) << name;
        }
        b.c.close();
    }

    void expectTheNextSyncsGoThrough() {
        b.c.open();
        b.sync(place.path);
        a.sync(place.path);
        EXPECT_EQ(b.collection(), a.collection());
        EXPECT_EQ(a.notesOf("新浪"), "乙改的");
        EXPECT_EQ(b.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 1501);
    }

    SyncFolder place;
    Installation a, b;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

// Killed where the sync reports each stage: after the place was prepared,
// the key read, the files read, before its own file is written, while the
// merge is written into the data file, before its commit.
TEST_F(KilledSync, AtEachStageLeavesTheDataFileAndThePlaceUsable) {
    for (const std::int64_t stage : {3, 12, 30, 50, 80, 95}) {
        SCOPED_TRACE(stage);
        int reached[2];
        ASSERT_EQ(pipe(reached), 0);
        const int tell = reached[1];
        const pid_t child = startChild([stage, tell](std::int64_t done, std::int64_t) {
            if (done >= stage) {
                const char signal = 's';
                if (write(tell, &signal, 1) == 1)
                    for (;;) pause();
            }
            return true;
        });
        ASSERT_GT(child, 0);
        close(reached[1]);
        char signal = 0;
        EXPECT_EQ(read(reached[0], &signal, 1), 1) << "the sync never reached the stage";
        close(reached[0]);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        expectUsable();
    }
    expectTheNextSyncsGoThrough();
}

// Killed at moments drawn over the time one sync takes, whatever it is
// doing then: writing its file at the place, committing.
TEST_F(KilledSync, AtAnyMomentLeavesTheDataFileAndThePlaceUsable) {
    // As long as one sync of b takes: another computer's doing the same.
    Installation c;
    const auto start = std::chrono::steady_clock::now();
    c.sync(place.path);
    const auto oneRun = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937_64 rng(20270103);
    for (int run = 0; run < 12; ++run) {
        const std::chrono::microseconds delay(rng() %
                                              static_cast<std::uint64_t>(oneRun.count() + 1));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        const pid_t child = startChild({});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        expectUsable();
    }
    expectTheNextSyncsGoThrough();
}

}  // namespace
#endif
