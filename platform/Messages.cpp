/*
 * Sends each message through one replaceable function, held in shower(), which starts out as the
 * real modal box. The public calls only choose kind, caption and text, so a swap by
 * setMessageShower acts on all later messages.
 */
#include "platform/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace platform {

namespace {

bool showBox(MessageKind kind, const QString& caption, const QString& text) {
    const QMessageBox::Icon icon = kind == MessageKind::Info    ? QMessageBox::Information
                                   : kind == MessageKind::Error ? QMessageBox::Critical
                                                                : QMessageBox::Question;
    const auto buttons = kind == MessageKind::Question
                             ? QMessageBox::Ok | QMessageBox::Cancel
                             : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    // With Cancel as the default, a stray Enter does not confirm a question.
    box.setDefaultButton(kind == MessageKind::Question ? QMessageBox::Cancel : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

// Returned by reference, so that setMessageShower can replace the stored function in place.
MessageFn& shower() {
    static MessageFn fn = showBox;
    return fn;
}

}  // namespace

void showInfo(const QString& text) { shower()(MessageKind::Info, QStringLiteral("信息"), text); }

QString reportText(const QString& message) {
    // '!' sorts before '.', so "Failed!" stays as it is, while "Failed" becomes "Failed.".
    if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
    return message + QLatin1Char('.');
}

void reportError(const QString& message) {
    shower()(MessageKind::Error, QApplication::applicationName(), reportText(message));
}

bool confirm(const QString& question) {
    return shower()(MessageKind::Question, QApplication::applicationName(), question);
}

MessageFn setMessageShower(MessageFn fn) {
    // Calling an empty std::function throws, so the stored one is never left empty.
    if (!fn) fn = showBox;
    return std::exchange(shower(), std::move(fn));
}

}  // namespace platform
