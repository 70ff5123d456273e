#pragma once

#include <QString>
#include <functional>

namespace app {

// The text of the general error report: a full stop is added unless the text
// is empty or already ends in one or in a character that sorts before it.
QString reportText(const QString& message);

// Shows the general error report: a modal box owned by the application's
// window, captioned with the application title, with a stop icon.
void reportError(const QString& message);

// Replaces how reports are shown (tests); an empty function restores the box.
using ReportFn = std::function<void(const QString& caption, const QString& text)>;
ReportFn setReportShower(ReportFn fn);

}  // namespace app
