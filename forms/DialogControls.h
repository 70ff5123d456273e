#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

// The building blocks of the small dialogs.
namespace forms {

// Makes the edits that hide what is typed show "*" for each character, in a
// window whose edits are yet to be made: an edit reads the character when it
// is made and, under a window with a style sheet of its own, misses a later change.
void starPasswordEdits(QWidget* window);

// Gives every control of a dialog the dialog's font. Under the main
// window's style sheet a control does not take its font from the dialog.
void giveControlsTheFont(QWidget* dialog);

// Places a window of fixed size in the middle of the desktop.
void centreOnDesktop(QWidget* window);

// Controls of the small dialogs, placed at their design bounds; labels and
// edits in 宋体 12, buttons in the dialog's font.
QLabel* dialogLabel(QWidget* parent, const char* name, const QString& text, const QRect& bounds);
QLineEdit* dialogEdit(QWidget* parent, const char* name, const QRect& bounds);
QPushButton* dialogButton(QWidget* parent, const char* name, const QString& text,
                          const QRect& bounds);
// A button of a dialog whose layout places it; Enter presses only the default one.
QPushButton* laidOutButton(QWidget* parent, const char* name, const QString& text);

}  // namespace forms
