#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

using UrlOpenFn = std::function<void(const QUrl&)>;

// Hands the URL to the system's opener as a URL, never as a file path or a
// command line. Only web, ftp and mail links are opened; anything else, and
// any URL that is not valid, is ignored, as are the opener's own errors.
void openUrl(const QUrl& url);

// An address as a user typed it: parsed leniently (spaces and stray
// characters are percent-encoded), then opened as by openUrl.
void openAddress(const QString& text);

// Replaces the opener (tests put a double here) and returns the previous
// one; an empty function restores the system's opener.
UrlOpenFn setUrlOpener(UrlOpenFn fn);

}  // namespace platform
