/*
 * Runs the modal dialog that changes the account's password. A click on 确定 first checks the old
 * password, then compares the two new entries, and only then writes the new digest through the
 * main window's account record. A failed check returns early and leaves the dialog open for
 * another try.
 */
#include "forms/Unit_xgmm.h"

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

void TForm_xgmm::showModalFor(TForm_sites& sites) {
    TForm_xgmm dialog(sites);
    dialog.exec();
}

// The flags keep the title bar but ask for no close button, so the dialog is ended by its buttons
// or the keyboard.
TForm_xgmm::TForm_xgmm(TForm_sites& sites)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), sites_(sites) {
    setObjectName(QStringLiteral("TForm_xgmm"));
    setWindowTitle(QStringLiteral("修改密码"));
    setFont(forms::formFont());
    setFixedSize(244, 114);
    forms::starPasswordEdits(this);
    createControls();
    connect(Button_dl, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_xgmm::Button_dlClick));
    connect(Button_qx, &QPushButton::clicked, this, &QDialog::reject);
    forms::centreOnDesktop(this);
}

TForm_xgmm::~TForm_xgmm() = default;

void TForm_xgmm::createControls() {
    using namespace forms;
    Label3 = dialogLabel(this, "Label3", QStringLiteral("旧密码:"), {11, 13, 42, 12});
    Label2 = dialogLabel(this, "Label2", QStringLiteral("新密码:"), {11, 36, 42, 12});
    Label4 = dialogLabel(this, "Label4", QStringLiteral("确认新密码:"), {11, 58, 66, 12});
    Edit_jmm = dialogEdit(this, "Edit_jmm", {80, 9, 153, 20});
    Edit_xmm = dialogEdit(this, "Edit_xmm", {80, 32, 153, 20});
    Edit_qrxmm = dialogEdit(this, "Edit_qrxmm", {80, 55, 153, 20});
    for (QLineEdit* e : {Edit_jmm, Edit_xmm, Edit_qrxmm}) e->setEchoMode(QLineEdit::Password);
    Button_dl = dialogButton(this, "Button_dl", QStringLiteral("确定"), {80, 81, 60, 25});
    // As the default button it also takes Enter pressed in an edit.
    Button_dl->setDefault(true);
    Button_qx = dialogButton(this, "Button_qx", QStringLiteral("取消"), {146, 81, 60, 25});
    setTabOrder(Edit_jmm, Edit_xmm);
    setTabOrder(Edit_xmm, Edit_qrxmm);
    setTabOrder(Edit_qrxmm, Button_dl);
    setTabOrder(Button_dl, Button_qx);
    Edit_jmm->setFocus();
}

void TForm_xgmm::Button_dlClick() {
    if (!sites_.account().checkTyped(Edit_jmm)) return;
    // The comparison is exact, so "abc" and "Abc" differ. The old password stays typed in and is
    // checked again at the next click.
    if (Edit_xmm->text() != Edit_qrxmm->text()) {
        platform::showInfo(QStringLiteral("您两次输入的新密码不匹配,请重新输入!"));
        Edit_xmm->clear();
        Edit_qrxmm->clear();
        Edit_xmm->setFocus();
        return;
    }
    forms::Account a = sites_.account();
    // The digest is stored, not the typed text. If the write throws, neither the success message
    // nor accept() is reached.
    a.write(store::names::kPassword, a.digest(Edit_xmm->text()));
    platform::showInfo(QStringLiteral("修改密码成功!"));
    accept();
}
