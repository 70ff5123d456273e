#include "forms/DialogControls.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "forms/Fonts.h"

namespace forms {

void starPasswordEdits(QWidget* window) {
    // 42 is the code of '*'. The call replaces any style sheet set on the window itself before.
    window->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

void giveControlsTheFont(QWidget* dialog) {
    for (QWidget* control : dialog->findChildren<QWidget*>()) control->setFont(dialog->font());
}

void centreOnDesktop(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desk = screen->availableGeometry();
    // Uses the window's present size, so size it first: 400 x 300 on a 1920 x 1040 area at (0, 0)
    // lands at (760, 370).
    window->move(desk.x() + (desk.width() - window->width()) / 2,
                 desk.y() + (desk.height() - window->height()) / 2);
}

QLabel* dialogLabel(QWidget* parent, const char* name, const QString& text, const QRect& bounds) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(songti(12));
    l->setGeometry(bounds);
    return l;
}

QLineEdit* dialogEdit(QWidget* parent, const char* name, const QRect& bounds) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFont(songti(12));
    e->setGeometry(bounds);
    return e;
}

QPushButton* dialogButton(QWidget* parent, const char* name, const QString& text,
                          const QRect& bounds) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(bounds);
    return b;
}

QPushButton* laidOutButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a QDialog a push button is auto-default, so Enter could press it when it has the focus.
    b->setAutoDefault(false);
    return b;
}

}  // namespace forms
