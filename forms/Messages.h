#pragma once

#include <QString>

namespace forms {

// The program's own messages: a modal box owned by the application's window,
// captioned "信息", with an information icon and an OK button.
void showInfo(const QString& text);


}  // namespace forms
