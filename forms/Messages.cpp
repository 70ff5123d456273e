/*
 * Sends each message through one replaceable function, which starts out as the modal box.
 */
#include "forms/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace forms {

namespace {

InfoFn boxShower() {
    return [](const QString& text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("信息"), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    };
}

InfoFn& shower() {
    // Built on first use, so a replacement can be set before any message is shown.
    static InfoFn fn = boxShower();
    return fn;
}

}  // namespace

void showInfo(const QString& text) { shower()(text); }

InfoFn setInfoShower(InfoFn fn) {
    if (!fn) fn = boxShower();
    return std::exchange(shower(), std::move(fn));
}

}  // namespace forms
