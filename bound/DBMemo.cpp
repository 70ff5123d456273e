#include "bound/DBMemo.h"

#include "bound/Guard.h"

namespace bound {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent), link_(new FieldLink(this, [this](const QString& text, bool) {
          if (toPlainText() == text) return;
          loading_ = true;
          setPlainText(text);
          loading_ = false;
      })) {
    connect(this, &QPlainTextEdit::textChanged, link_, [this] {
        if (!loading_) guarded([this] { link_->write(toPlainText()); });
    });
}

void DBMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

}  // namespace bound
