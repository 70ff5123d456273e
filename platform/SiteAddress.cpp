#include "platform/SiteAddress.h"

#include <algorithm>

#include "platform/AsciiText.h"

namespace platform {

namespace {

constexpr std::string_view kSchemeCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";

// Whether what follows a colon is a port: digits up to the end of the host.
bool startsWithPort(std::string_view afterColon) {
    const std::size_t digits =
        std::min(afterColon.find_first_not_of("0123456789"), afterColon.size());
    // No digits means no port, so "mailto:" with nothing after the colon still names a scheme.
    if (digits == 0) return false;
    const std::string_view rest = afterColon.substr(digits);
    // "8080/x" leaves "/x" and is a port; "80a" leaves "a" and is not.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

std::string addressToOpen(std::string_view stored) {
    if (stored.empty() || stored.starts_with("http") || stored.starts_with("ftp"))
        return std::string(stored);
    return "http://" + std::string(stored);
}

std::optional<std::string_view> schemeOf(std::string_view address) {
    const std::size_t start = address.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string_view::npos || !isAsciiLetter(address[start])) return std::nullopt;
    // The first character a scheme cannot hold must be the colon: "example.com/a:b" stops at '/'
    // and names none.
    const std::size_t colon = address.find_first_not_of(kSchemeCharacters, start + 1);
    if (colon == std::string_view::npos || address[colon] != ':' ||
        startsWithPort(address.substr(colon + 1)))
        return std::nullopt;
    return address.substr(start, colon - start);
}

bool hasScheme(std::string_view address) { return schemeOf(address).has_value(); }

std::string addressForBrowsers(std::string_view stored) {
    return hasScheme(stored) ? std::string(stored) : addressToOpen(stored);
}

}  // namespace platform
