#include "health/AddressKey.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "platform/AsciiText.h"
#include "platform/SiteAddress.h"

namespace health {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), platform::lowerAscii);
    return out;
}

// Compared as text and together with the scheme, so port 80 is dropped for http but stays in the
// key for https.
bool isDefaultPort(std::string_view scheme, std::string_view port) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kDefaults{
        {{"http", "80"}, {"https", "443"}, {"ftp", "21"}}};
    return std::any_of(kDefaults.begin(), kDefaults.end(),
                       [&](const auto& d) { return d.first == scheme && d.second == port; });
}

// Cuts the fragment off.
std::string_view withoutFragment(std::string_view s) { return s.substr(0, s.find('#')); }

}  // namespace

std::string addressKey(std::string_view address) {
    std::string_view rest = platform::trimmed(address, kBlanks);
    if (rest.empty()) return {};

    std::string scheme = "http";
    if (const std::optional<std::string_view> named = platform::schemeOf(rest)) {
        const std::string_view after = rest.substr(named->size() + 1);
        // "mailto:..." and "http:/x" name no host: the rest stays as written.
        if (!after.starts_with("//"))
            return lowered(*named) + ":" + std::string(withoutFragment(after));
        scheme = lowered(*named);
        rest = after.substr(2);
    } else if (rest.starts_with("//")) {
        rest.remove_prefix(2);
    }

    // With none of these characters found, min() turns npos into the full length, and all of
    // "example.com" is the authority.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    rest.remove_prefix(authorityEnd);

    std::string key;
    key.reserve(address.size() + 8);
    if (scheme != "http" && scheme != "https") key += scheme + ":";
    key += "//";

    // The user part goes first, because a ':' in "user:pw@host" would otherwise be taken for the
    // start of a port.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        key += authority.substr(0, at + 1);
        authority.remove_prefix(at + 1);
    }
    // The port follows the last ':' outside the brackets of an IPv6 address.
    const std::size_t closing = authority.rfind(']');
    // In "[::1]" the last ':' lies before the ']', so there is no port; in "[::1]:8080" it lies
    // after it, and the port is 8080.
    const std::size_t colon = authority.rfind(':');
    std::string_view host = authority;
    std::string_view port;
    if (colon != std::string_view::npos && (closing == std::string_view::npos || colon > closing)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    std::string lowerHost = lowered(host);
    if (lowerHost.starts_with("www.") && lowerHost.find('.', 4) != std::string::npos)
        lowerHost.erase(0, 4);
    key += lowerHost;
    if (!port.empty() && !isDefaultPort(scheme, port)) {
        key += ':';
        key += port;
    }

    // The fragment goes before the query is looked for, so the '?' in "/a#b?c" starts no query.
    rest = withoutFragment(rest);
    const std::size_t queryStart = std::min(rest.find('?'), rest.size());
    std::string_view path = rest.substr(0, queryStart);
    const std::string_view query = rest.substr(queryStart);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    key += path;
    if (query.size() > 1) key += query;
    return key;
}

}  // namespace health
