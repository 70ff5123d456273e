#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TForm_sites;

// Changes the account's password once the current one is given; the new
// password is stored only as its digest.
class TForm_xgmm : public QDialog {
    Q_OBJECT
  public:
    // A fresh dialog shown modally over the main window; freed when it closes.
    static void showModalFor(TForm_sites& sites);

    explicit TForm_xgmm(TForm_sites& sites);
    ~TForm_xgmm() override;

    // "确定". A rejected commit leaves the account as stored, throws on, and
    // keeps the dialog open.
    void Button_dlClick();

    QLabel* Label3;
    QLabel* Label2;
    QLabel* Label4;
    QLineEdit* Edit_jmm;
    QLineEdit* Edit_xmm;
    QLineEdit* Edit_qrxmm;
    QPushButton* Button_dl;
    QPushButton* Button_qx;

  private:
    void createControls();

    TForm_sites& sites_;
};
