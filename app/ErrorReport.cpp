/*
 * Turns a message into a punctuated report and passes it to one replaceable function, which by
 * default blocks in a modal box until it is closed. reportError() and setReportShower() share that
 * function through shower().
 */
#include "app/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace app {

namespace {

ReportFn boxShower() {
    return [](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    };
}

ReportFn& shower() {
    static ReportFn fn = boxShower();
    return fn;
}

}  // namespace

QString reportText(const QString& message) {
    if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
    return message + QLatin1Char('.');
}

void reportError(const QString& message) {
    shower()(QApplication::applicationDisplayName(), reportText(message));
}

ReportFn setReportShower(ReportFn fn) {
    // Keeps the stored function callable, since calling an empty std::function throws. The
    // previous one is returned, so a caller can put it back later.
    if (!fn) fn = boxShower();
    return std::exchange(shower(), std::move(fn));
}

}  // namespace app
