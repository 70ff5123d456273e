/*
 * Shows the entry of a list table whose key equals the bound field's value, and writes the key of
 * a chosen entry back to the field. reloadItems fills the entries and keys_ in step, so an index
 * serves for the entry, its key and its row in the list table. With followList_ set, the list
 * table's current record also moves with the entry shown or highlighted.
 */
#include "bound/DBLookupComboBox.h"

#include "bound/BoundLog.h"
#include "bound/Guard.h"

namespace bound {

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent),
      link_(
          new FieldLink(this, [this](const QString&, bool) { guarded([this] { showValue(); }); })) {
    setEditable(false);
    connect(this, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { choose(index); }); });
    connect(this, &QComboBox::highlighted, this, [this](int index) {
        if (followList_ && !reloading_) guarded([this, index] { moveList(index); });
    });
}

void DBLookupComboBox::setList(DataSource* listSource, const QString& keyField,
                               const QString& listField) {
    if (list_) disconnect(list_, nullptr, this, nullptr);
    list_ = listSource;
    keyField_ = keyField;
    listField_ = listField;
    if (list_) {
        connect(list_, &DataSource::opened, this, [this] {
            guarded([this] {
                reloadItems();
                // showValue moves the list only for a changed key; a reopened list may stand on
                // another record, so it is moved here even for the same key.
                if (followList_) moveList(indexOfKey(shownKey_));
            });
        });
        connect(list_, &DataSource::closed, this,
                guardedSlot(this, &DBLookupComboBox::reloadItems));
        connect(list_, &DataSource::rowsChanged, this,
                guardedSlot(this, &DBLookupComboBox::reloadItems));
    }
    reloadItems();
}

// Compares keys as text; null matches nothing, and the first of duplicate keys wins.
int DBLookupComboBox::indexOfKey(const store::Value& key) const {
    if (key.isNull()) return -1;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (!keys_[i].isNull() && keys_[i].asText() == key.asText()) return static_cast<int>(i);
    return -1;
}

void DBLookupComboBox::reloadItems() {
    reloading_ = true;
    clear();
    keys_.clear();
    store::Table* t = list_ ? list_->table() : nullptr;
    if (t && t->active()) {
        const std::string key = keyField_.toStdString();
        const std::string shown = listField_.toStdString();
        for (int i = 0; i < t->recordCount(); ++i) {
            keys_.push_back(t->storedValue(i, key));
            addItem(QString::fromStdString(t->storedValue(i, shown).asText()));
        }
    }
    reloading_ = false;
    showValue();
}

void DBLookupComboBox::showValue() {
    // Stays null without an active link or after a failed read, which selects index -1, no entry.
    store::Value key;
    if (link_->active()) {
        try {
            key = link_->table()->field(link_->field().toStdString());
        } catch (const std::exception& e) {
            // Shown as no entry; the handler that moved the table reports the error.
            qCWarning(boundLog).noquote() << "lookup shows no entry:" << objectName() << "field"
                                          << link_->field() << "-" << QString::fromUtf8(e.what());
        }
    }
    reloading_ = true;
    setCurrentIndex(indexOfKey(key));
    reloading_ = false;
    const bool changed = !(key == shownKey_);
    // Stored before the move, so a nested call with the same key moves nothing.
    shownKey_ = key;
    if (changed && followList_) moveList(indexOfKey(key));
}

void DBLookupComboBox::moveList(int index) {
    store::Table* t = list_ ? list_->table() : nullptr;
    if (!t || !t->active() || index < 0 || index >= t->recordCount()) return;
    // recNo counts from 1, so index 4 is record 5.
    if (t->recNo() != index + 1) t->moveTo(index);
}

void DBLookupComboBox::choose(int index) {
    if (index < 0 || index >= static_cast<int>(keys_.size())) return;
    // Moves the list even without followList_, and first, so that it stands on the chosen row when
    // the field is written.
    moveList(index);
    link_->writeValue(keys_[index]);
    setCurrentIndex(index);
    emit entryChosen();
}

}  // namespace bound
