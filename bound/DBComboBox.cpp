/*
 * Shows the field's text by exact match; writes back on activated, which Qt emits for the user's
 * choices, not for setCurrentIndex.
 */
#include "bound/DBComboBox.h"

#include "bound/Guard.h"

namespace bound {

DBComboBox::DBComboBox(QWidget* parent)
    : QComboBox(parent), link_(new FieldLink(this, [this](const QString& text, bool) {
          setCurrentIndex(findText(text, Qt::MatchExactly));
      })) {
    connect(this, &QComboBox::activated, link_,
            [this](int index) { guarded([&] { link_->write(itemText(index)); }); });
}

}  // namespace bound
