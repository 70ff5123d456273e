#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class TForm_sites;

// What the sign-in dialog shares with the dialogs that change the account.
namespace forms {

// The digest of a typed password, made with the installation's key and
// alphabet from the text's bytes in the ANSI code page.
std::string passwordDigest(const TForm_sites& sites, const QString& password);

// Whether the typed password digests to the account's stored 密码, compared
// as exact text. Throws when the account cannot be read.
bool passwordMatches(const TForm_sites& sites, const QString& password);

// Makes the edits that hide what is typed show "*" for each character, in a
// window whose edits are yet to be made: an edit reads the character when it
// is made and, under a window with a style sheet of its own, misses a later change.
void starPasswordEdits(QWidget* window);

// Sets one field of the account record and commits it. A rejected commit
// drops the edit, so that the record keeps what is stored, and throws on.
void writeAccountField(TForm_sites& sites, const std::string& field, const std::string& value);

// Places a window of fixed size in the middle of the desktop.
void centreOnDesktop(QWidget* window);

// Controls of the small dialogs, placed at their design bounds; labels and
// edits in 宋体 12, buttons in the dialog's font.
QLabel* dialogLabel(QWidget* parent, const char* name, const QString& text, const QRect& bounds);
QLineEdit* dialogEdit(QWidget* parent, const char* name, const QRect& bounds);
QPushButton* dialogButton(QWidget* parent, const char* name, const QString& text,
                          const QRect& bounds);

}  // namespace forms

// The sign-in dialog: guards the main window, which stays hidden until the
// account's password is given. Only the password is checked; the user name
// is shown for information.
class TForm_dl : public QDialog {
    Q_OBJECT
public:
    // Creates the sign-in step after the main window has run its opening
    // sequence. When the account has no password the main window is shown at
    // once and null is returned; otherwise the dialog shows itself, frees
    // itself when it closes, and is returned. It is a window of its own, not
    // a child of the main window: whoever ends the program before it closes
    // frees it first. Throws, showing nothing, when the account cannot be read.
    static TForm_dl* start(TForm_sites& sites);

    // How the dialog ends the program when it is cancelled or closed without
    // signing in (tests record it instead); an empty function restores
    // quitting the application. Returns the previous one.
    using EndFn = std::function<void()>;
    static EndFn setProgramEnder(EndFn fn);

    ~TForm_dl() override;

    QLabel* Label1;
    QLabel* Label3;
    QLineEdit* Edit_yhm;
    QLineEdit* Edit_mm;
    QPushButton* Button_dl;
    QPushButton* Button_qx;

    // Esc, "取消" and any other close that does not sign in end the program:
    // the main window is still hidden, so nothing would be left to use.
    void reject() override;

private:
    explicit TForm_dl(TForm_sites& sites);
    void createControls();
    bool FormCreate();
    void Button_dlClick();

    TForm_sites& sites_;
    // Failed attempts since the dialog was created or the contact hint was last shown.
    int cishu = 0;
};
