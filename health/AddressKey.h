#pragma once

#include <string>
#include <string_view>

namespace health {

// The form of a site's address under which two addresses count as the same
// site. A user reads http://www.Example.com:80/news/ and example.com/news as
// one site, so the key leaves out what does not change where the browser
// goes:
//
//   - surrounding blanks and line breaks;
//   - the scheme http or https (an address without a scheme, as
//     platform::schemeOf tells, is read as http://, as the main window opens
//     it; "//host" as a host); other schemes (ftp, mailto, ...) stay, in lower
//     case, and one not followed by "//" names no host ("mailto:li@x.cn",
//     "foo.bar:baz");
//   - the case of the host, and a leading "www." of a host that has a dot
//     after it;
//   - the scheme's default port (80 for http, 443 for https, 21 for ftp);
//   - trailing "/" of the path, and an empty query ("?" alone);
//   - the fragment ("#..."), which names a place on the same page.
//
// The path and the query stay as written (their case matters to servers),
// and so does the user part before "@". An empty or blank address has the
// empty key, which matches nothing.
std::string addressKey(std::string_view address);

}  // namespace health
