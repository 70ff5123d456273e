/*
 * Puts a table of stored addresses through the six functions that read them and checks what each
 * makes of the scheme. A RuleCase row holds one address with the answer expected from each
 * function, and the single test takes one row at a time. The answers differ in form though they
 * start from the same reading: one row can expect unchanged text for browsers, a folded key and no
 * URL to check.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <optional>
#include <ostream>
#include <string>

#include "health/AddressKey.h"
#include "health/LinkChecker.h"
#include "platform/SiteAddress.h"

namespace {

// One stored address and what each part of the program makes of it. A null
// scheme means none; an empty checked URL means the link check refuses it.
struct RuleCase {
    const char* name;
    const char* address;
    // The scheme as written, without its colon or any blanks before it: HTTPS stays in capitals,
    // and blanks before mailto:a@b still give mailto.
    const char* scheme;
    const char* forBrowsers;
    const char* key;
    const char* checked;
    const char* opened;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name << ": \"" << c.address << '"'; }

// Copies the view into a string and keeps a missing scheme distinct from an empty one, so both
// sides compare as the same type.
std::optional<std::string> text(std::optional<std::string_view> s) {
    if (!s) return std::nullopt;
    return std::string(*s);
}

std::optional<std::string> text(const char* s) {
    if (!s) return std::nullopt;
    return std::string(s);
}

class AddressRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AddressRule, EveryPartReadsTheSchemeAlike) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(text(platform::schemeOf(c.address)), text(c.scheme));
    EXPECT_EQ(platform::hasScheme(c.address), c.scheme != nullptr);
    EXPECT_EQ(platform::addressForBrowsers(c.address), c.forBrowsers);
    EXPECT_EQ(health::addressKey(c.address), c.key);
    const QUrl checked = health::checkedUrl(c.address);
    // An invalid URL is turned into the empty text that the row holds for a refused address.
    EXPECT_EQ(checked.isValid() ? checked.toString().toStdString() : std::string(), c.checked);
    EXPECT_EQ(platform::addressToOpen(c.address), c.opened);
}

// What follows the first colon decides: digits up to the end, a / or a ? are a port, so
// localhost:8080/x has no scheme, while host:80x/p has the scheme host. A colon after a slash, as
// in example.com/a:b, does not count.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressRule,
    ::testing::Values(
        RuleCase{"HostWithPortAndPath", "localhost:8080/x", nullptr, "http://localhost:8080/x",
                 "//localhost:8080/x", "http://localhost:8080/x", "http://localhost:8080/x"},
        RuleCase{"HostWithPort", "example.com:81", nullptr, "http://example.com:81",
                 "//example.com:81", "http://example.com:81", "http://example.com:81"},
        RuleCase{"HostWithPortAndQuery", "intranet:8080?q=1", nullptr, "http://intranet:8080?q=1",
                 "//intranet:8080?q=1", "http://intranet:8080?q=1", "http://intranet:8080?q=1"},
        RuleCase{"DottedScheme", "foo.bar:baz", "foo.bar", "foo.bar:baz", "foo.bar:baz", "",
                 "http://foo.bar:baz"},
        RuleCase{"ColonWithoutPort", "example.com:", "example.com",
                 "example.com:", "example.com:", "", "http://example.com:"},
        RuleCase{"DigitsThenMore", "host:80x/p", "host", "host:80x/p", "host:80x/p", "",
                 "http://host:80x/p"},
        RuleCase{"Mail", "mailto:a@b", "mailto", "mailto:a@b", "mailto:a@b", "",
                 "http://mailto:a@b"},
        RuleCase{"WindowsDrive", "C:\\x", "C", "C:\\x", "c:\\x", "", "http://C:\\x"},
        RuleCase{"SchemeRelative", "//host/p", nullptr, "http:////host/p", "//host/p",
                 "http://host/p", "http:////host/p"},
        RuleCase{"Script", "javascript:alert(1)", "javascript", "javascript:alert(1)",
                 "javascript:alert(1)", "", "http://javascript:alert(1)"},
        RuleCase{"Ipv6HostWithPort", "[::1]:8080/x", nullptr, "http://[::1]:8080/x",
                 "//[::1]:8080/x", "http://[::1]:8080/x", "http://[::1]:8080/x"},
        RuleCase{"Ipv6Http", "http://[::1]/", "http", "http://[::1]/", "//[::1]", "http://[::1]/",
                 "http://[::1]/"},
        RuleCase{"HttpWithoutHost", "http:/x", "http", "http:/x", "http:/x", "", "http:/x"},
        RuleCase{"UpperCaseScheme", "HTTPS://Example.com", "HTTPS", "HTTPS://Example.com",
                 "//example.com", "https://example.com", "http://HTTPS://Example.com"},
        RuleCase{"BlanksBeforeAHost", "  www.sina.com", nullptr, "http://  www.sina.com",
                 "//sina.com", "http://www.sina.com", "http://  www.sina.com"},
        RuleCase{"BlanksBeforeAScheme", " \tmailto:a@b", "mailto", " \tmailto:a@b", "mailto:a@b",
                 "", "http:// \tmailto:a@b"},
        RuleCase{"ColonInThePath", "example.com/a:b", nullptr, "http://example.com/a:b",
                 "//example.com/a:b", "http://example.com/a:b", "http://example.com/a:b"},
        RuleCase{"Ftp", "ftp://f.org", "ftp", "ftp://f.org", "ftp://f.org", "", "ftp://f.org"},
        RuleCase{"AddressInTheQuery", "example.com/?to=http://x.org", nullptr,
                 "http://example.com/?to=http://x.org", "//example.com?to=http://x.org",
                 "http://example.com/?to=http://x.org", "http://example.com/?to=http://x.org"}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

}  // namespace
