#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TForm_sites;

// Changes the account's user name once the current password is given.
class TForm_xgyhm : public QDialog {
    Q_OBJECT
  public:
    // A fresh dialog shown modally over the main window; freed when it closes.
    static void showModalFor(TForm_sites& sites);

    explicit TForm_xgyhm(TForm_sites& sites);
    ~TForm_xgyhm() override;

    // "确定". A rejected commit leaves the account as stored, throws on, and
    // keeps the dialog open.
    void Button_dlClick();

    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label3;
    QLineEdit* Edit_jyhm;
    QLineEdit* Edit_xyhm;
    QLineEdit* Edit_jmm;
    QPushButton* Button_dl;
    QPushButton* Button_qx;

  private:
    void createControls();

    TForm_sites& sites_;
};
