#pragma once

#include <QString>

namespace platform {

// The part of a site's address an Internet shortcut can hold: a value in the
// file ends at its line's end, so an address typed with line breaks keeps
// only its first line that is not blank, trimmed. Empty when there is none.
QString shortcutAddress(const QString& address);

// Sets the key URL of the section [InternetShortcut] of the shortcut file at
// path to shortcutAddress(url), in the ANSI code page. A new file is
// "[InternetShortcut]\r\nURL=...\r\n"; in an existing file every other line
// stays as it was, and the section or the key is added when missing. An
// existing file that begins with a byte-order mark stays in its UTF-8 or
// UTF-16, the address written in it too. Section
// and key names match without regard to case, and the first of each counts.
// The file is written beside itself and renamed into place, so a failure
// never leaves half a file. Throws std::runtime_error naming the file.
void writeInternetShortcut(const QString& path, const QString& url);

}  // namespace platform
