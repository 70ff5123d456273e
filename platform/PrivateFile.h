#pragma once

#include <string>

namespace platform {

enum class PrivateFileResult { Written, AlreadyExists, Failed };

// Writes TEXT into a new file at PATH (UTF-8) that only the current user may
// read or change: mode 0600 on POSIX systems, on Windows an access list that
// grants the current user alone and inherits nothing from the folder. The
// file is made exclusively, before any of the text is in it, and synced.
PrivateFileResult writeNewPrivateFile(const std::string& path, const std::string& text);

// Puts TEXT in place of the private file at PATH (or makes it), so that a
// reader finds either the old text or the new, never a part: the new text
// goes into a new private file beside it first, which then takes its name.
bool replacePrivateFile(const std::string& path, const std::string& text);

}  // namespace platform
