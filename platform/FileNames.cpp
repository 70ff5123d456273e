#include "platform/FileNames.h"

#include <QStringView>
#include <array>

namespace platform {

namespace {

constexpr char16_t kReplacement = u'_';

bool forbidden(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
}

// Windows opens the device, not a file, for these names whatever extension
// follows them ("CON.url" is the console).
bool isDeviceName(QStringView name) {
    static constexpr std::array<const char16_t*, 22> devices = {
        u"CON",  u"PRN",  u"AUX",  u"NUL",  u"COM1", u"COM2", u"COM3", u"COM4",
        u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1", u"LPT2", u"LPT3",
        u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8", u"LPT9"};
    const QStringView stem = name.left(name.indexOf(u'.')).trimmed();
    for (const char16_t* device : devices)
        if (stem.compare(QStringView(device), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

QString safeFileNameComponent(const QString& name) {
    QString safe = name;
    for (QChar& c : safe)
        if (forbidden(c)) c = kReplacement;
    // Windows drops trailing dots and spaces, so "a." and "a" would be one file
    // there; dropping them here also turns "." and ".." into "".
    while (!safe.isEmpty() && (safe.back() == u'.' || safe.back() == u' ')) safe.chop(1);
    if (safe.isEmpty()) return QString(kReplacement);
    if (isDeviceName(safe)) safe.prepend(kReplacement);
    return safe;
}

}  // namespace platform
