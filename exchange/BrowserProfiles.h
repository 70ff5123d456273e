#pragma once

#include <string>
#include <vector>

#include "exchange/Source.h"

namespace exchange {

// The folders of a user where browsers keep their profiles.
struct UserFolders {
    std::string home;          // the home folder (Linux)
    std::string appData;       // %APPDATA%, the roaming application data (Windows)
    std::string localAppData;  // %LOCALAPPDATA% (Windows)

    // The folders of the user running the program.
    static UserFolders current();
};

// A browser profile whose bookmarks can be imported.
struct BrowserProfile {
    std::string name;  // e.g. "Firefox — default-release", "Google Chrome — Default"
    Source source;     // its "Bookmarks" file, or its newest Firefox backup
};

// Finds the browser profiles in their usual places: Chromium-family browsers
// (Google Chrome, Chromium, Microsoft Edge, Brave, Vivaldi; also their Snap
// and Flatpak folders on Linux) with a "Bookmarks" file, and Firefox
// profiles with a bookmark backup. Only looks at folder listings; no
// browser file is opened.
class BrowserProfiles {
  public:
    static std::vector<BrowserProfile> find(const UserFolders& folders = UserFolders::current());
};

}  // namespace exchange
