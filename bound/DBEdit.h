#pragma once

#include <QLineEdit>

#include "bound/FieldLink.h"

namespace bound {

// A one-line edit bound to a field of the current record.
class DBEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit DBEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field) { link_->bind(source, field); }
    FieldLink* link() const { return link_; }

  private:
    FieldLink* link_;
};

}  // namespace bound
