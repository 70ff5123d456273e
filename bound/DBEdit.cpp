/*
 * Passes text both ways between the edit and its field.
 */
#include "bound/DBEdit.h"

#include "bound/Guard.h"

namespace bound {

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent), link_(new FieldLink(this, [this](const QString& text, bool) {
          // Setting an equal text would still move the caret and drop the undo steps.
          if (this->text() != text) setText(text);
      })) {
    connect(this, &QLineEdit::textEdited, link_,
            [this](const QString& t) { guarded([&] { link_->write(t); }); });
}

}  // namespace bound
