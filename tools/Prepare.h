#pragma once

#include <string>

#include "store/InstallSettings.h"

namespace tools {

// Creates base path + "dat" with the four tables, the 全部 group, the account
// (user name, digest of the password) and the settings row, and writes the
// installation settings to base path + "ini". Refuses to overwrite either.
void prepareDataFile(const std::string& basePath, const store::InstallSettings& settings,
                     const std::string& userName, const std::string& accountPassword = "");

}  // namespace tools
