#include "forms/Unit_dl.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <utility>

#include "bound/Guard.h"
#include "forms/Account.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Schema.h"

namespace {

TForm_dl::EndFn quitter() {
    return [] { QCoreApplication::quit(); };
}

TForm_dl::EndFn& programEnder() {
    static TForm_dl::EndFn fn = quitter();
    return fn;
}

}  // namespace

TForm_dl::EndFn TForm_dl::setProgramEnder(EndFn fn) {
    if (!fn) fn = quitter();
    return std::exchange(programEnder(), std::move(fn));
}

// A window of its own rather than one over the hidden main window: a window
// that belongs to a hidden one does not keep the program running, so closing
// the first message box would otherwise end it.
TForm_dl::TForm_dl(TForm_sites& sites)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), sites_(sites) {
    setObjectName(QStringLiteral("TForm_dl"));
    setWindowTitle(QStringLiteral("登录"));
    setFont(forms::formFont());
    setFixedSize(228, 93);
    forms::starPasswordEdits(this);
    createControls();
    connect(Button_dl, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_dl::Button_dlClick));
    connect(Button_qx, &QPushButton::clicked, this, &TForm_dl::reject);
    forms::centreOnDesktop(this);
}

TForm_dl::~TForm_dl() = default;

void TForm_dl::createControls() {
    using namespace forms;
    Label1 = dialogLabel(this, "Label1", QStringLiteral("用户名:"), {19, 11, 42, 12});
    Label3 = dialogLabel(this, "Label3", QStringLiteral("密码:"), {19, 34, 30, 12});
    Edit_yhm = dialogEdit(this, "Edit_yhm", {63, 9, 146, 20});
    Edit_yhm->setReadOnly(true);
    Edit_mm = dialogEdit(this, "Edit_mm", {63, 32, 146, 20});
    Edit_mm->setMaxLength(20);
    Edit_mm->setEchoMode(QLineEdit::Password);
    Button_dl = dialogButton(this, "Button_dl", QStringLiteral("登录"), {63, 58, 60, 25});
    Button_dl->setFont(songti(12));
    Button_dl->setDefault(true);
    Button_qx = dialogButton(this, "Button_qx", QStringLiteral("取消"), {128, 58, 60, 25});
    Button_qx->setFont(songti(12));
    setTabOrder(Edit_mm, Button_dl);
    setTabOrder(Button_dl, Button_qx);
    setTabOrder(Button_qx, Edit_yhm);
    Edit_mm->setFocus();
}

TForm_dl* TForm_dl::start(TForm_sites& sites) {
    // Held until it is shown, so that an unreadable account leaves nothing behind.
    std::unique_ptr<TForm_dl> dialog(new TForm_dl(sites));
    if (dialog->FormCreate()) {
        sites.show();
        return nullptr;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog.release();
}

bool TForm_dl::FormCreate() {
    Edit_yhm->setText(QString::fromStdString(sites_.ADOTable_yhb.text(store::names::kUser)));
    // An account whose stored digest is that of the empty password has no password.
    return sites_.account().matches(Edit_mm->text());
}

void TForm_dl::Button_dlClick() {
    if (sites_.account().checkTyped(Edit_mm)) {
        sites_.show();
        accept();
        return;
    }
    ++cishu;
    if (cishu > 3) {
        platform::showInfo(QStringLiteral("如果重试仍无法进入系统,请联系作者!\r\n电话:") +
                           QString::fromStdString(sites_.installSettings().telephone) +
                           QStringLiteral(" 微信同步."));
        cishu = 0;
    }
}

void TForm_dl::reject() {
    // Gone from the screen first, so that ending the program finds no window to close.
    QDialog::reject();
    programEnder()();
}
