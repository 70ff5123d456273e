#include "platform/UrlOpener.h"

#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>

#include <QApplication>
#include <QWidget>
#else
#include <QDesktopServices>
#endif

namespace platform {

namespace {

UrlOpenFn systemOpener() {
#ifdef Q_OS_WIN
    // The shell's default action for the address, owned by the active window,
    // in a normal window; its errors are not reported. The address goes over
    // fully encoded, so that no blank or quote in it can split it.
    return [](const QUrl& url) {
        const std::wstring text = url.toString(QUrl::FullyEncoded).toStdWString();
        QWidget* owner = QApplication::activeWindow();
        const HWND window = owner ? reinterpret_cast<HWND>(owner->winId()) : nullptr;
        ShellExecuteW(window, nullptr, text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
#else
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
#endif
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
