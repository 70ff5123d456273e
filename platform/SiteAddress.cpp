#include "platform/SiteAddress.h"

namespace platform {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string addressToOpen(std::string_view stored) {
    if (stored.empty() || stored.starts_with("http") || stored.starts_with("ftp"))
        return std::string(stored);
    return "http://" + std::string(stored);
}

bool hasScheme(std::string_view address) {
    const std::size_t start = address.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string_view::npos || !isAsciiLetter(address[start])) return false;
    std::size_t colon = start + 1;
    while (colon < address.size() &&
           (isAsciiLetter(address[colon]) || isAsciiDigit(address[colon]) ||
            address[colon] == '+' || address[colon] == '-' || address[colon] == '.'))
        ++colon;
    if (colon >= address.size() || address[colon] != ':') return false;
    // Digits up to the end of the host are a port: "localhost:3000/x".
    std::size_t after = colon + 1;
    while (after < address.size() && isAsciiDigit(address[after])) ++after;
    const bool port = after > colon + 1 && (after == address.size() || address[after] == '/' ||
                                            address[after] == '?' || address[after] == '#');
    return !port;
}

std::string addressForBrowsers(std::string_view stored) {
    return hasScheme(stored) ? std::string(stored) : addressToOpen(stored);
}

}  // namespace platform
