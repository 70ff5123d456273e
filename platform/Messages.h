#pragma once

#include <QString>
#include <functional>

namespace platform {

// The message boxes of the program, all modal and owned by the
// application's active window.

// The program's own messages: captioned "信息", with an information icon and
// an OK button.
void showInfo(const QString& text);

// The general error report: captioned with the application's title, with a
// stop icon and an OK button, showing reportText(message).
void reportError(const QString& message);

// The text of the general error report: a full stop is added unless the text
// is empty or already ends in one or in a character that sorts before it.
QString reportText(const QString& message);

// A question with OK and Cancel, captioned with the application's title;
// true for OK.
bool confirm(const QString& question);

// What a box would show; tests put recorders here instead of boxes.
enum class MessageKind { Info, Error, Question };
// Shows a box and, for a question, answers it (true for OK).
using MessageFn =
    std::function<bool(MessageKind kind, const QString& caption, const QString& text)>;
// Replaces how boxes are shown; an empty function restores the real boxes.
// Returns the previous one.
MessageFn setMessageShower(MessageFn fn);

}  // namespace platform
