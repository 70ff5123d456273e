#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

// Types text into a widget as a user does: Latin letters, digits and signs
// as key presses, Chinese text as the input method hands it over.
inline void typeText(QWidget* widget, const QString& text) {
    QString latin;
    const auto flushLatin = [&] {
        if (!latin.isEmpty()) QTest::keyClicks(widget, latin);
        latin.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            latin += c;
            continue;
        }
        flushLatin();
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(widget, &commit);
    }
    flushLatin();
}

// Replaces the whole text of a line edit as a user does: Tab into it, Home
// and Shift+End select the old text, the new one is typed over it (Delete
// when the new text is empty).
inline void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        typeText(edit, text);
}
