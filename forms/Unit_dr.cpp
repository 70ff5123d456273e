/*
 * Lets the user pick one of three sources and a target group, and keeps the result for the caller.
 * The constructor fills the two combo boxes in the order of groups_ and profiles_, and later code
 * turns an index back into an entry, so neither a vector nor its box may be reordered on its own.
 * The radio buttons decide which inputs are enabled and which branch Button_drClick() takes. That
 * method sets source_ before it accepts, while options() reads the controls when called; source()
 * therefore has meaning only after acceptance.
 */
#include "forms/Unit_dr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "bound/Guard.h"
#include "exchange/ExchangeError.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "platform/Messages.h"

namespace {

// The entry of the group list that stands for a new group named 导入.
const QString kNewGroupEntry = QStringLiteral("新建分组“导入”");

// The fields show native separators; this turns them back to / and drops outer spaces, so a field
// of blanks counts as empty.
QString trimmedPath(const QLineEdit* edit) {
    return QDir::fromNativeSeparators(edit->text().trimmed());
}

// Where browsing starts: at what is typed, or in the home folder.
QString startOfBrowsing(const QLineEdit* edit) {
    const QString typed = trimmedPath(edit);
    return typed.isEmpty() ? QDir::homePath() : typed;
}

}  // namespace

// Both vectors are moved into members, so the body must use groups_ and profiles_; the parameters
// are moved from by then.
TForm_dr::TForm_dr(QWidget* parent, std::vector<exchange::GroupList::Group> groups,
                   std::optional<long long> shownGroup,
                   std::vector<exchange::BrowserProfile> profiles)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      groups_(std::move(groups)),
      profiles_(std::move(profiles)) {
    setObjectName(QStringLiteral("TForm_dr"));
    setWindowTitle(QStringLiteral("导入"));
    setFont(forms::songti(12));

    auto* sourceBox = new QGroupBox(QStringLiteral("从哪里导入"), this);
    RadioButton_wj = new QRadioButton(QStringLiteral("书签文件"), sourceBox);
    RadioButton_wj->setObjectName(QStringLiteral("RadioButton_wj"));
    Edit_wj = new QLineEdit(sourceBox);
    Edit_wj->setObjectName(QStringLiteral("Edit_wj"));
    Edit_wj->setPlaceholderText(QStringLiteral("浏览器导出的书签文件 (.html)"));
    Button_wj = forms::laidOutButton(sourceBox, "Button_wj", QStringLiteral("浏览..."));
    RadioButton_scj = new QRadioButton(QStringLiteral("收藏夹文件夹"), sourceBox);
    RadioButton_scj->setObjectName(QStringLiteral("RadioButton_scj"));
    Edit_scj = new QLineEdit(sourceBox);
    Edit_scj->setObjectName(QStringLiteral("Edit_scj"));
    Edit_scj->setPlaceholderText(QStringLiteral("存放 .url 快捷方式的文件夹"));
    Button_scj = forms::laidOutButton(sourceBox, "Button_scj", QStringLiteral("浏览..."));
    RadioButton_llq = new QRadioButton(QStringLiteral("浏览器"), sourceBox);
    RadioButton_llq->setObjectName(QStringLiteral("RadioButton_llq"));
    ComboBox_llq = new QComboBox(sourceBox);
    ComboBox_llq->setObjectName(QStringLiteral("ComboBox_llq"));
    for (const exchange::BrowserProfile& p : profiles_)
        ComboBox_llq->addItem(QString::fromStdString(p.name));
    // The placeholder takes index 0 without a profile behind it. The disabled radio button keeps
    // it from being chosen, and Button_drClick() checks the index against profiles_ as well.
    if (profiles_.empty()) {
        ComboBox_llq->addItem(QStringLiteral("(本机没有找到浏览器的书签)"));
        RadioButton_llq->setEnabled(false);
    }

    auto* sourceGrid = new QGridLayout(sourceBox);
    sourceGrid->addWidget(RadioButton_wj, 0, 0);
    sourceGrid->addWidget(Edit_wj, 0, 1);
    sourceGrid->addWidget(Button_wj, 0, 2);
    sourceGrid->addWidget(RadioButton_scj, 1, 0);
    sourceGrid->addWidget(Edit_scj, 1, 1);
    sourceGrid->addWidget(Button_scj, 1, 2);
    sourceGrid->addWidget(RadioButton_llq, 2, 0);
    // Spans two columns, as this row has no browse button.
    sourceGrid->addWidget(ComboBox_llq, 2, 1, 1, 2);
    sourceGrid->setColumnStretch(1, 1);

    auto* groupLabel = new QLabel(QStringLiteral("不在文件夹里的网站放入分组:"), this);
    ComboBox_fz = new QComboBox(this);
    ComboBox_fz->setObjectName(QStringLiteral("ComboBox_fz"));
    ComboBox_fz->addItem(kNewGroupEntry);
    // Index 0 is the entry for a new group, so the groups start at 1. With group ids 5 and 8 and
    // shownGroup 8, the match at i = 1 gives index 2. No shownGroup, or an id not in the list,
    // leaves 0.
    int shownIndex = 0;
    for (size_t i = 0; i < groups_.size(); ++i) {
        ComboBox_fz->addItem(QString::fromStdString(groups_[i].name));
        // The test for 0 keeps the first match should an id occur twice.
        if (shownGroup && groups_[i].id == *shownGroup && shownIndex == 0)
            shownIndex = static_cast<int>(i) + 1;
    }
    ComboBox_fz->setCurrentIndex(shownIndex);
    groupLabel->setBuddy(ComboBox_fz);
    auto* note = new QLabel(
        QStringLiteral("文件夹里的网站放入与文件夹同名的分组, 没有这个分组时新建。"), this);
    note->setWordWrap(true);
    CheckBox_cf = new QCheckBox(QStringLiteral("分组里已有相同网址的网站也导入"), this);
    CheckBox_cf->setObjectName(QStringLiteral("CheckBox_cf"));

    Button_dr = forms::laidOutButton(this, "Button_dr", QStringLiteral("导入"));
    Button_dr->setDefault(true);
    Button_qx = forms::laidOutButton(this, "Button_qx", QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_dr);
    buttons->addWidget(Button_qx);

    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(groupLabel);
    groupRow->addWidget(ComboBox_fz, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceBox);
    layout->addLayout(groupRow);
    layout->addWidget(note);
    layout->addWidget(CheckBox_cf);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    RadioButton_wj->setChecked(true);
    // Called by hand since the signals are connected below, after the first button was checked.
    enableChoices();
    // Switching the source toggles two buttons, so the slot runs twice; it works out each state
    // afresh from the buttons and does not depend on which one called it.
    for (QRadioButton* r : {RadioButton_wj, RadioButton_scj, RadioButton_llq})
        connect(r, &QRadioButton::toggled, this, &TForm_dr::enableChoices);
    connect(Button_wj, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_dr::Button_wjClick));
    connect(Button_scj, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_dr::Button_scjClick));
    connect(Button_dr, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_dr::Button_drClick));
    connect(Button_qx, &QPushButton::clicked, this, &QDialog::reject);
}

TForm_dr::~TForm_dr() = default;

void TForm_dr::enableChoices() {
    Edit_wj->setEnabled(RadioButton_wj->isChecked());
    Button_wj->setEnabled(RadioButton_wj->isChecked());
    Edit_scj->setEnabled(RadioButton_scj->isChecked());
    Button_scj->setEnabled(RadioButton_scj->isChecked());
    ComboBox_llq->setEnabled(RadioButton_llq->isChecked());
}

void TForm_dr::Button_wjClick() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择书签文件"), startOfBrowsing(Edit_wj),
        QStringLiteral("书签文件 (*.html *.htm *.json *.jsonlz4);;所有文件 (*)"));
    // An empty result means that browsing was cancelled; the field keeps its text.
    if (!file.isEmpty()) Edit_wj->setText(QDir::toNativeSeparators(file));
}

void TForm_dr::Button_scjClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("选择收藏夹文件夹"), startOfBrowsing(Edit_scj));
    if (!folder.isEmpty()) Edit_scj->setText(QDir::toNativeSeparators(folder));
}

void TForm_dr::Button_drClick() {
    // A browser profile brings its source ready made, so no path is read or detected.
    if (RadioButton_llq->isChecked()) {
        const int i = ComboBox_llq->currentIndex();
        if (i < 0 || i >= static_cast<int>(profiles_.size())) return;
        source_ = profiles_[static_cast<size_t>(i)].source;
        accept();
        return;
    }
    // From here the source is a path: if it is not the file, it is the folder, as the browser case
    // has returned.
    const bool fromFile = RadioButton_wj->isChecked();
    QLineEdit* edit = fromFile ? Edit_wj : Edit_scj;
    const QString path = trimmedPath(edit);
    if (path.isEmpty()) {
        platform::showInfo(fromFile ? QStringLiteral("请选择要导入的书签文件。")
                                    : QStringLiteral("请选择要导入的收藏夹文件夹。"));
        edit->setFocus();
        return;
    }
    try {
        // detect() may throw before the assignment, which leaves source_ as it was. An
        // ExchangeError is shown and the user can correct the path; other exceptions pass on to
        // the guarded slot.
        source_ = exchange::Source::detect(path.toStdString());
    } catch (const exchange::ExchangeError& e) {
        platform::showInfo(QString::fromStdString(e.what()));
        edit->setFocus();
        return;
    }
    accept();
}

exchange::ImportOptions TForm_dr::options() const {
    exchange::ImportOptions options;
    const int i = ComboBox_fz->currentIndex();
    // Undoes the shift by one made in the constructor: index 2 is groups_[1]. Index 0 fails the
    // test and leaves targetGroup at its default, which stands for the new group.
    if (i >= 1 && i <= static_cast<int>(groups_.size()))
        options.targetGroup = groups_[static_cast<size_t>(i - 1)].id;
    options.duplicates = CheckBox_cf->isChecked();
    return options;
}
