#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sync/PlaceFiles.h"
#include "sync/Sealed.h"
#include "sync/SyncError.h"
#include "tests/support/FaultProxy.h"
#include "tests/sync/DavMeeting.h"
#include "tests/sync/SyncScenarios.h"

namespace synctest {

INSTANTIATE_TEST_SUITE_P(ThroughWebDav, SyncScenario, ::testing::Values(davKind()),
                         [](const auto& info) { return info.param.name; });

}  // namespace synctest

namespace {

namespace fs = std::filesystem;
using sitesync::SyncError;
using sitesync::SyncProblem;
using sitesync::SyncSummary;
using synctest::DavMeeting;
using synctest::Installation;
using synctest::syncAt;
using testing_dav::DavServer;
using testing_dav::FaultProxy;
using testing_dav::FaultRule;

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Writes over a file the server keeps, which stays the server's own.
void overwrite(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sites with notes that compress little, so that their file at the place
// takes a while to move and can be cut in the middle.
void addMany(Installation& i, const std::string& who, int count) {
    store::Transaction t(i.c);
    std::uint64_t x = std::hash<std::string>{}(who);
    for (int n = 0; n < count; ++n) {
        std::string notes;
        for (int k = 0; k < 20; ++k) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            notes += std::to_string(x >> 20);
        }
        i.addSite(who + " 的站 " + std::to_string(n), who + std::to_string(n) + ".example", 1,
                  notes);
    }
    t.commit();
}

// What a message for the user must be: one line that says what happened,
// with neither the app password nor the sync password in it.
void expectTold(const std::string& message, const std::string& says) {
    EXPECT_NE(message.find(says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(message.find(DavServer::kPassword), std::string::npos) << message;
    EXPECT_EQ(message.find(synctest::kPassword), std::string::npos) << message;
}

// Two computers that synced; since then a wrote many sites, which b has not
// read, and b has changes of its own to send: b's next sync both downloads
// and uploads a file of tens of kilobytes. Every sync goes through the
// proxy, which passes everything on unless told otherwise, so that the
// place's address is the same for all.
class DavFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        m.port = proxy.port();
        synctest::fillSeven(a);
        synctest::syncRounds(m, {&a, &b});
        addMany(a, "甲", 300);
        a.set("新浪", "内容", "甲改的");
        syncAt(a, m);
        addMany(b, "乙", 300);
        b.set("百度", "内容", "乙改的");
        remember();
    }
    void remember() {
        before = b.collection();
        conflictsBefore = synctest::conflictsOf(b);
    }

    // b's sync through a place that fails; its error.
    SyncError failedSync(sitesync::Place& place,
                         const std::string& password = synctest::kPassword) {
        try {
            sitesync::syncCollection(b.c, place, password, {}, synctest::quickOptions());
        } catch (const SyncError& e) {
            return e;
        }
        ADD_FAILURE() << "the sync went through";
        return SyncError(SyncProblem::Local, "");
    }

    // b's data file is whole, and holds the collection as before the sync.
    void expectUnchanged() {
        EXPECT_EQ(b.c.scalar("PRAGMA integrity_check").asText(), "ok");
        EXPECT_EQ(b.collection(), before);
        EXPECT_EQ(synctest::conflictsOf(b), conflictsBefore);
    }

    // Once the fault is gone, b and a sync, and a third computer reads what
    // both wrote.
    void expectTheNextSyncsGoThrough() {
        syncAt(b, m);
        syncAt(a, m);
        EXPECT_EQ(a.collection(), b.collection());
        EXPECT_EQ(b.notesOf("新浪"), "甲改的");
        EXPECT_EQ(a.notesOf("百度"), "乙改的");
        EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 7 + 600);
        Installation c;
        syncAt(c, m);
        EXPECT_EQ(c.collection(), a.collection());
    }

    // The latest file a wrote at the place, on the server's disk.
    fs::path lastFileOfA() {
        const std::string device = synctest::deviceOf(a);
        std::string last;
        for (const auto& e : fs::directory_iterator(m.onDisk())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(device, 0) == 0) last = std::max(last, name);
        }
        return m.onDisk(last);
    }

    DavMeeting m;
    FaultProxy proxy{m.server().port()};
    Installation a, b;
    std::vector<std::string> before;
    std::vector<std::string> conflictsBefore;
};

struct ProxyFault {
    const char* name;
    FaultRule rule;
    SyncProblem problem;
    const char* says;
};
void PrintTo(const ProxyFault& c, std::ostream* out) { *out << c.name; }

class DavProxyFailure : public DavFailure, public ::testing::WithParamInterface<ProxyFault> {};

// The server (or the way to it) fails in the middle of b's sync: the sync
// ends with a line that says what happened, b's collection is as it was,
// and once the fault is gone everything goes through.
TEST_P(DavProxyFailure, LeavesTheCollectionAsItWasAndTheNextSyncGoesThrough) {
    const ProxyFault& f = GetParam();
    proxy.add(f.rule);
    sitesync::WebDavOptions quick;
    quick.timeoutMs = 1000;
    const std::unique_ptr<sitesync::WebDavPlace> p = m.through(proxy.port(), quick);
    const SyncError e = failedSync(*p);
    EXPECT_EQ(e.problem(), f.problem) << e.what();
    expectTold(e.what(), f.says);
    expectUnchanged();
    proxy.clear();
    expectTheNextSyncsGoThrough();
}

INSTANTIATE_TEST_SUITE_P(
    ThroughAProxy, DavProxyFailure,
    ::testing::Values(
        ProxyFault{"FullOnUpload", FaultRule::answer("PUT", 507), SyncProblem::Full, "空间用完"},
        ProxyFault{"FullOnMove", FaultRule::answer("MOVE", 507), SyncProblem::Full, "空间用完"},
        ProxyFault{"AnotherWroteFirstEveryTime", FaultRule::answer("MOVE", 412),
                   SyncProblem::Exists, "HTTP 412"},
        ProxyFault{"NameLockedElsewhere", FaultRule::answer("LOCK", 423), SyncProblem::Exists,
                   "HTTP 423"},
        ProxyFault{"AppPasswordRefused", FaultRule::answer("PROPFIND", 401), SyncProblem::Refused,
                   "应用密码"},
        ProxyFault{"UploadCutHalfway", FaultRule::dropRequest("PUT", 8000), SyncProblem::Offline,
                   "连接"},
        ProxyFault{"DownloadCutHalfway", FaultRule::dropAnswer("GET", 8000), SyncProblem::Offline,
                   "连接"},
        ProxyFault{"ListingCut", FaultRule::dropAnswer("PROPFIND", 300), SyncProblem::Offline,
                   "连接"},
        ProxyFault{"ServerSilent", FaultRule::stall("GET"), SyncProblem::Offline, "没有回答"},
        ProxyFault{"ServerError", FaultRule::answer("PUT", 503), SyncProblem::Server, "HTTP 503"}),
    [](const ::testing::TestParamInfo<ProxyFault>& info) { return std::string(info.param.name); });

// Told once that another computer wrote the name first, the sync lists the
// place again and writes its file all the same.
TEST_F(DavFailure, A412OnceIsReadAgainAndTheSyncGoesThrough) {
    proxy.add(FaultRule::answer("MOVE", 412).once());
    syncAt(b, m);
    EXPECT_EQ(b.notesOf("新浪"), "甲改的");
    expectTheNextSyncsGoThrough();
}

// The real server's 412: b's listing came a moment before a wrote the
// place's key file, so b writes one too, is refused by apache, and reads a's.
TEST(DavKeyFile, TheSecondWriterOfTheKeyFileIsRefusedAndReadsTheFirstOnes) {
    DavMeeting m;
    Installation a, b;
    synctest::fillSeven(a);
    b.addGroup(1, "乙的分组");
    b.addSite("乙的站", "b.example", 1);
    syncAt(a, m);
    const std::unique_ptr<sitesync::Place> direct = m.open();
    synctest::LateListing late(
        *direct, [](const std::string& name) { return name == sitesync::kKeyFileName; });
    const std::size_t mark = m.server().logMark();
    b.sync(late);
    const std::vector<std::string> logged = m.server().requestsSince(mark, 4);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "MOVE 412"), logged.end());
    synctest::syncRounds(m, {&a, &b});
    EXPECT_EQ(a.collection(), b.collection());
    EXPECT_EQ(a.c.scalar("SELECT count(*) FROM 网站收藏").asInt(), 8);
}

// Apache itself refuses a wrong app password.
TEST_F(DavFailure, AWrongAppPasswordIsRefusedAndNeverShown) {
    const std::string wrong = "错误的应用密码 x9";
    const std::unique_ptr<sitesync::WebDavPlace> p = m.through(m.port, {}, wrong);
    const SyncError e = failedSync(*p);
    EXPECT_EQ(e.problem(), SyncProblem::Refused) << e.what();
    expectTold(e.what(), "HTTP 401");
    EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos);
    expectUnchanged();
    expectTheNextSyncsGoThrough();
}

TEST_F(DavFailure, AWrongSyncPasswordReadsNothingAndChangesNothing) {
    const std::string wrong = "不对的同步密码";
    const std::unique_ptr<sitesync::Place> p = m.open();
    const SyncError e = failedSync(*p, wrong);
    EXPECT_EQ(e.problem(), SyncProblem::WrongPassword) << e.what();
    expectTold(e.what(), "同步密码不对");
    EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos);
    expectUnchanged();
    expectTheNextSyncsGoThrough();
}

struct SpoiledFile {
    const char* name;
    bool keyFile;  // the place's key file, else a's latest file
    std::function<std::string(std::string)> spoil;
    SyncProblem problem;
    const char* says;
};
void PrintTo(const SpoiledFile& c, std::ostream* out) { *out << c.name; }

class DavSpoiledFile : public DavFailure, public ::testing::WithParamInterface<SpoiledFile> {};

// A file at the place cut short, damaged or written by a newer version of
// the program. One of a's files is named in the summary and skipped, the
// rest read and b's changes sent; the key file ends the sync. Either way
// b's collection stays whole, and once the file is whole again it is read.
TEST_P(DavSpoiledFile, IsNamedAndReadOnceItIsWholeAgain) {
    const SpoiledFile& f = GetParam();
    const fs::path path = f.keyFile ? m.onDisk(sitesync::kKeyFileName) : lastFileOfA();
    const std::string whole = fileBytes(path);
    ASSERT_FALSE(whole.empty());
    overwrite(path, f.spoil(whole));
    const std::unique_ptr<sitesync::Place> p = m.open();
    if (f.keyFile) {
        const SyncError e = failedSync(*p);
        EXPECT_EQ(e.problem(), f.problem) << e.what();
        expectTold(e.what(), f.says);
        expectTold(e.what(), sitesync::kKeyFileName);
        expectUnchanged();
    } else {
        const SyncSummary s = b.sync(*p);
        ASSERT_EQ(s.unreadable.size(), 1u);
        EXPECT_EQ(s.unreadable[0].name, path.filename().string());
        expectTold(s.line(), f.says);
        expectTold(s.line(), path.filename().string());
        // Nothing of the file came in; the rest did, and b's changes went out.
        EXPECT_EQ(b.notesOf("新浪"), "每天看");
        EXPECT_EQ(b.c.scalar("PRAGMA integrity_check").asText(), "ok");
        syncAt(a, m);
        EXPECT_EQ(a.notesOf("百度"), "乙改的");
        // Tried again at the next sync, still named while it is spoiled.
        EXPECT_EQ(syncAt(b, m).unreadable.size(), 1u);
    }
    overwrite(path, whole);
    expectTheNextSyncsGoThrough();
}

std::string truncated(std::string bytes) { return bytes.substr(0, bytes.size() / 2); }
std::string damaged(std::string bytes) {
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    return bytes;
}
// The format version, the two bytes after the file's mark.
std::string ofANewerVersion(std::string bytes) {
    bytes[8] = static_cast<char>(sitesync::kFormatVersion + 1);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    AtTheServer, DavSpoiledFile,
    ::testing::Values(SpoiledFile{"Truncated", false, truncated, SyncProblem::Damaged, "不完整"},
                      SpoiledFile{"Damaged", false, damaged, SyncProblem::Damaged, "已损坏"},
                      SpoiledFile{"OfANewerVersion", false, ofANewerVersion,
                                  SyncProblem::NewerVersion, "更新版本"},
                      SpoiledFile{"KeyFileTruncated", true, truncated, SyncProblem::Damaged,
                                  "不完整"},
                      SpoiledFile{"KeyFileDamaged", true, damaged, SyncProblem::Damaged, "已损坏"},
                      SpoiledFile{"KeyFileOfANewerVersion", true, ofANewerVersion,
                                  SyncProblem::NewerVersion, "更新版本"}),
    [](const ::testing::TestParamInfo<SpoiledFile>& info) { return std::string(info.param.name); });

}  // namespace
