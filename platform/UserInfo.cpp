#include "platform/UserInfo.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <winnetwk.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace platform {

namespace {

QString& homeOverride() {
    static QString home;
    return home;
}

QString withSlash(const QString& folder) {
    const QString f = QDir::fromNativeSeparators(folder);
    return f.endsWith(u'/') ? f : f + u'/';
}

#ifdef Q_OS_WIN
// The drive the system is installed on, such as "C:\\".
QString systemDriveRoot() {
    wchar_t folder[MAX_PATH + 1];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    if (length < 3 || length > MAX_PATH) return {};
    return QString::fromWCharArray(folder, 3);
}
#endif

}  // namespace

QString userName() {
#ifdef Q_OS_WIN
    // The name the network knows the user by, which is the login name on a
    // machine of its own.
    wchar_t name[257];
    DWORD size = sizeof name / sizeof name[0];
    return WNetGetUserW(nullptr, name, &size) == NO_ERROR ? QString::fromWCharArray(name)
                                                          : QString();
#else
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    // Containers often run under a user id the password database lacks.
    return qEnvironmentVariable("USER");
#endif
}

QString favoritesFolder() {
    const QString user = userName();
    if (user.isEmpty()) return {};
    if (!homeOverride().isEmpty()) return withSlash(homeOverride()) + QStringLiteral("Favorites/");
#ifdef Q_OS_WIN
    // The profile folders of every user hang below this folder of the system
    // drive (newer systems keep it as a link to where they moved them).
    const QString root = systemDriveRoot();
    if (root.isEmpty()) return {};
    return QDir::fromNativeSeparators(root) + QStringLiteral("Documents and Settings/") + user +
           QStringLiteral("/Favorites/");
#else
    return withSlash(QDir::homePath()) + QStringLiteral("Favorites/");
#endif
}

void setHomeFolderForTests(const QString& home) { homeOverride() = home; }

}  // namespace platform
