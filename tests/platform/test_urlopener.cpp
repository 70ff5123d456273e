/*
 * Checks which addresses are handed to the system's URL opener, and in what form. Parsed URLs go
 * in through openUrl and typed text through openAddress; what is accepted lands in the fixture's
 * list, and what is refused leaves it empty. A second suite covers the string functions that turn
 * a stored address into one to open or to export, and involves no opener.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <ostream>
#include <string>
#include <vector>

#include "platform/SiteAddress.h"
#include "platform/UrlOpener.h"

namespace {

// Puts a double in place of the system's opener for one test, so no test
// ever starts a browser.
class UrlOpenerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = platform::setUrlOpener([this](const QUrl& url) { opened_.push_back(url); });
    }
    // The recording opener captures this fixture, so it has to be taken out before the fixture is
    // destroyed.
    void TearDown() override { platform::setUrlOpener(previous_); }

    std::vector<QUrl> opened_;

  private:
    platform::UrlOpenFn previous_;
};

TEST_F(UrlOpenerTest, HandsWebFtpAndMailLinksOverAsParsedUrls) {
    // The mail link has no host and must still pass, so the host demanded of web links cannot be
    // demanded of every scheme. QUrl lowers the case of scheme and host while parsing, so the
    // upper-case address arrives as plain http.
    const QUrl urls[] = {QUrl("http://www.example.com/a?b=1"), QUrl("https://例子.中国/路径"),
                         QUrl("ftp://ftp.example.com/pub/"), QUrl("mailto:li@example.com"),
                         QUrl("HTTP://WWW.EXAMPLE.COM/")};
    for (const QUrl& url : urls) platform::openUrl(url);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(opened_.size(), std::size(urls));
    for (size_t i = 0; i < opened_.size(); ++i) EXPECT_EQ(opened_[i], urls[i]);
}

TEST_F(UrlOpenerTest, RefusesWhatCouldNameAProgramOrFile) {
    const char* const texts[] = {
        "http\\..\\..\\x.exe",     // no scheme at all: a relative path
        "http:\\..\\..\\x.exe",    // web scheme without a host
        "http:\\\\server\\x.exe",  // a share path in disguise
        "http:x.exe",
        "http://",
        "file:///bin/sh",
        "javascript:alert(1)",
        "calc.exe",
        "/usr/bin/xterm",
        "",
        "http://a b.example.com/",  // not a valid host
    };
    // Each text takes both ways in: openAddress parses it itself, while openUrl gets the result of
    // a strict parse, which may be an invalid URL.
    for (const char* text : texts) {
        platform::openAddress(QString::fromUtf8(text));
        platform::openUrl(QUrl(QString::fromUtf8(text), QUrl::StrictMode));
    }
    platform::openUrl(QUrl());
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(opened_.empty()) << opened_.front().toString().toStdString();
}

TEST_F(UrlOpenerTest, ShellCharactersStayInsideTheUrl) {
    platform::openAddress(QStringLiteral("http://example.com/;rm -rf ~|`id`$(id)&x=\"y\""));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].host(), QStringLiteral("example.com"));
    // Encoded, the text is one URL with no blank, quote or back-quote left to
    // split or interpret it.
    const QByteArray encoded = opened_[0].toEncoded();
    // Characters such as ";", "$" and "(" are legal in a URL path and may stay as they are, so
    // they are not looked for.
    for (char c : {' ', '"', '`', '|'}) EXPECT_EQ(encoded.indexOf(c), -1) << c;
    // path() decodes, so the typed text comes back whole; without a "?" all of it after the host
    // is path.
    EXPECT_EQ(opened_[0].path(), QStringLiteral("/;rm -rf ~|`id`$(id)&x=\"y\""));
}

TEST_F(UrlOpenerTest, TypedAddressesAreParsedLeniently) {
    // The blank becomes %20, and the lone percent sign, which starts no valid escape, becomes %25.
    platform::openAddress(QStringLiteral("http://example.com/a b/100%"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toEncoded(), QByteArray("http://example.com/a%20b/100%25"));
}

TEST_F(UrlOpenerTest, SettingReturnsThePreviousOpenerAndEmptyRestoresTheSystemOne) {
    std::vector<QUrl> second;
    // This is the fixture's recorder, which SetUp put in place; it is needed again to restore the
    // state TearDown expects.
    const platform::UrlOpenFn mine =
        platform::setUrlOpener([&second](const QUrl& url) { second.push_back(url); });
    platform::openUrl(QUrl("http://example.com/"));
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(opened_.empty());

    const platform::UrlOpenFn replaced = platform::setUrlOpener(mine);
    ASSERT_TRUE(replaced);
    // Calls the returned opener directly, to show that it is the one that fills second, now at two
    // entries.
    replaced(QUrl("http://example.com/direct"));
    EXPECT_EQ(second.size(), 2u);

    platform::openUrl(QUrl("http://example.com/again"));
    EXPECT_EQ(opened_.size(), 1u);

    // Never called: that would start the system's browser.
    platform::setUrlOpener({});
    // The opener handed back here is the one in force after the reset; it must be callable, not
    // the empty function just passed in.
    EXPECT_TRUE(platform::setUrlOpener(mine));
}

// A stored address, what the program opens for it, and what a bookmark file carries.
struct AddressCase {
    const char* name;
    const char* stored;
    const char* opened;
    const char* forBrowsers;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name << ": " << c.stored; }

class SiteAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SiteAddress, OpensWithAWebSchemeWhereDueAndExportsEveryOtherAddressAsStored) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(platform::addressToOpen(c.stored), c.opened);
    EXPECT_EQ(platform::addressForBrowsers(c.stored), c.forBrowsers);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, SiteAddress,
    ::testing::Values(
        AddressCase{"HostAndQuery", "www.c.example/path?q=1&r=2",
                    "http://www.c.example/path?q=1&r=2", "http://www.c.example/path?q=1&r=2"},
        AddressCase{"HostWithPort", "localhost:3000/x", "http://localhost:3000/x",
                    "http://localhost:3000/x"},
        AddressCase{"HostWithPortOnly", "intranet:8080", "http://intranet:8080",
                    "http://intranet:8080"},
        AddressCase{"Http", "http://a.example/", "http://a.example/", "http://a.example/"},
        AddressCase{"Https", "https://a.example/", "https://a.example/", "https://a.example/"},
        AddressCase{"Ftp", "ftp://f.example/pub", "ftp://f.example/pub", "ftp://f.example/pub"},
        AddressCase{"UpperCaseScheme", "HTTPS://A.EXAMPLE/", "http://HTTPS://A.EXAMPLE/",
                    "HTTPS://A.EXAMPLE/"},
        AddressCase{"Mail", "mailto:li@example.com", "http://mailto:li@example.com",
                    "mailto:li@example.com"},
        AddressCase{"Script", "javascript:void(0)", "http://javascript:void(0)",
                    "javascript:void(0)"},
        AddressCase{"BlanksAroundAScheme", " http://spaced.example/ ",
                    "http:// http://spaced.example/ ", " http://spaced.example/ "},
        AddressCase{"Chinese", "例子.中国/路径", "http://例子.中国/路径", "http://例子.中国/路径"},
        AddressCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
