#pragma once

#include <string>

namespace platform {

enum class PrivateFileResult { Written, AlreadyExists, Failed };

// Writes TEXT into a new file at PATH (UTF-8) that only the current user may
// read or change: mode 0600 on POSIX systems, on Windows an access list that
// grants the current user alone and inherits nothing from the folder. The
// file is made exclusively, before any of the text is in it, and synced.
PrivateFileResult writeNewPrivateFile(const std::string& path, const std::string& text);

}  // namespace platform
