#pragma once

#include <QComboBox>

#include "bound/FieldLink.h"

namespace bound {

// A drop-down list of fixed texts bound to a field; a value not in the list
// shows no entry.
class DBComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DBComboBox(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field) { link_->bind(source, field); }
    FieldLink* link() const { return link_; }

  private:
    FieldLink* link_;
};

}  // namespace bound
