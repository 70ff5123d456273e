#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sync/Sealed.h"
#include "tests/support/FaultProxy.h"
#include "tests/sync/DavMeeting.h"

namespace {

namespace fs = std::filesystem;
using synctest::Installation;
using synctest::syncAt;
using testing_dav::DavServer;
using testing_dav::FaultProxy;
using testing_dav::FaultRule;

// Two computers that synced through the server, the first with 1,500
// sites. In each round both change 100 sites, a syncs, and b's sync, run
// by the helper program in a process of its own, reads a's file, writes
// its own and merges, and is killed with SIGKILL at a chosen moment. Every
// sync goes through the proxy (which passes everything on unless told
// otherwise), so that the place's address is the same for all.
class KilledDavSync : public ::testing::Test {
  protected:
    static constexpr int kChanged = 100;

    void SetUp() override {
        m.port = proxy.port();
        a.addGroup(1, "新闻");
        {
            store::Transaction t(a.c);
            for (int i = 0; i < 1500; ++i)
                a.addSite(siteName(i), "www.site" + std::to_string(i) + ".example", 1,
                          std::string(200, 'x'));
            t.commit();
        }
        syncAt(a, m);
        syncAt(b, m);
    }
    static std::string siteName(int i) { return "站 " + std::to_string(i); }

    // Both change their own 100 sites; b's collection is now `before`, and
    // after a whole sync it is `after`: a's with b's changes. b's data file
    // is closed for the helper.
    void newRound() {
        ++round_;
        std::map<std::string, std::string> bChanged;
        {
            store::Transaction ta(a.c), tb(b.c);
            for (int i = 0; i < kChanged; ++i) {
                a.set(siteName(i), "内容", "甲第 " + std::to_string(round_) + " 次");
                const std::string notes = "乙第 " + std::to_string(round_) + " 次";
                b.set(siteName(1000 + i), "内容", notes);
                bChanged[siteName(1000 + i)] = notes;
            }
            ta.commit();
            tb.commit();
        }
        syncAt(a, m);
        before = b.collection();
        b.c.close();
        after = a.collection();
        for (std::string& line : after) {
            const std::size_t name = line.find(" | ") + 3;
            const std::size_t notes = line.rfind(" | ") + 3;
            const auto changed = bChanged.find(line.substr(name, line.find(" | ", name) - name));
            if (changed != bChanged.end()) line = line.substr(0, notes) + changed->second;
        }
    }

    // b's sync in the helper program; returns once the helper has the data
    // file open.
    void start(QProcess& child) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SITES_DAV_USER", QString::fromStdString(DavServer::kUser));
        env.insert("SITES_DAV_PASSWORD", QString::fromStdString(DavServer::kPassword));
        env.insert("SITES_SYNC_PASSWORD", QString::fromStdString(synctest::kPassword));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(
            QStringLiteral(SYNC_CHILD),
            {QString::fromStdString(b.file.basePath()), QString::fromStdString(m.address(m.port)),
             QString::fromUtf8(sitesync::FolderPlace::kSyncFolder)});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(20000))
                << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.readLine(), "open\n");
    }
    static void kill(QProcess& child) {
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }

    // b's data file opens whole and holds its collection as before the
    // sync, or as after it; every file at the place under a sync name is
    // whole. Then b's next sync goes through, to `after`.
    void expectUsableAndTheNextSyncGoesThrough() {
        b.c.open();
        EXPECT_EQ(b.c.scalar("PRAGMA integrity_check").asText(), "ok");
        const std::vector<std::string> now = b.collection();
        EXPECT_TRUE(now == before || now == after);
        for (const auto& e : fs::directory_iterator(m.onDisk())) {
            const std::string name = e.path().filename().string();
            if (name[0] == '.') continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            EXPECT_NO_THROW(sitesync::readHeader(bytes, name)) << name;
        }
        syncAt(b, m);
        EXPECT_EQ(b.collection(), after);
    }

    // In the end a and a newcomer read everything b wrote.
    void expectEveryoneAlike() {
        syncAt(a, m);
        EXPECT_EQ(a.collection(), b.collection());
        EXPECT_EQ(a.notesOf(siteName(1000)), "乙第 " + std::to_string(round_) + " 次");
        Installation c;
        syncAt(c, m);
        EXPECT_EQ(c.collection(), a.collection());
    }

    synctest::DavMeeting m;
    FaultProxy proxy{m.server().port()};
    Installation a, b;
    int round_ = 0;
    std::vector<std::string> before;
    std::vector<std::string> after;
};

struct Moment {
    const char* name;
    FaultRule (*hold)();
};
void PrintTo(const Moment& c, std::ostream* out) { *out << c.name; }

class KilledDavSyncAtRequests : public KilledDavSync,
                                public ::testing::WithParamInterface<Moment> {};

// Killed at each request of the sync in turn, the n-th request held by the
// proxy: before the server has it, or after the server did it and before
// its answer came (the upload there but not moved into place, the name
// locked and the lock never given back, the move done but not known).
TEST_P(KilledDavSyncAtRequests, LeavesTheDataFileAndThePlaceUsable) {
    int held = 0;
    for (int request = 0;; ++request) {
        SCOPED_TRACE("killed at request " + std::to_string(request));
        ASSERT_LT(request, 30) << "the sync never went through";
        newRound();
        proxy.add(GetParam().hold().after(request).once());
        QProcess child;
        start(child);
        bool finished = false;
        while (!proxy.waitUntilHeld(held + 1, std::chrono::milliseconds(20)))
            if ((finished = child.waitForFinished(0))) break;
        if (finished || child.state() == QProcess::NotRunning) {
            // Nothing held: the sync had fewer requests and went through.
            child.waitForFinished(10000);
            proxy.clear();
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
            b.c.open();
            EXPECT_EQ(b.collection(), after);
            break;
        }
        ++held;
        kill(child);
        expectUsableAndTheNextSyncGoesThrough();
    }
    expectEveryoneAlike();
}

INSTANTIATE_TEST_SUITE_P(
    HeldByAProxy, KilledDavSyncAtRequests,
    ::testing::Values(Moment{"BeforeTheServerHasIt", [] { return FaultRule::stall({}); }},
                      Moment{"AfterTheServerDidIt", [] { return FaultRule::holdAnswer({}); }}),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

// Killed at moments drawn over the time such a sync takes, whatever it is
// doing then.
TEST_F(KilledDavSync, AtAnyMomentLeavesTheDataFileAndThePlaceUsable) {
    // As long as one whole sync of b in the helper, from the data file open.
    newRound();
    const std::chrono::microseconds oneRun = [this] {
        QProcess child;
        start(child);
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_TRUE(child.waitForFinished(20000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - begun);
    }();
    b.c.open();
    std::mt19937_64 rng(20270104);
    for (int run = 0; run < 8; ++run) {
        newRound();
        const std::chrono::microseconds delay(rng() %
                                              static_cast<std::uint64_t>(oneRun.count() + 1));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        QProcess child;
        start(child);
        std::this_thread::sleep_for(delay);
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        expectUsableAndTheNextSyncGoesThrough();
    }
    expectEveryoneAlike();
}

}  // namespace
