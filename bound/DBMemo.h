#pragma once

#include <QPlainTextEdit>

#include "bound/FieldLink.h"

namespace bound {

// A multi-line text bound to a field of the current record. Leaving it does
// not commit; the record is written by its table's next commit. What the
// user types changes only that part of the stored text: its line ends stay
// as they were stored ("\r\n", "\r" or "\n"), and so do line and paragraph
// separators, non-breaking spaces and bytes that are not UTF-8.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit DBMemo(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field) { link_->bind(source, field); }
    FieldLink* link() const { return link_; }

  signals:
    void doubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    // The text as shown: its paragraphs joined by "\n", every other character as it is.
    QString documentText() const;

    FieldLink* link_;
    bool loading_ = false;
    QString stored_;  // the field's text as stored or last written
    QString shown_;   // that text as shown, line ends as "\n"
};

}  // namespace bound
