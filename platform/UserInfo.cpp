#include "platform/UserInfo.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shlobj.h>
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
QString shellFavorites() {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Favorites, 0, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);  // the shell allocates even when it fails
    return folder.isEmpty() ? QDir::homePath() + QStringLiteral("/Favorites") : folder;
}
#endif

}  // namespace

QString userName() {
#ifdef Q_OS_WIN
    wchar_t name[257];
    DWORD size = sizeof name / sizeof name[0];
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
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
    if (userName().isEmpty()) return {};
    if (!homeOverride().isEmpty()) return withSlash(homeOverride()) + QStringLiteral("Favorites/");
#ifdef Q_OS_WIN
    return withSlash(shellFavorites());
#else
    return withSlash(QDir::homePath()) + QStringLiteral("Favorites/");
#endif
}

void setHomeFolderForTests(const QString& home) { homeOverride() = home; }

}  // namespace platform
