#pragma once

#include <QLabel>

namespace forms {

// A label that acts as a link: blue and underlined while the mouse is over
// it, black again when it leaves; a click is reported.
class LinkLabel : public QLabel {
    Q_OBJECT
  public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void setHot(bool hot);
};

}  // namespace forms
