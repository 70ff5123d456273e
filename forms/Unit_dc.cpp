/*
 * Collects the scope and the target file of an export in its controls. sitesInViewOnly() and
 * path() read those controls when called, so the caller must ask them while the dialog still
 * exists. Browsing does no more than fill the path field; the checks run in Button_dcClick(), so
 * typed and browsed paths pass the same ones before accept().
 */
#include "forms/Unit_dc.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "bound/Guard.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "platform/Messages.h"

// The counts appear only in the labels; a count of 0 does not disable its choice.
TForm_dc::TForm_dc(QWidget* parent, int allCount, int viewCount, const QString& suggestedPath)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TForm_dc"));
    setWindowTitle(QStringLiteral("导出书签文件"));
    setFont(forms::songti(12));

    auto* whichBox = new QGroupBox(QStringLiteral("导出哪些网站"), this);
    RadioButton_qb = new QRadioButton(QStringLiteral("全部网站 (%1 个)").arg(allCount), whichBox);
    RadioButton_qb->setObjectName(QStringLiteral("RadioButton_qb"));
    RadioButton_dq =
        new QRadioButton(QStringLiteral("当前显示的网站 (%1 个)").arg(viewCount), whichBox);
    RadioButton_dq->setObjectName(QStringLiteral("RadioButton_dq"));
    RadioButton_qb->setChecked(true);
    auto* which = new QVBoxLayout(whichBox);
    which->addWidget(RadioButton_qb);
    which->addWidget(RadioButton_dq);

    auto* fileLabel = new QLabel(QStringLiteral("文件:"), this);
    Edit_wj = new QLineEdit(QDir::toNativeSeparators(suggestedPath), this);
    Edit_wj->setObjectName(QStringLiteral("Edit_wj"));
    fileLabel->setBuddy(Edit_wj);
    Button_wj = forms::laidOutButton(this, "Button_wj", QStringLiteral("浏览..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(Edit_wj, 1);
    fileRow->addWidget(Button_wj);

    auto* note =
        new QLabel(QStringLiteral("每个分组成为一个文件夹; 各种浏览器都能导入这个文件。"), this);
    note->setWordWrap(true);

    Button_dc = forms::laidOutButton(this, "Button_dc", QStringLiteral("导出"));
    Button_dc->setDefault(true);
    Button_qx = forms::laidOutButton(this, "Button_qx", QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_dc);
    buttons->addWidget(Button_qx);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(whichBox);
    layout->addLayout(fileRow);
    layout->addWidget(note);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    connect(Button_wj, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_dc::Button_wjClick));
    connect(Button_dc, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_dc::Button_dcClick));
    connect(Button_qx, &QPushButton::clicked, this, &QDialog::reject);
}

TForm_dc::~TForm_dc() = default;

// The two buttons share a parent, which makes Qt keep them exclusive, so testing one is enough.
bool TForm_dc::sitesInViewOnly() const { return RadioButton_dq->isChecked(); }

// Undoes the native separators put into the field: on Windows " C:\out\a.html " gives
// "C:/out/a.html". A field with nothing but spaces gives an empty path, which Button_dcClick()
// refuses.
QString TForm_dc::path() const { return QDir::fromNativeSeparators(Edit_wj->text().trimmed()); }

void TForm_dc::Button_wjClick() {
    // Whether an existing file is replaced is asked once, on 导出.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出书签文件"), path(),
                                                      QStringLiteral("书签文件 (*.html *.htm)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    // Cancelling gives an empty string, and what was typed is kept.
    if (!file.isEmpty()) Edit_wj->setText(QDir::toNativeSeparators(file));
}

void TForm_dc::Button_dcClick() {
    const QString file = path();
    if (file.isEmpty()) {
        platform::showInfo(QStringLiteral("请填写要导出到的文件。"));
        Edit_wj->setFocus();
        return;
    }
    const QFileInfo info(file);
    // Tested before exists(), which is true for a folder too and would lead to the question about
    // replacing it.
    if (info.isDir()) {
        platform::showInfo(QStringLiteral("%1 是一个文件夹, 请填写文件名。").arg(file));
        Edit_wj->setFocus();
        return;
    }
    // A path where nothing exists skips the question; a refusal returns without accept(), so the
    // dialog stays open with the path still in the field.
    if (info.exists() &&
        !platform::confirm(QStringLiteral("文件 %1 已经存在, 要替换它吗?").arg(file)))
        return;
    accept();
}
