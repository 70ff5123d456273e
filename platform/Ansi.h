#pragma once

#include <string>

namespace platform {

// The text's bytes in the system's ANSI code page: GB18030 here (a superset
// of GB2312). Characters that the code page cannot hold become '?'.
std::string ansiBytes(const std::string& utf8);

}  // namespace platform
