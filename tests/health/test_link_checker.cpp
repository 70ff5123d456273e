/*
 * Runs the link checker against small servers on this machine and compares the state, status and
 * detail it reports for each link, then tests how results are stored. The checker works through
 * signals, so each check goes through runCheck, which starts it and turns an event loop until it
 * reports its end. Links, results and the checked flags are matched by index throughout.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "health/LinkChecker.h"
#include "health/LinkResults.h"
#include "tests/health/HealthTesting.h"
#include "tests/health/LocalHttpServer.h"
#include "tests/support/Wine.h"

namespace {

using health::LinkState;
using testing_http::kCertificate;
using testing_http::kKey;
using testing_http::TestServer;

// Runs a check to its end; false when it did not end in time.
bool runCheck(health::LinkChecker& checker) {
    QEventLoop loop;
    bool ended = false;
    // The loop is the context object, so the connection ends with it and a late signal cannot
    // reach the locals captured here.
    QObject::connect(&checker, &health::LinkChecker::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    // The guard quits the loop without setting the flag, which is how a check that hangs comes
    // back as false.
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30000);
    checker.start();
    // The check may already end inside start(). Quitting a loop that is not running has no effect,
    // so entering it then would wait the full 30 seconds for the guard.
    if (!ended) loop.exec();
    return ended;
}

struct LinkCase {
    const char* name;
    const char* path;  // on the test server; a full address when it has a scheme
    LinkState state;
    // The status of the last answer: 200 for a redirect followed to its end, 302 for one that was
    // given up, and 0 when no answer came or nothing was asked.
    int status;
    const char* finalPath;  // for a redirect
    const char* detail;     // part of the detail, when there is one
};

class LinkCheckAgainstLocalServer : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    // Declared before the server that refers to it, so it is built first and destroyed last.
    QTcpServer tcp;
    TestServer server{tcp};
};

const std::vector<LinkCase> kCases = {
    {"Ok", "/ok", LinkState::Ok, 200, "", ""},
    {"NotFound", "/missing", LinkState::Broken, 404, "", ""},
    {"ServerError", "/error", LinkState::Broken, 500, "", ""},
    {"Redirect", "/moved", LinkState::Redirected, 200, "/ok", ""},
    {"RedirectChainWithRelativeLocation", "/chain1", LinkState::Redirected, 200, "/ok", ""},
    {"RedirectLoop", "/loop1", LinkState::Broken, 302, "", "重定向循环"},
    {"RedirectToAnotherScheme", "/elsewhere", LinkState::Broken, 302, "", "不是 http"},
    {"HeadRefused", "/nohead", LinkState::Ok, 200, "", ""},
    {"CookiesNotSentOn", "/cookie", LinkState::Redirected, 200, "/ok", ""},
    {"SlowServer", "/slow", LinkState::TimedOut, 0, "", ""},
    {"BigBodyNotDownloaded", "/big", LinkState::Ok, 200, "", ""},
    {"MailLink", "mailto:li@example.com", LinkState::NotChecked, 0, "", "不是 http"},
    {"FtpLink", "ftp://127.0.0.1/pub", LinkState::NotChecked, 0, "", "不是 http"},
    {"Empty", "", LinkState::NotChecked, 0, "", "不是 http"},
};

// Every kind of answer in one check, with the limits as low as they go, so
// that the requests wait for each other.
TEST_F(LinkCheckAgainstLocalServer, TellsEveryKindOfAnswer) {
    std::vector<health::LinkToCheck> links;
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const std::string path = kCases[i].path;
        // Only plain paths get the server's address in front. The empty one is passed on as it is,
        // or it would turn into a request for the server's root.
        const bool full = path.find(':') != std::string::npos || path.empty();
        links.push_back(
            {static_cast<std::int64_t>(i + 1), full ? path : server.base().toStdString() + path});
    }
    health::LinkCheckOptions options;
    // Eleven of the fourteen links go to the one test server, so the limit of two per host is what
    // holds them back.
    options.parallel = 3;
    options.perHost = 2;
    // Short, because the slow link has to use up this time before it counts as timed out.
    options.timeoutMs = 1500;
    health::LinkChecker checker(links, options);
    // Starts below zero so that a first report of 0 links done passes too.
    int lastDone = -1;
    QObject::connect(&checker, &health::LinkChecker::progressed, [&](int done, int total) {
        EXPECT_GE(done, lastDone);
        EXPECT_EQ(total, static_cast<int>(kCases.size()));
        lastDone = done;
    });
    ASSERT_TRUE(runCheck(checker));
    // The three links that are not checked count as done as well, so the last report reaches 14 of
    // 14.
    EXPECT_EQ(lastDone, static_cast<int>(kCases.size()));
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const LinkCase& c = kCases[i];
        const health::LinkResult& r = checker.results()[i];
        SCOPED_TRACE(c.name);
        // The states are compared as texts so that a failure shows words instead of numbers.
        EXPECT_EQ(health::linkStateText(r.state), health::linkStateText(c.state)) << r.detail;
        EXPECT_EQ(r.status, c.status);
        if (*c.finalPath) {
            EXPECT_EQ(r.finalAddress, server.base().toStdString() + c.finalPath);
        }
        // An empty text is found in every string, so rows without an expected detail pass here.
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
        EXPECT_EQ(checker.checked(i), c.state != LinkState::NotChecked);
    }
    EXPECT_EQ(server.cookiesSeen, 0);
    // The bound is 32 MiB and not zero, since part of the body may be under way before the checker
    // drops the request.
    EXPECT_LT(server.bigBytesSent, 32 * 1024 * 1024);
}

TEST_F(LinkCheckAgainstLocalServer, NobodyListening) {
    QTcpServer closed;
    // Listening without a port number lets the system pick a free one. Once the server is closed,
    // a connection to that port is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before closing, because a server that no longer listens gives port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    health::LinkChecker checker({{1, "http://127.0.0.1:" + std::to_string(port) + "/"}}, {});
    ASSERT_TRUE(runCheck(checker));
    EXPECT_EQ(checker.results()[0].state, LinkState::Unreachable);
}

TEST_F(LinkCheckAgainstLocalServer, CancelStopsTheRequestsUnderWay) {
    health::LinkChecker checker({{1, server.base().toStdString() + "/slow"},
                                 {2, server.base().toStdString() + "/slow?2"},
                                 {3, server.base().toStdString() + "/ok"}},
                                {});
    // A timer of zero fires on the first turn of the event loop, which runCheck enters after
    // start(), so the cancel meets a check that has begun.
    QTimer::singleShot(0, &checker, [&checker] { checker.cancel(); });
    bool cancelled = false;
    QObject::connect(&checker, &health::LinkChecker::finished,
                     [&cancelled](bool c) { cancelled = c; });
    // A cancelled check must still emit finished, or this would fail when the guard runs out.
    // Nothing is asserted about the third link, which may or may not have been answered by then.
    ASSERT_TRUE(runCheck(checker));
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(checker.checked(0));
    EXPECT_FALSE(checker.checked(1));
}

TEST(LinkCheckCertificate, SelfSignedCertificateIsReportedNotIgnored) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    if (testing_support::runningUnderWine())
        GTEST_SKIP() << "Wine's TLS cannot serve the test's certificate";
    QSslServer tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
    config.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Rsa));
    tls.setSslConfiguration(config);
    // QSslServer is a QTcpServer, so the same test server can answer over TLS with the certificate
    // set above.
    TestServer server(tls);
    ASSERT_TRUE(server.listen());
    health::LinkChecker checker({{1, server.base("https").toStdString() + "/ok"}}, {});
    ASSERT_TRUE(runCheck(checker));
    EXPECT_EQ(checker.results()[0].state, LinkState::CertificateError)
        << checker.results()[0].detail;
}

// Results live in a table of their own; those of deleted sites go.
TEST(LinkResults, AreKeptWithTheTimeOfTheCheck) {
    Collection c;
    c.addGroup(1, "新闻");
    const long long a = c.addSite("a", "a.com", "", 1);
    const long long b = c.addSite("b", "b.com", "", 1);
    EXPECT_TRUE(health::loadLinkResults(c.connection).empty());
    std::vector<health::LinkResult> results(3);
    results[0] = {a, "a.com", LinkState::Redirected, 200, "https://a.com/", ""};
    results[1] = {b, "b.com", LinkState::Broken, 404, "", ""};
    results[2] = {b, "b.com", LinkState::NotChecked, 0, "", ""};
    // The flags go with the results by index: the third result is marked as not checked and
    // carries the same site as the second.
    health::saveLinkResults(c.connection, results, {true, true, false}, "2026-12-17 06:00");
    c.connection.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {store::Value(a)});
    results[1].state = LinkState::Ok;
    results[1].status = 200;
    // Saving again for the same site has to replace its row: one result is left below, with the
    // new state and time, and the deleted site's result is gone.
    health::saveLinkResults(c.connection, {results[1]}, {true}, "2026-12-18 07:00");

    const auto stored = health::loadLinkResults(c.connection);
    ASSERT_EQ(stored.size(), 1u);
    const health::StoredLinkResult& r = stored.at(b);
    EXPECT_EQ(r.state, LinkState::Ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.checkedAt, "2026-12-18 07:00");
    // The columns of the sites table are as before, so saving results has added nothing to it.
    EXPECT_EQ(c.connection.columns("网站收藏"),
              (std::vector<std::string>{"网站", "网址", "内容", "分组", "筛选"}));
}

}  // namespace
