#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

// The bookmark file export dialog: all sites or the sites in view, and the
// file to write. It only asks; the caller exports.
class TForm_dc : public QDialog {
    Q_OBJECT
  public:
    // allCount, viewCount: how many sites there are in all and in view.
    TForm_dc(QWidget* parent, int allCount, int viewCount, const QString& suggestedPath);
    ~TForm_dc() override;

    // What the user chose, once the dialog is accepted.
    bool sitesInViewOnly() const;
    QString path() const;

    QRadioButton* RadioButton_qb;
    QRadioButton* RadioButton_dq;
    QLineEdit* Edit_wj;
    QPushButton* Button_wj;
    QPushButton* Button_dc;
    QPushButton* Button_qx;

  private:
    void Button_wjClick();
    // Takes the file when it may be written; an existing file only after the user agrees.
    void Button_dcClick();
};
