#include "forms/Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace forms {

void showInfo(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("信息"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace forms
