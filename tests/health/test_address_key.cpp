#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "health/AddressKey.h"

namespace {

struct KeyCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name << ": \"" << c.a << "\" " << (c.same ? "==" : "!=") << " \"" << c.b << "\"";
}

class AddressKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(AddressKeyTable, TellsTheSameSiteFromAnother) {
    const KeyCase& c = GetParam();
    const std::string a = health::addressKey(c.a);
    const std::string b = health::addressKey(c.b);
    if (c.same)
        EXPECT_EQ(a, b);
    else
        EXPECT_NE(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, AddressKeyTable,
    ::testing::Values(
        KeyCase{"HttpAndHttps", "http://example.com/a", "https://example.com/a", true},
        KeyCase{"NoSchemeReadAsHttp", "example.com/a", "http://example.com/a", true},
        KeyCase{"SchemeCase", "HTTPS://example.com", "http://example.com", true},
        KeyCase{"HostCase", "http://Example.COM/a", "http://example.com/a", true},
        KeyCase{"Www", "www.example.com", "example.com", true},
        KeyCase{"WwwInUpperCase", "WWW.Example.com", "example.com", true},
        KeyCase{"WwwWithoutDotAfterIsTheHost", "http://www.com", "http://com", false},
        KeyCase{"OtherSubdomainsStay", "mail.example.com", "example.com", false},
        KeyCase{"HttpDefaultPort", "http://example.com:80/a", "example.com/a", true},
        KeyCase{"HttpsDefaultPort", "https://example.com:443/a", "example.com/a", true},
        KeyCase{"OtherPortStays", "example.com:8080/a", "example.com/a", false},
        KeyCase{"HostAndPortWithoutScheme", "localhost:8080", "http://localhost:8080/", true},
        KeyCase{"EmptyPort", "http://example.com:/a", "example.com/a", true},
        KeyCase{"TrailingSlash", "https://example.com/news/", "example.com/news", true},
        KeyCase{"RootSlash", "http://example.com/", "example.com", true},
        KeyCase{"SlashBeforeQuery", "example.com/a/?q=1", "example.com/a?q=1", true},
        KeyCase{"PathCaseStays", "example.com/News", "example.com/news", false},
        KeyCase{"Fragment", "example.com/a#top", "example.com/a", true},
        KeyCase{"FragmentAfterQuery", "example.com/a?x=1#top", "example.com/a?x=1", true},
        KeyCase{"QueryStays", "example.com/a?x=1", "example.com/a?x=2", false},
        KeyCase{"QueryAgainstNone", "example.com/a?x=1", "example.com/a", false},
        KeyCase{"EmptyQuery", "example.com/a?", "example.com/a", true},
        KeyCase{"Blanks", "  example.com/a\r\n", "example.com/a", true},
        KeyCase{"UserPartStays", "http://li@example.com", "http://wang@example.com", false},
        KeyCase{"FtpKeepsItsScheme", "ftp://example.com/pub", "http://example.com/pub", false},
        KeyCase{"FtpDefaultPort", "ftp://Example.com:21/pub/", "ftp://example.com/pub", true},
        KeyCase{"MailLinks", "mailto:li@example.com", "MAILTO:li@example.com", true},
        KeyCase{"MailAgainstWeb", "mailto:li@example.com", "li@example.com", false},
        KeyCase{"Ipv6HostPort", "http://[::1]:80/a", "[::1]/a", true},
        KeyCase{"Ipv6OtherPort", "http://[::1]:8080/a", "[::1]/a", false},
        KeyCase{"ChineseHostAndPath", "https://www.例子.中国/新闻/", "例子.中国/新闻", true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Blank addresses have no key, so that sites without an address are never the same site.
TEST(AddressKey, BlankAddressHasNoKey) {
    EXPECT_EQ(health::addressKey(""), "");
    EXPECT_EQ(health::addressKey(" \r\n\t"), "");
}

}  // namespace
