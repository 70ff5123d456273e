#pragma once

#include <string>

#include "store/InstallSettings.h"
#include "tests/support/TempFolder.h"

// A data file in a fresh temporary folder, prepared as the preparation tool
// prepares one; the folder is removed again with the object.
class TempDataFile {
  public:
    // An empty password gives an account whose sign-in is skipped.
    explicit TempDataFile(const std::string& userName = "tester",
                          const std::string& accountPassword = "");
    TempDataFile(const TempDataFile&) = delete;
    TempDataFile& operator=(const TempDataFile&) = delete;

    std::string folder() const { return folder_.path(); }
    // Folder + "/sites." : what the program computes from its executable's path.
    std::string basePath() const { return folder_.base(); }
    std::string dataPath() const { return basePath() + "dat"; }
    std::string settingsPath() const { return store::InstallSettings::pathFor(basePath()); }
    const store::InstallSettings& settings() const { return settings_; }
    std::string connectionString() const;

  private:
    TempFolder folder_;
    store::InstallSettings settings_;
};
