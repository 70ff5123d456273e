#pragma once

#include <QDialog>

class QLabel;
class TForm_sites;

namespace forms {
class LinkLabel;
}

// The about box: the product title, the maker's homepage and e-mail address
// as links, a contact line and the application's icon. A click anywhere
// but on a link closes it.
class TForm_gy : public QDialog {
    Q_OBJECT
  public:
    explicit TForm_gy(TForm_sites& sites);
    ~TForm_gy() override;

    // Shows a fresh about box over the main window, modally, and frees it
    // when it closes.
    static void showModalFor(TForm_sites& sites);

    QLabel* Label_bwl;
    forms::LinkLabel* Label_zhy;
    forms::LinkLabel* Label_email;
    QLabel* Label_tel;
    QLabel* Image;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Label_zhyClick();
    void Label_emailClick();
    bool closesOnClick(const QPoint& at) const;

    QString homepage_;
    QString email_;
    bool pressed_ = false;
};
