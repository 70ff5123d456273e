#include "bound/FieldLink.h"

#include "bound/BoundLog.h"
#include "bound/FieldText.h"

namespace bound {

FieldLink::FieldLink(QObject* owner, Show show) : QObject(owner), show_(std::move(show)) {}

void FieldLink::bind(DataSource* source, const QString& field) {
    QObject::disconnect(connection_);
    source_ = source;
    field_ = field;
    if (source_)
        connection_ =
            connect(source_, &DataSource::currentRecordChanged, this, &FieldLink::refresh);
    refresh();
}

store::Table* FieldLink::table() const { return source_ ? source_->table() : nullptr; }

bool FieldLink::active() const {
    const store::Table* t = table();
    return t && t->active() && !field_.isEmpty();
}

QString FieldLink::text() const {
    if (!active()) return {};
    return textOfBytes(table()->text(field_.toStdString()));
}

void FieldLink::write(const QString& text) { writeValue(store::Value(bytesOfText(text))); }

void FieldLink::writeValue(const store::Value& value) {
    if (!active()) return;
    store::Table* t = table();
    // The control already shows what is written; showing the record while it
    // changes would move the caret.
    writing_ = true;
    try {
        t->edit();
        t->setField(field_.toStdString(), value);
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
}

void FieldLink::refresh() {
    if (writing_) return;
    try {
        show_(text(), active());
    } catch (const std::exception& e) {
        // A field the table lacks shows nothing; reading it elsewhere reports the error.
        qCWarning(boundLog).noquote()
            << "control left empty: field" << field_ << "-" << QString::fromUtf8(e.what());
        show_({}, false);
    }
}

}  // namespace bound
