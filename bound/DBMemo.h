#pragma once

#include <QPlainTextEdit>

#include "bound/FieldLink.h"

namespace bound {

// A multi-line text bound to a field of the current record. Leaving it does
// not commit; the record is written by its table's next commit.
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
    FieldLink* link_;
    bool loading_ = false;
};

}  // namespace bound
