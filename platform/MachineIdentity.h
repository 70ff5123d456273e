#pragma once

#include <string>

namespace platform {

// A text that stays the same on this computer and differs between
// computers: the system's machine id (/etc/machine-id, or Windows'
// MachineGuid), else the computer's name. Empty when the system gives
// neither. It tells a data file that it was copied to another computer.
std::string machineIdentity();

// The absolute form of PATH (UTF-8) with symbolic links resolved as far as
// they exist, so that one file has one name however it was reached.
std::string canonicalPath(const std::string& path);

}  // namespace platform
