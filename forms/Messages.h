#pragma once

#include <QString>
#include <functional>

namespace forms {

// The program's own messages: a modal box owned by the application's window,
// captioned "信息", with an information icon and an OK button.
void showInfo(const QString& text);

// Replaces how messages are shown (tests record them instead); an empty
// function restores the message box. Returns the previous one.
using InfoFn = std::function<void(const QString& text)>;
InfoFn setInfoShower(InfoFn fn);

}  // namespace forms
