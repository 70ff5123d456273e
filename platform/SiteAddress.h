#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The address the program opens for a site: as stored when it starts with
// "http" or "ftp", else with "http://" put in front. The test is
// case-sensitive, so "HTTP://x" gets the prefix too; the opener then refuses
// what still is no web address. Empty stays empty.
std::string addressToOpen(std::string_view stored);

// The scheme an address names, as written ("mailto", "HTTPS", "foo.bar"),
// blanks in front of it aside: an ASCII letter, then letters, digits, '+',
// '-' or '.', then ':'. The one exception is what people type for a host with
// a port: digits alone after the colon, up to the end or to '/', '?' or '#'
// ("localhost:8080/x", "example.com:81"), name no scheme. So "C:\x" names the
// scheme "C", while "//host/p" and "[::1]:8080/x" name none. The export, the
// duplicate finder and the link check all ask this one question here, so that
// they never read the same address differently.
std::optional<std::string_view> schemeOf(std::string_view address);

bool hasScheme(std::string_view address);

// The address a bookmark file carries for a site, which browsers drop when
// it has no scheme: an address without one as the program opens it, any
// other address as stored.
std::string addressForBrowsers(std::string_view stored);

}  // namespace platform
