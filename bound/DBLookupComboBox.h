#pragma once

#include <QComboBox>
#include <QPointer>
#include <vector>

#include "bound/FieldLink.h"

namespace bound {

// A drop-down list of the records of a list table, showing one field of
// each, bound to a field of another table's current record that holds the
// chosen record's key.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void bind(DataSource* source, const QString& field) { link_->bind(source, field); }
    void setList(DataSource* listSource, const QString& keyField, const QString& listField);
    // Keep the list table's current record on the entry shown (when the list
    // is reopened or the bound value changes) and on the highlighted entry.
    void setFollowList(bool on) { followList_ = on; }
    FieldLink* link() const { return link_; }

  signals:
    // An entry was taken from the list: with the mouse, Enter, Up/Down while
    // the list is closed, typing its first letters, or the shown one again.
    void entryChosen();

  private:
    void reloadItems();
    void showValue();
    void choose(int index);
    void moveList(int index);
    int indexOfKey(const store::Value& key) const;

    FieldLink* link_;
    QPointer<DataSource> list_;
    QString keyField_, listField_;
    std::vector<store::Value> keys_;
    store::Value shownKey_;
    bool followList_ = false;
    bool reloading_ = false;
};

}  // namespace bound
