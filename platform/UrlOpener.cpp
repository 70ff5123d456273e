#include "platform/UrlOpener.h"

#include <QDesktopServices>
#include <utility>

namespace platform {

namespace {

UrlOpenFn systemOpener() {
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

UrlOpenFn& currentOpener() {
    static UrlOpenFn opener = systemOpener();
    return opener;
}

// A scheme outside this list (file:, javascript:, a custom handler) could
// run a program, so it is never handed on. Web and ftp links need a host:
// "http:\x.exe" parses with an empty host and would name a local path.
bool mayOpen(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https" || scheme == u"ftp") return !url.host().isEmpty();
    return scheme == u"mailto";
}

}  // namespace

void openUrl(const QUrl& url) {
    if (mayOpen(url)) currentOpener()(url);
}

void openAddress(const QString& text) { openUrl(QUrl(text, QUrl::TolerantMode)); }

UrlOpenFn setUrlOpener(UrlOpenFn fn) {
    if (!fn) fn = systemOpener();
    return std::exchange(currentOpener(), std::move(fn));
}

}  // namespace platform
