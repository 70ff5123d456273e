#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TForm_sites;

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
