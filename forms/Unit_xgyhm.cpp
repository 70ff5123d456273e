/*
 * Shows a small modal form that renames the account. The constructor calls createControls before
 * it fills the old name and connects the buttons, since both steps use the control pointers set
 * there. Confirming checks the typed password, writes the new name, tells the user and accepts;
 * cancelling rejects and writes nothing.
 */
#include "forms/Unit_xgyhm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "bound/Guard.h"
#include "forms/Account.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Schema.h"

void TForm_xgyhm::showModalFor(TForm_sites& sites) {
    TForm_xgyhm dialog(sites);
    dialog.exec();
}

TForm_xgyhm::TForm_xgyhm(TForm_sites& sites)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), sites_(sites) {
    setObjectName(QStringLiteral("TForm_xgyhm"));
    setWindowTitle(QStringLiteral("修改用户名"));
    setFont(forms::formFont());
    setFixedSize(234, 114);
    forms::starPasswordEdits(this);
    createControls();
    Edit_jyhm->setText(QString::fromStdString(sites_.ADOTable_yhb.text(store::names::kUser)));
    connect(Button_dl, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_xgyhm::Button_dlClick));
    connect(Button_qx, &QPushButton::clicked, this, &QDialog::reject);
    forms::centreOnDesktop(this);
}

TForm_xgyhm::~TForm_xgyhm() = default;

void TForm_xgyhm::createControls() {
    using namespace forms;
    Label1 = dialogLabel(this, "Label1", QStringLiteral("旧用户名:"), {11, 12, 54, 12});
    Label5 = dialogLabel(this, "Label5", QStringLiteral("新用户名:"), {11, 35, 54, 12});
    Label3 = dialogLabel(this, "Label3", QStringLiteral("您的密码:"), {11, 59, 54, 12});
    Edit_jyhm = dialogEdit(this, "Edit_jyhm", {68, 9, 153, 20});
    // Read-only and focused by click alone: Tab passes it by, yet its text can still be selected
    // and copied.
    Edit_jyhm->setReadOnly(true);
    Edit_jyhm->setFocusPolicy(Qt::ClickFocus);
    Edit_xyhm = dialogEdit(this, "Edit_xyhm", {68, 32, 153, 20});
    Edit_jmm = dialogEdit(this, "Edit_jmm", {68, 55, 153, 20});
    Edit_jmm->setEchoMode(QLineEdit::Password);
    Button_dl = dialogButton(this, "Button_dl", QStringLiteral("确定"), {68, 81, 60, 25});
    Button_dl->setDefault(true);
    Button_qx = dialogButton(this, "Button_qx", QStringLiteral("取消"), {134, 81, 60, 25});
    setTabOrder(Edit_xyhm, Edit_jmm);
    setTabOrder(Edit_jmm, Button_dl);
    setTabOrder(Button_dl, Button_qx);
    // Typing starts in the new name, as the old one above it cannot be edited.
    Edit_xyhm->setFocus();
}

void TForm_xgyhm::Button_dlClick() {
    // A failed password check returns before anything is written and leaves the dialog open for
    // another try.
    if (!sites_.account().checkTyped(Edit_jmm)) return;
    // Written before the message and accept(), so an exception here skips both and no success is
    // reported.
    sites_.account().write(store::names::kUser, Edit_xyhm->text().toStdString());
    platform::showInfo(QStringLiteral("修改用户名成功!"));
    accept();
}
