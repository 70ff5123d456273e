#pragma once

#include <string>
#include <string_view>

namespace platform {

// The address the program opens for a site: as stored when it starts with
// "http" or "ftp", else with "http://" put in front. The test is
// case-sensitive, so "HTTP://x" gets the prefix too; the opener then refuses
// what still is no web address. Empty stays empty.
std::string addressToOpen(std::string_view stored);

// Whether an address names a scheme of its own ("mailto:", "HTTPS://",
// "javascript:"), blanks in front of it aside. "host:8080/path" names a port,
// not a scheme.
bool hasScheme(std::string_view address);

// The address a bookmark file carries for a site, which browsers drop when
// it has no scheme: an address without one as the program opens it, any
// other address as stored.
std::string addressForBrowsers(std::string_view stored);

}  // namespace platform
