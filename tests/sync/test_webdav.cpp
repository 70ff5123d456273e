#include <gtest/gtest.h>

#include <QTcpServer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sync/SyncError.h"
#include "sync/WebDavPlace.h"
#include "tests/health/LocalHttpServer.h"
#include "tests/support/DavServer.h"
#include "tests/support/FaultProxy.h"

namespace {

namespace fs = std::filesystem;
using sitesync::PlaceEntry;
using sitesync::SyncError;
using sitesync::SyncProblem;
using sitesync::WebDavOptions;
using sitesync::WebDavPlace;
using testing_dav::DavServer;
using testing_dav::Fault;
using testing_dav::FaultProxy;
using testing_dav::FaultRule;

const store::Progress kNoProgress;

// Bytes that no compression shrinks, with every byte value, NUL among them.
std::string noise(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint64_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        c = static_cast<char>(x >> 56);
    }
    return bytes;
}

// The error a call ends with; nullopt when it went through.
std::optional<SyncError> failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const SyncError& e) {
        return e;
    }
    return std::nullopt;
}

std::string problemName(SyncProblem p) {
    switch (p) {
        case SyncProblem::Offline:
            return "Offline";
        case SyncProblem::Refused:
            return "Refused";
        case SyncProblem::Vanished:
            return "Vanished";
        case SyncProblem::Full:
            return "Full";
        case SyncProblem::Exists:
            return "Exists";
        case SyncProblem::Server:
            return "Server";
        default:
            return "other";
    }
}

// The problem a call failed with, by name, or "none".
std::string problemOf(const std::function<void()>& call) {
    const std::optional<SyncError> e = failure(call);
    return e ? problemName(e->problem()) : "none";
}

class WebDav : public ::testing::Test {
  protected:
    // Each test has a folder of its own, named as users name folders.
    WebDav() {
        static int count = 0;
        folder = "同步 文件夹 100% " + std::to_string(++count);
    }

    std::unique_ptr<WebDavPlace> place(quint16 port = 0, WebDavOptions options = {},
                                       const std::string& password = DavServer::kPassword) {
        return std::make_unique<WebDavPlace>(server.collection(port), folder, DavServer::kUser,
                                             password, std::move(options));
    }
    fs::path onDisk(const std::string& name = {}) const {
        return fs::path(server.davRoot()) / folder / name;
    }
    std::string diskFile(const std::string& name) const {
        std::ifstream in(onDisk(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Everything in the sync's folder on the server's disk but mod_dav_fs's
    // own state folder.
    std::set<std::string> diskNames() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(onDisk()))
            if (e.path().filename() != ".DAV") names.insert(e.path().filename().string());
        return names;
    }
    // Apache gives a file changed within the last second a weak ETag, which
    // If-Match never accepts: the test's files are made older instead of waiting.
    void age(const std::string& name) const {
        fs::last_write_time(onDisk(name),
                            fs::last_write_time(onDisk(name)) - std::chrono::seconds(10));
    }

    DavServer& server = testing_dav::sharedDavServer();
    std::string folder;
};

TEST_F(WebDav, FilesGoInAndComeOutWhole) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"0f3a9c-00000001.qws", "a sync file"},
        {"中文 名字 100% #1?.qws", "名字里有汉字、空格、% 和 #"},
        {"empty.qws", ""},
        {"big.qws", noise(10 * 1024 * 1024, 1)},
    };
    auto p = place();
    p->prepare(kNoProgress);
    for (const auto& [name, bytes] : files) p->create(name, bytes, kNoProgress);

    std::vector<PlaceEntry> listed = p->list(kNoProgress);
    std::sort(listed.begin(), listed.end(),
              [](const PlaceEntry& a, const PlaceEntry& b) { return a.name < b.name; });
    std::vector<std::pair<std::string, std::string>> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(listed.size(), sorted.size());
    std::set<std::string> tags;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        SCOPED_TRACE(sorted[i].first);
        EXPECT_EQ(listed[i].name, sorted[i].first);
        EXPECT_EQ(listed[i].size, static_cast<std::int64_t>(sorted[i].second.size()));
        EXPECT_FALSE(listed[i].tag.empty());
        EXPECT_EQ(listed[i].tag.rfind("W/", 0), std::string::npos) << listed[i].tag;
        tags.insert(listed[i].tag);
        EXPECT_TRUE(p->read(sorted[i].first, kNoProgress) == sorted[i].second);
        EXPECT_TRUE(diskFile(sorted[i].first) == sorted[i].second);
    }
    EXPECT_EQ(tags.size(), files.size());
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) names.insert(name);
    EXPECT_EQ(diskNames(), names);  // no temporary file left behind
}

TEST_F(WebDav, CreateOnATakenNameIsExistsAndKeepsTheFirst) {
    auto p = place();
    p->prepare(kNoProgress);
    p->create("a.qws", "first", kNoProgress);
    const std::optional<SyncError> e = failure([&] { p->create("a.qws", "second", kNoProgress); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem(), SyncProblem::Exists) << e->what();
    EXPECT_EQ(p->read("a.qws", kNoProgress), "first");
    EXPECT_EQ(diskNames(), (std::set<std::string>{"a.qws"}));
}

// How two computers' calls ended, started at the same moment, each on a
// thread of its own (as the window runs a sync) with a place of its own on
// the folder.
std::array<std::string, 2> atOnce(const std::string& folder,
                                  const std::function<void(WebDavPlace&, int)>& call) {
    std::latch ready(2);
    std::array<std::string, 2> outcome;
    std::vector<std::unique_ptr<QThread>> computers;
    for (int w = 0; w < 2; ++w) {
        computers.emplace_back(QThread::create([&, w] {
            WebDavPlace mine(testing_dav::sharedDavServer().collection(), folder, DavServer::kUser,
                             DavServer::kPassword);
            ready.arrive_and_wait();
            outcome[w] = problemOf([&] { call(mine, w); });
        }));
        computers.back()->start();
    }
    for (auto& t : computers) t->wait();
    return outcome;
}

// Two computers writing one name at the same moment: one wins, the other is
// told Exists, and the file is the winner's, whole.
TEST_F(WebDav, TwoWritersOfOneNameAtOnceExactlyOneWins) {
    place()->prepare(kNoProgress);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "race-" + std::to_string(round) + ".qws";
        const std::array<std::string, 2> outcome = atOnce(folder, [&](WebDavPlace& p, int w) {
            p.create(name, noise(64 * 1024, 10 * round + w), kNoProgress);
        });
        const std::multiset<std::string> outcomes(outcome.begin(), outcome.end());
        ASSERT_EQ(outcomes, (std::multiset<std::string>{"Exists", "none"}));
        const int winner = outcome[0] == "none" ? 0 : 1;
        EXPECT_TRUE(diskFile(name) == noise(64 * 1024, 10 * round + winner));
    }
    EXPECT_EQ(diskNames().size(), static_cast<std::size_t>(kRounds));
}

// Two computers syncing for the first time at the same moment both make the
// sync's folder: both go on, whatever the server tells the one that lost.
TEST_F(WebDav, TwoMakingTheSyncFolderAtOnceBothGoOn) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::array<std::string, 2> outcome =
            atOnce(folder + " " + std::to_string(round), [](WebDavPlace& p, int) {
                p.prepare(kNoProgress);
                p.list(kNoProgress);
            });
        EXPECT_EQ(outcome, (std::array<std::string, 2>{"none", "none"}));
    }
}

TEST_F(WebDav, ReplaceTakesOnlyTheTagItWasGiven) {
    auto p = place();
    p->prepare(kNoProgress);
    p->create("state.qws", "one", kNoProgress);
    age("state.qws");
    const std::string first = p->list(kNoProgress).at(0).tag;
    p->replace("state.qws", "two", first, kNoProgress);
    EXPECT_EQ(p->read("state.qws", kNoProgress), "two");
    age("state.qws");
    EXPECT_NE(p->list(kNoProgress).at(0).tag, first);

    EXPECT_EQ(problemOf([&] { p->replace("state.qws", "three", first, kNoProgress); }), "Exists");
    EXPECT_EQ(p->read("state.qws", kNoProgress), "two");
    p->remove("state.qws", kNoProgress);
    EXPECT_EQ(problemOf([&] { p->replace("state.qws", "four", first, kNoProgress); }), "Exists");
    EXPECT_TRUE(diskNames().empty());
}

TEST_F(WebDav, RemoveDeletesAndAFileAlreadyGoneIsNoError) {
    auto p = place();
    p->prepare(kNoProgress);
    p->create("old.qws", "x", kNoProgress);
    p->create("new.qws", "y", kNoProgress);
    p->remove("old.qws", kNoProgress);
    p->remove("old.qws", kNoProgress);
    const std::vector<PlaceEntry> listed = p->list(kNoProgress);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "new.qws");
    EXPECT_EQ(diskNames(), (std::set<std::string>{"new.qws"}));
}

TEST_F(WebDav, PrepareMakesTheSyncFolderButNeverTheCollection) {
    WebDavPlace gone(server.collection() + "不在了/", folder, DavServer::kUser,
                     DavServer::kPassword);
    EXPECT_EQ(problemOf([&] { gone.prepare(kNoProgress); }), "Vanished");
    EXPECT_FALSE(fs::exists(fs::path(server.davRoot()) / "不在了"));

    auto p = place();
    EXPECT_EQ(problemOf([&] { p->list(kNoProgress); }), "Vanished");
    p->prepare(kNoProgress);
    EXPECT_TRUE(fs::is_directory(onDisk()));
    p->prepare(kNoProgress);  // there already
    EXPECT_TRUE(p->list(kNoProgress).empty());

    fs::remove_all(onDisk());
    EXPECT_EQ(problemOf([&] { p->list(kNoProgress); }), "Vanished");
    EXPECT_EQ(problemOf([&] { p->read("a.qws", kNoProgress); }), "Vanished");
    EXPECT_EQ(problemOf([&] { p->create("a.qws", "x", kNoProgress); }), "Vanished");
}

TEST_F(WebDav, WrongPasswordIsRefusedAndNeverShown) {
    const std::string wrong = "错误的 password";
    auto p = place(0, {}, wrong);
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { p->prepare(kNoProgress); }, [&] { p->list(kNoProgress); },
             [&] { p->create("a.qws", "x", kNoProgress); }}) {
        const std::optional<SyncError> e = failure(call);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->problem(), SyncProblem::Refused) << e->what();
        const std::string message = e->what();
        EXPECT_EQ(message.find(wrong), std::string::npos);
        EXPECT_EQ(message.find(DavServer::kPassword), std::string::npos);
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
}

// What the engine's sync costs at the server, counted by the place and by
// the server's own log: a listing, one file read and one file written.
TEST_F(WebDav, CountsTheRequestsAndBytesOfAListingAReadAndACreate) {
    auto p = place();
    p->prepare(kNoProgress);
    p->create("theirs.qws", noise(1000, 2), kNoProgress);
    const sitesync::Traffic before = p->traffic();
    const std::size_t mark = server.logMark();

    p->list(kNoProgress);
    p->read("theirs.qws", kNoProgress);
    p->create("mine.qws", noise(2000, 3), kNoProgress);

    const sitesync::Traffic after = p->traffic();
    const std::vector<std::string> logged = server.requestsSince(mark, 6);
    EXPECT_EQ(logged, (std::vector<std::string>{"PROPFIND 207", "GET 200", "PUT 201", "LOCK 200",
                                                "MOVE 201", "UNLOCK 204"}));
    EXPECT_EQ(after.requests - before.requests, 6);
    const std::int64_t sent = after.bytesSent - before.bytesSent;
    const std::int64_t received = after.bytesReceived - before.bytesReceived;
    EXPECT_GT(sent, 2000);
    EXPECT_LT(sent, 2000 + 4096);
    EXPECT_GT(received, 1000);
    EXPECT_LT(received, 1000 + 8192);
}

TEST_F(WebDav, CancelStopsAWriteAndLeavesNothingUnderItsName) {
    FaultProxy proxy(server.port());
    proxy.add(FaultRule::stall("PUT"));
    place()->prepare(kNoProgress);
    auto p = place(proxy.port());
    int calls = 0;
    const store::Progress cancelSoon = [&calls](std::int64_t, std::int64_t) { return ++calls < 3; };
    // Without the cancel, the stalled upload would end in the 30 s time-out.
    EXPECT_THROW(p->create("a.qws", noise(100000, 4), cancelSoon), store::Cancelled);
    EXPECT_TRUE(diskNames().empty());
}

struct FaultCase {
    const char* name;
    FaultRule rule;
    const char* problem;
    // Whether the upload is gone too: the server answered, and the place
    // deleted it (a write cut or stalled after the upload leaves it hidden,
    // for a later listing to clear away).
    bool leavesNothing = true;
};

class WebDavFaults : public WebDav, public ::testing::WithParamInterface<FaultCase> {};

// A write broken on its way leaves nothing under the file's name.
TEST_P(WebDavFaults, BrokenWriteLeavesNoFileUnderItsName) {
    const FaultCase& c = GetParam();
    FaultProxy proxy(server.port());
    proxy.add(c.rule);
    place()->prepare(kNoProgress);
    WebDavOptions quick;
    quick.timeoutMs = 1000;
    auto p = place(proxy.port(), quick);
    const std::optional<SyncError> e =
        failure([&] { p->create("f.qws", noise(1024 * 1024, 5), kNoProgress); });
    ASSERT_TRUE(e);
    EXPECT_EQ(problemName(e->problem()), c.problem) << e->what();
    EXPECT_EQ(std::string(e->what()).find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(onDisk("f.qws")));
    EXPECT_TRUE(place()->list(kNoProgress).empty());
    if (c.leavesNothing) {
        EXPECT_TRUE(diskNames().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThroughAProxy, WebDavFaults,
    ::testing::Values(
        FaultCase{"FullOnUpload", FaultRule::answer("PUT", 507), "Full"},
        FaultCase{"FullOnMove", FaultRule::answer("MOVE", 507), "Full"},
        FaultCase{"ServerError", FaultRule::answer("PUT", 500), "Server"},
        FaultCase{"Unavailable", FaultRule::answer("MOVE", 503), "Server"},
        FaultCase{"Unauthorized", FaultRule::answer("PUT", 401), "Refused"},
        FaultCase{"UploadCutHalfway", FaultRule::dropRequest("PUT", 512 * 1024), "Offline", false},
        FaultCase{"UploadAnswerCut", FaultRule::dropAnswer("PUT", 0), "Offline", false},
        FaultCase{"MoveStalls", FaultRule::stall("MOVE"), "Offline", false},
        FaultCase{"UploadStalls", FaultRule::stall("PUT"), "Offline"},
        FaultCase{"NameLockedElsewhere", FaultRule::answer("LOCK", 423), "Exists"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A server that offers no locks still takes files, and still refuses a
// name that is taken.
TEST_F(WebDav, WritesWhereTheServerHasNoLocks) {
    FaultProxy proxy(server.port());
    proxy.add(FaultRule::answer("LOCK", 501));
    place()->prepare(kNoProgress);
    auto p = place(proxy.port());
    p->create("a.qws", "first", kNoProgress);
    EXPECT_EQ(problemOf([&] { p->create("a.qws", "second", kNoProgress); }), "Exists");
    EXPECT_EQ(diskFile("a.qws"), "first");
    EXPECT_EQ(diskNames(), (std::set<std::string>{"a.qws"}));
}

TEST_F(WebDav, BrokenReadsAndListingsFailWithoutAPartialFile) {
    FaultProxy proxy(server.port());
    auto direct = place();
    direct->prepare(kNoProgress);
    direct->create("big.qws", noise(1024 * 1024, 6), kNoProgress);
    WebDavOptions quick;
    quick.timeoutMs = 1000;
    auto p = place(proxy.port(), quick);

    // Qt sends a GET cut short once more by itself: every one is cut.
    proxy.add(FaultRule::dropAnswer("GET", 100000));
    EXPECT_EQ(problemOf([&] { p->read("big.qws", kNoProgress); }), "Offline");
    proxy.clear();
    proxy.add(FaultRule::stall("GET").once());
    EXPECT_EQ(problemOf([&] { p->read("big.qws", kNoProgress); }), "Offline");
    proxy.add(FaultRule::answer("PROPFIND", 500).once());
    EXPECT_EQ(problemOf([&] { p->list(kNoProgress); }), "Server");
    proxy.add(FaultRule::answer("PROPFIND", 207, "<html>not a listing").once());
    EXPECT_EQ(problemOf([&] { p->list(kNoProgress); }), "Server");
    proxy.add(FaultRule::answer("GET", 302).once());
    EXPECT_EQ(problemOf([&] { p->read("big.qws", kNoProgress); }), "Server");
    // Once the faults are used up, the same place goes on.
    EXPECT_TRUE(p->read("big.qws", kNoProgress) == noise(1024 * 1024, 6));
}

// The place belongs to the thread that made it (its network manager does).
TEST_F(WebDav, RefusesToRunOnAnotherThread) {
    auto p = place();
    bool refused = false;
    const std::unique_ptr<QThread> other(QThread::create([&] {
        try {
            p->list(kNoProgress);
        } catch (const std::logic_error&) {
            refused = true;
        }
    }));
    other->start();
    other->wait();
    EXPECT_TRUE(refused);
    EXPECT_EQ(p->traffic().requests, 0);
}

TEST_F(WebDav, NoServerListeningIsOffline) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto p = place(port);
    EXPECT_EQ(problemOf([&] { p->prepare(kNoProgress); }), "Offline");
}

// The listing as other servers write it: absolute addresses, other
// prefixes, properties in several propstats, names held by a lock.
TEST_F(WebDav, ReadsTheListingsOfOtherServers) {
    FaultProxy proxy(server.port());
    auto p = place(proxy.port());
    const QByteArray base = "/dav/" + QUrl::toPercentEncoding(QString::fromStdString(folder)) + "/";
    const auto response = [](const QByteArray& href, const QByteArray& props,
                             const QByteArray& more = {}) {
        return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>" + more +
               "</d:response>";
    };
    const QByteArray collection = "<d:resourcetype><d:collection/></d:resourcetype>";
    const QByteArray listing =
        "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:x=\"urn:x\">" +
        response(base, collection) +
        response("http://127.0.0.1:" + QByteArray::number(proxy.port()) + base + "a%20b%25.qws",
                 "<d:resourcetype/><d:getetag>W/\"e1\"</d:getetag>"
                 "<d:getcontentlength>12</d:getcontentlength><x:other>?</x:other>") +
        response(base + "%E4%B8%AD.qws", "<d:getetag>e2</d:getetag>",
                 "<d:propstat><d:prop><d:getcontentlength>99</d:getcontentlength></d:prop>"
                 "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>") +
        response(base + "sub/", collection) +
        response(base + "held-by-a-lock", "<d:resourcetype/>") +
        response("/elsewhere/x.qws", "<d:getetag>\"e3\"</d:getetag>") +
        response(base + "a%2Fb", "<d:getetag>\"e4\"</d:getetag>") +
        response(base + ".x.qws.0123456789abcdef.part", "<d:getetag>\"e5\"</d:getetag>") +
        "</d:multistatus>";
    proxy.add(FaultRule::answer("PROPFIND", 207, listing).once());
    std::vector<PlaceEntry> listed = p->list(kNoProgress);
    std::sort(listed.begin(), listed.end(),
              [](const PlaceEntry& a, const PlaceEntry& b) { return a.name < b.name; });
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "a b%.qws");
    EXPECT_EQ(listed[0].size, 12);
    EXPECT_EQ(listed[0].tag, "\"e1\"");
    EXPECT_EQ(listed[1].name, "中.qws");
    EXPECT_EQ(listed[1].size, 0);
    EXPECT_EQ(listed[1].tag, "\"e2\"");
}

// A writer killed between its upload and the move leaves a temporary file:
// never listed, and cleared away once it is a day old.
TEST_F(WebDav, TemporaryFilesAreNeverListedAndOldOnesGo) {
    auto p = place();
    p->prepare(kNoProgress);
    const std::string fresh = ".a.qws.00000000000000aa.part";
    const std::string old = ".b.qws.00000000000000bb.part";
    for (const std::string& name : {fresh, old}) std::ofstream(onDisk(name)) << "part of a file";
    fs::last_write_time(onDisk(old), fs::file_time_type::clock::now() - std::chrono::hours(25));
    EXPECT_TRUE(p->list(kNoProgress).empty());
    EXPECT_EQ(diskNames(), (std::set<std::string>{fresh}));
    EXPECT_TRUE(sitesync::isWebDavTemporaryName(fresh));
    EXPECT_FALSE(sitesync::isWebDavTemporaryName("a.qws"));
    EXPECT_FALSE(sitesync::isWebDavTemporaryName(".a.qws.00000000000000ag.part"));
}

TEST(WebDavTls, TrustsTheGivenCaAndRefusesOtherCertificates) {
    DavServer& server = testing_dav::sharedDavServer(DavServer::Transport::Https);
    WebDavOptions trusted;
    trusted.extraCaCertificates = server.caCertificate();
    static int run = 0;
    const std::string folder = "tls " + std::to_string(++run);
    WebDavPlace p(server.collection(), folder, DavServer::kUser, DavServer::kPassword, trusted);
    p.prepare(kNoProgress);
    p.create("a.qws", "over TLS", kNoProgress);
    EXPECT_EQ(p.read("a.qws", kNoProgress), "over TLS");

    WebDavOptions otherCa;
    otherCa.extraCaCertificates = testing_http::kCertificate;
    for (const WebDavOptions& options : {WebDavOptions{}, otherCa}) {
        WebDavPlace untrusted(server.collection(), "untrusted", DavServer::kUser,
                              DavServer::kPassword, options);
        const std::optional<SyncError> e = failure([&] { untrusted.prepare(kNoProgress); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->problem(), SyncProblem::Server) << e->what();
        EXPECT_NE(std::string(e->what()).find("证书"), std::string::npos) << e->what();
        EXPECT_EQ(untrusted.traffic().requests, 1);
    }
    EXPECT_FALSE(fs::exists(fs::path(server.davRoot()) / "untrusted"));
}

// Plain http carries the password in the clear: only to this computer or the
// local network; refused before anything is sent anywhere else.
TEST(WebDavPlainHttp, CarriesAPasswordOnlyWithinTheLocalNetwork) {
    WebDavPlace p("http://203.0.113.7/dav/", "s", "user", "password");
    const std::optional<SyncError> e = failure([&] { p.prepare(kNoProgress); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->problem(), SyncProblem::Local) << e->what();
    EXPECT_NE(std::string(e->what()).find("https://"), std::string::npos);
    EXPECT_EQ(p.traffic().requests, 0);

    const std::vector<std::pair<const char*, bool>> addresses = {
        {"127.0.0.1", true},          {"127.8.9.10", true},      {"::1", true},
        {"10.1.2.3", true},           {"172.16.0.1", true},      {"172.31.255.255", true},
        {"172.32.0.1", false},        {"192.168.1.20", true},    {"192.169.1.20", false},
        {"169.254.3.4", true},        {"fe80::1", true},         {"fd12:3456::1", true},
        {"::ffff:192.168.0.5", true}, {"::ffff:8.8.8.8", false}, {"8.8.8.8", false},
        {"2001:db8::1", false},       {"nas.local", false},
    };
    for (const auto& [address, local] : addresses)
        EXPECT_EQ(sitesync::isLocalNetworkAddress(address), local) << address;

    EXPECT_THROW(WebDavPlace("ftp://127.0.0.1/dav/", "s", "u", "p"), SyncError);
    EXPECT_THROW(WebDavPlace("https:///dav/", "s", "u", "p"), SyncError);
}

}  // namespace
