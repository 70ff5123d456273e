#include "bound/DBMemo.h"

#include "bound/Guard.h"
#include "bound/LineEnds.h"

namespace bound {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent), link_(new FieldLink(this, [this](const QString& text, bool) {
          stored_ = text;
          shown_ = shownText(text);
          if (toPlainText() == shown_) return;
          loading_ = true;
          setPlainText(shown_);
          loading_ = false;
      })) {
    connect(this, &QPlainTextEdit::textChanged, link_, [this] {
        if (loading_) return;
        const QString shown = toPlainText();
        stored_ = storedText(stored_, shown_, shown);
        shown_ = shown;
        guarded([this] { link_->write(stored_); });
    });
}

void DBMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

}  // namespace bound
