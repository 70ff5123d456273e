#include "bound/DBMemo.h"

#include <QTextDocument>

#include "bound/Guard.h"
#include "bound/LineEnds.h"

namespace bound {

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent), link_(new FieldLink(this, [this](const QString& text, bool) {
          stored_ = text;
          shown_ = shownText(text);
          if (documentText() == shown_) return;
          loading_ = true;
          setPlainText(shown_);
          loading_ = false;
      })) {
    connect(this, &QPlainTextEdit::textChanged, link_, [this] {
        if (loading_) return;
        const QString shown = documentText();
        stored_ = storedText(stored_, shown_, shown);
        shown_ = shown;
        guarded([this] { link_->write(stored_); });
    });
}

QString DBMemo::documentText() const {
    // Not toPlainText(), which turns line separators into line feeds and
    // non-breaking spaces into blanks, so that writing it back would change
    // them where the user typed nothing.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void DBMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

}  // namespace bound
