/*
 * Looks for importable bookmarks by joining fixed tables of browser folders to the user's own base
 * folders and listing what lies below. Each subfolder is a candidate profile, kept only when it
 * holds a Bookmarks file or, for Firefox, when a backup is found. Results come in table order,
 * Chromium family first, and by path within one place. Places that are absent or can't be listed
 * add nothing and raise no error.
 */
#include "exchange/BrowserProfiles.h"

#include <QDir>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "exchange/FirefoxBackupReader.h"
#include "exchange/Utf8.h"

namespace exchange {

namespace {

namespace fs = std::filesystem;

enum class Base { Home, AppData, LocalAppData };

// A folder where a browser keeps its profiles, relative to one of the user's folders.
struct Place {
    std::string_view browser;
    Base base;
    std::string_view folder;
};

#ifdef _WIN32
// The array size must match the rows: a missing row would leave an empty Place, whose base is Home
// and whose folder is blank, so the home folder itself would be searched.
constexpr std::array<Place, 5> kChromiumPlaces{{
    {"Google Chrome", Base::LocalAppData, "Google/Chrome/User Data"},
    {"Chromium", Base::LocalAppData, "Chromium/User Data"},
    {"Microsoft Edge", Base::LocalAppData, "Microsoft/Edge/User Data"},
    {"Brave", Base::LocalAppData, "BraveSoftware/Brave-Browser/User Data"},
    {"Vivaldi", Base::LocalAppData, "Vivaldi/User Data"},
}};
constexpr std::array<Place, 1> kFirefoxPlaces{{
    {"Firefox", Base::AppData, "Mozilla/Firefox/Profiles"},
}};
#else
constexpr std::array<Place, 11> kChromiumPlaces{{
    {"Google Chrome", Base::Home, ".config/google-chrome"},
    {"Google Chrome (Flatpak)", Base::Home, ".var/app/com.google.Chrome/config/google-chrome"},
    {"Chromium", Base::Home, ".config/chromium"},
    {"Chromium (Snap)", Base::Home, "snap/chromium/common/chromium"},
    {"Chromium (Flatpak)", Base::Home, ".var/app/org.chromium.Chromium/config/chromium"},
    {"Microsoft Edge", Base::Home, ".config/microsoft-edge"},
    {"Microsoft Edge (Flatpak)", Base::Home, ".var/app/com.microsoft.Edge/config/microsoft-edge"},
    {"Brave", Base::Home, ".config/BraveSoftware/Brave-Browser"},
    {"Brave (Snap)", Base::Home, "snap/brave/current/.config/BraveSoftware/Brave-Browser"},
    {"Brave (Flatpak)", Base::Home,
     ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"},
    {"Vivaldi", Base::Home, ".config/vivaldi"},
}};
constexpr std::array<Place, 3> kFirefoxPlaces{{
    {"Firefox", Base::Home, ".mozilla/firefox"},
    {"Firefox (Snap)", Base::Home, "snap/firefox/common/.mozilla/firefox"},
    {"Firefox (Flatpak)", Base::Home, ".var/app/org.mozilla.firefox/.mozilla/firefox"},
}};
#endif

constexpr std::string_view kDash = " — ";

std::optional<fs::path> folderOf(const Place& place, const UserFolders& user) {
    const std::string& base = place.base == Base::Home      ? user.home
                              : place.base == Base::AppData ? user.appData
                                                            : user.localAppData;
    // An empty base means this place doesn't apply; joined anyway, it would give a path relative
    // to the working directory.
    if (base.empty()) return std::nullopt;
    // Both parts are UTF-8, which u8path converts; a plain path constructor on Windows would read
    // them in the system's code page.
    return fs::u8path(base) / fs::u8path(std::string(place.folder));
}

// The profile folders of a browser, in the order of their names.
std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that can't be opened sets ec, so the loop never starts and the result is empty. An
    // entry that can't be examined is just skipped, since increment sets ec anew; a failing
    // increment ends the listing with what was found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) out.push_back(it->path());
    // Directory iteration has no set order, so sorting keeps the results the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

UserFolders UserFolders::current() {
    // The values follow the field order of UserFolders. An unset variable gives an empty string,
    // which makes folderOf skip the places based on it.
    return {QDir::homePath().toStdString(), qEnvironmentVariable("APPDATA").toStdString(),
            qEnvironmentVariable("LOCALAPPDATA").toStdString()};
}

std::vector<BrowserProfile> BrowserProfiles::find(const UserFolders& folders) {
    std::vector<BrowserProfile> found;
    for (const Place& place : kChromiumPlaces) {
        const std::optional<fs::path> folder = folderOf(place, folders);
        if (!folder) continue;
        for (const fs::path& profile : subfolders(*folder)) {
            std::error_code ec;
            const fs::path bookmarks = profile / "Bookmarks";
            // Drops subfolders that aren't profiles; with ec, a missing file gives false instead
            // of an exception.
            if (!fs::is_regular_file(bookmarks, ec)) continue;
            found.push_back(
                {std::string(place.browser) + std::string(kDash) + utf8Path(profile.filename()),
                 {Source::Kind::ChromiumBookmarks, utf8Path(bookmarks)}});
        }
    }
    for (const Place& place : kFirefoxPlaces) {
        const std::optional<fs::path> folder = folderOf(place, folders);
        if (!folder) continue;
        for (const fs::path& profile : subfolders(*folder)) {
            const std::optional<std::string> backup =
                FirefoxBackupReader::newestBackup(utf8Path(profile));
            if (!backup) continue;
            // Firefox names profile folders "<random>.<name>".
            const std::string dir = utf8Path(profile.filename());
            // Cuts at the first dot, so a name with dots of its own stays whole:
            // "ab12.default-release" gives "default-release". A folder without a dot is shown
            // under its full name.
            const std::size_t dot = dir.find('.');
            const std::string name = dot == std::string::npos ? dir : dir.substr(dot + 1);
            found.push_back({std::string(place.browser) + std::string(kDash) + name,
                             {Source::Kind::FirefoxBackup, *backup}});
        }
    }
    return found;
}

}  // namespace exchange
