#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "bound/DataSource.h"

namespace bound {

// The link of one control to one field of a data source's current record:
// it tells the control what to show, and writes what the user typed into the
// record, putting it in edit state first.
class FieldLink : public QObject {
    Q_OBJECT
  public:
    using Show = std::function<void(const QString& text, bool active)>;

    FieldLink(QObject* owner, Show show);

    void bind(DataSource* source, const QString& field);
    DataSource* dataSource() const { return source_; }
    const QString& field() const { return field_; }
    store::Table* table() const;
    bool active() const;

    // The field's text in the current record; empty when unbound or closed.
    // Bytes that are not UTF-8 are kept as textOfBytes() gives them.
    QString text() const;
    // The user changed the control: edit the record and write the text, as
    // bytesOfText() gives it.
    void write(const QString& text);
    void writeValue(const store::Value& value);
    // Shows the record's value again.
    void refresh();

  private:
    QPointer<DataSource> source_;
    QString field_;
    Show show_;
    QMetaObject::Connection connection_;
    bool writing_ = false;
};

}  // namespace bound
