#include "forms/Unit_tb.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "bound/Guard.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "forms/WindowSync.h"
#include "platform/Messages.h"
#include "store/SyncConflicts.h"
#include "sync/FolderPlace.h"
#include "sync/PlaceFromSettings.h"

namespace {

enum Column { kWhen, kItem, kField, kKept, kTaken, kKeptFrom, kColumns };
constexpr int kNumberRole = Qt::UserRole;

// What a stored password shows: as many stars whatever its length.
const QString kStoredPassword = QStringLiteral("********");
constexpr int kProgressRefreshMs = 100;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString timeText(long long ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Characters shown before the place where two values part.
constexpr int kContext = 6;

QString oneLine(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
    text.replace(u'\n', u'↵');
    text.replace(u'\r', u'↵');
    return text;
}

// The kept and the taken value as the list shows them: a site's group by its
// name; texts on one line, from a little before where the two part, so that
// notes alike in their first lines show how they differ.
std::pair<QString, QString> shownValues(TForm_sites& sites, const store::SyncConflict& c) {
    if (!c.group && c.field == "分组") {
        const auto name = [&sites](const std::string& id) {
            const std::string n = store::syncGroupName(sites.ADOConnection_sites, id);
            return n.empty() ? QStringLiteral("(已不在的分组)") : qs(n);
        };
        return {name(c.kept), name(c.taken)};
    }
    const QString kept = oneLine(qs(c.kept));
    const QString taken = oneLine(qs(c.taken));
    qsizetype same = 0;
    while (same < kept.size() && same < taken.size() && kept[same] == taken[same]) ++same;
    if (same <= kContext) return {kept, taken};
    const auto from = [same](const QString& t) { return u'…' + t.mid(same - kContext); };
    return {from(kept), from(taken)};
}

QLineEdit* passwordEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& placeholder = {}) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    return e;
}

}  // namespace

TForm_tb::TForm_tb(TForm_sites& sites)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      sites_(sites),
      progressTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("TForm_tb"));
    setWindowTitle(QStringLiteral("同步"));
    setFont(forms::songti(12));
    forms::starPasswordEdits(this);

    placeBox_ = new QGroupBox(QStringLiteral("同步位置"), this);
    RadioButton_wjj = new QRadioButton(QStringLiteral("文件夹"), placeBox_);
    RadioButton_wjj->setObjectName(QStringLiteral("RadioButton_wjj"));
    Edit_wjj = edit(placeBox_, "Edit_wjj",
                    QStringLiteral("同步工具 (OneDrive、坚果云、Syncthing...) 的文件夹, 或 U 盘"));
    Button_ll = forms::laidOutButton(placeBox_, "Button_ll", QStringLiteral("浏览..."));
    RadioButton_fwq = new QRadioButton(QStringLiteral("WebDAV 服务器"), placeBox_);
    RadioButton_fwq->setObjectName(QStringLiteral("RadioButton_fwq"));
    auto* addressLabel = new QLabel(QStringLiteral("地址:"), placeBox_);
    Edit_dz = edit(placeBox_, "Edit_dz", QStringLiteral("https://dav.jianguoyun.com/dav/"));
    addressLabel->setBuddy(Edit_dz);
    auto* userLabel = new QLabel(QStringLiteral("用户名:"), placeBox_);
    Edit_yhm = edit(placeBox_, "Edit_yhm");
    userLabel->setBuddy(Edit_yhm);
    auto* davPasswordLabel = new QLabel(QStringLiteral("应用密码:"), placeBox_);
    Edit_yymm = passwordEdit(placeBox_, "Edit_yymm");
    davPasswordLabel->setBuddy(Edit_yymm);
    Button_gyymm = forms::laidOutButton(placeBox_, "Button_gyymm", QStringLiteral("更改..."));
    auto* placeNote =
        new QLabel(QStringLiteral("同步时在所选的位置里建一个文件夹 %1, 里面只放加密的同步文件。")
                       .arg(QString::fromUtf8(sitesync::FolderPlace::kSyncFolder)),
                   placeBox_);
    placeNote->setWordWrap(true);
    auto* place = new QGridLayout(placeBox_);
    place->addWidget(RadioButton_wjj, 0, 0);
    place->addWidget(Edit_wjj, 0, 1, 1, 3);
    place->addWidget(Button_ll, 0, 4);
    place->addWidget(RadioButton_fwq, 1, 0);
    place->addWidget(addressLabel, 1, 1);
    place->addWidget(Edit_dz, 1, 2, 1, 3);
    place->addWidget(userLabel, 2, 1);
    place->addWidget(Edit_yhm, 2, 2, 1, 3);
    place->addWidget(davPasswordLabel, 3, 1);
    place->addWidget(Edit_yymm, 3, 2, 1, 2);
    place->addWidget(Button_gyymm, 3, 4);
    place->addWidget(placeNote, 4, 0, 1, 5);
    place->setColumnStretch(3, 1);

    passwordBox_ = new QGroupBox(QStringLiteral("同步密码"), this);
    auto* syncPasswordLabel = new QLabel(QStringLiteral("同步密码:"), passwordBox_);
    Edit_tbmm = passwordEdit(passwordBox_, "Edit_tbmm");
    syncPasswordLabel->setBuddy(Edit_tbmm);
    Button_gtbmm = forms::laidOutButton(passwordBox_, "Button_gtbmm", QStringLiteral("更改..."));
    Label_qrmm = new QLabel(QStringLiteral("确认同步密码:"), passwordBox_);
    Label_qrmm->setObjectName(QStringLiteral("Label_qrmm"));
    Edit_qrmm = passwordEdit(passwordBox_, "Edit_qrmm");
    Label_qrmm->setBuddy(Edit_qrmm);
    auto* passwordNote = new QLabel(
        QStringLiteral("每台电脑都填同一个同步密码。同步文件用它加密, 它不会写到同步位置, "
                       "服务器和同步工具都看不到网站的内容。"),
        passwordBox_);
    passwordNote->setWordWrap(true);
    auto* password = new QGridLayout(passwordBox_);
    password->addWidget(syncPasswordLabel, 0, 0);
    password->addWidget(Edit_tbmm, 0, 1);
    password->addWidget(Button_gtbmm, 0, 2);
    password->addWidget(Label_qrmm, 1, 0);
    password->addWidget(Edit_qrmm, 1, 1);
    password->addWidget(passwordNote, 2, 0, 1, 3);
    password->setColumnStretch(1, 1);

    CheckBox_zdtb = new QCheckBox(QStringLiteral("程序启动和退出时自动同步"), this);
    CheckBox_zdtb->setObjectName(QStringLiteral("CheckBox_zdtb"));

    Button_ljtb = forms::laidOutButton(this, "Button_ljtb", QStringLiteral("立即同步"));
    Button_qx = forms::laidOutButton(this, "Button_qx", QStringLiteral("取消"));
    ProgressBar_jd = new QProgressBar(this);
    ProgressBar_jd->setObjectName(QStringLiteral("ProgressBar_jd"));
    ProgressBar_jd->setRange(0, 100);
    auto* now = new QHBoxLayout;
    now->addWidget(Button_ljtb);
    now->addWidget(Button_qx);
    now->addWidget(ProgressBar_jd, 1);
    Label_sc = new QLabel(this);
    Label_sc->setObjectName(QStringLiteral("Label_sc"));
    Label_sc->setWordWrap(true);
    Label_sc->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* conflictsBox = new QGroupBox(QStringLiteral("同步冲突中保留的值"), this);
    auto* conflictsNote = new QLabel(
        QStringLiteral("两台电脑改了同一处时, 较晚的修改生效, 另一个值保留在这里, 可以恢复。"),
        conflictsBox);
    conflictsNote->setWordWrap(true);
    TableWidget_ct = new QTableWidget(0, kColumns, conflictsBox);
    TableWidget_ct->setObjectName(QStringLiteral("TableWidget_ct"));
    TableWidget_ct->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("网站或分组"), QStringLiteral("字段"),
         QStringLiteral("保留的值"), QStringLiteral("采用的值"), QStringLiteral("保留的值改于")});
    TableWidget_ct->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableWidget_ct->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableWidget_ct->verticalHeader()->hide();
    TableWidget_ct->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    for (const auto& [column, width] : {std::pair{kWhen, 110},
                                        {kItem, 110},
                                        {kField, 40},
                                        {kKept, 130},
                                        {kTaken, 130},
                                        {kKeptFrom, 160}})
        TableWidget_ct->horizontalHeader()->resizeSection(column, width);
    Button_hf = forms::laidOutButton(conflictsBox, "Button_hf", QStringLiteral("恢复"));
    Button_hf->setToolTip(QStringLiteral("把保留的值改回去; 下次同步时其他电脑也会改过来"));
    Button_hl = forms::laidOutButton(conflictsBox, "Button_hl", QStringLiteral("忽略..."));
    Button_hl->setToolTip(QStringLiteral("不恢复, 也不再保留这个值"));
    auto* conflictButtons = new QHBoxLayout;
    conflictButtons->addWidget(Button_hf);
    conflictButtons->addWidget(Button_hl);
    conflictButtons->addStretch(1);
    auto* conflicts = new QVBoxLayout(conflictsBox);
    conflicts->addWidget(conflictsNote);
    conflicts->addWidget(TableWidget_ct, 1);
    conflicts->addLayout(conflictButtons);

    Button_bc = forms::laidOutButton(this, "Button_bc", QStringLiteral("保存"));
    Button_gb = forms::laidOutButton(this, "Button_gb", QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_bc);
    buttons->addWidget(Button_gb);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(placeBox_);
    layout->addWidget(passwordBox_);
    layout->addWidget(CheckBox_zdtb);
    layout->addLayout(now);
    layout->addWidget(Label_sc);
    layout->addWidget(conflictsBox, 1);
    layout->addLayout(buttons);
    resize(720, 640);
    forms::giveControlsTheFont(this);

    chooseFolder_ = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("选择同步文件夹"), start);
    };
    connect(RadioButton_wjj, &QRadioButton::toggled, this, &TForm_tb::placeKindChosen);
    connect(Button_ll, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_tb::Button_llClick));
    connect(Button_gyymm, &QPushButton::clicked, this, [this] {
        changingDavPassword_ = true;
        showPasswordFields();
        Edit_yymm->setFocus();
    });
    connect(Button_gtbmm, &QPushButton::clicked, this, [this] {
        changingSyncPassword_ = true;
        showPasswordFields();
        Edit_tbmm->setFocus();
    });
    connect(Button_ljtb, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_tb::Button_ljtbClick));
    connect(Button_qx, &QPushButton::clicked, this, [this] { sites_.sync().cancel(); });
    connect(Button_hf, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_tb::Button_hfClick));
    connect(Button_hl, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_tb::Button_hlClick));
    connect(Button_bc, &QPushButton::clicked, this, bound::guardedSlot([this] { save(); }));
    connect(Button_gb, &QPushButton::clicked, this, &QDialog::reject);
    connect(TableWidget_ct->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm_tb::updateConflictButtons);
    progressTimer_->setInterval(kProgressRefreshMs);
    connect(progressTimer_, &QTimer::timeout, this,
            [this] { ProgressBar_jd->setValue(sites_.sync().percent()); });

    forms::WindowSync& sync = sites_.sync();
    sync.setShownInDialog(true);
    connect(&sync, &forms::WindowSync::started, this, [this] { syncRunning(true); });
    connect(&sync, &forms::WindowSync::ended, this, bound::guardedSlot(this, &TForm_tb::syncEnded));

    stored_ = store::SyncSettings::load(sync.settingsPath());
    showStored();
    listConflicts();
    syncRunning(sync.running());
}

TForm_tb::~TForm_tb() { sites_.sync().setShownInDialog(false); }

void TForm_tb::showModalFor(TForm_sites& sites) {
    sites.commitModifiedSite();
    TForm_tb dialog(sites);
    dialog.exec();
}

void TForm_tb::showStored() {
    const bool webDav = sitesync::isWebDavAddress(stored_.place);
    RadioButton_fwq->setChecked(webDav);
    RadioButton_wjj->setChecked(!webDav);
    Edit_wjj->setText(webDav ? QString() : QDir::toNativeSeparators(qs(stored_.place)));
    Edit_dz->setText(webDav ? qs(stored_.place) : QString());
    Edit_yhm->setText(qs(stored_.davUser));
    CheckBox_zdtb->setChecked(stored_.atStartAndExit);
    changingDavPassword_ = stored_.davPassword.empty();
    changingSyncPassword_ = stored_.syncPassword.empty();
    showPasswordFields();
    placeKindChosen();
    showLastSync();
}

// A password stored shows as stars, unless it is being replaced; the sync
// password is typed twice.
void TForm_tb::showPasswordFields() {
    const auto show = [](QLineEdit* field, QPushButton* change, bool changing) {
        field->setReadOnly(!changing);
        field->setEchoMode(changing ? QLineEdit::Password : QLineEdit::Normal);
        field->setText(changing ? QString() : kStoredPassword);
        change->setVisible(!changing);
    };
    show(Edit_yymm, Button_gyymm, changingDavPassword_);
    show(Edit_tbmm, Button_gtbmm, changingSyncPassword_);
    Edit_qrmm->clear();
    Label_qrmm->setVisible(changingSyncPassword_);
    Edit_qrmm->setVisible(changingSyncPassword_);
    const QString keep = QStringLiteral("不填就不改");
    Edit_tbmm->setPlaceholderText(
        changingSyncPassword_ && !stored_.syncPassword.empty() ? keep : QString());
    Edit_yymm->setPlaceholderText(changingDavPassword_ && !stored_.davPassword.empty() ? keep
                                                                                       : QString());
}

void TForm_tb::placeKindChosen() {
    const bool folder = RadioButton_wjj->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Edit_wjj, Button_ll}) w->setEnabled(folder);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit_dz, Edit_yhm, Edit_yymm, Button_gyymm})
        w->setEnabled(!folder);
}

void TForm_tb::Button_llClick() {
    QString start = QDir::fromNativeSeparators(Edit_wjj->text().trimmed());
    if (start.isEmpty() || !QDir(start).exists()) start = QDir::homePath();
    const QString folder = chooseFolder_(start);
    if (folder.isEmpty()) return;
    Edit_wjj->setText(QDir::toNativeSeparators(folder));
}

store::SyncSettings TForm_tb::fieldsAsTyped() const {
    store::SyncSettings s = stored_;
    s.place = RadioButton_fwq->isChecked()
                  ? Edit_dz->text().trimmed().toStdString()
                  : QDir::fromNativeSeparators(Edit_wjj->text().trimmed()).toStdString();
    // A folder keeps the account of the server chosen before, for a change back.
    s.davUser = Edit_yhm->text().trimmed().toStdString();
    // A password stored stays unless another one is typed.
    if (changingDavPassword_ && !Edit_yymm->text().isEmpty())
        s.davPassword = Edit_yymm->text().toStdString();
    if (changingSyncPassword_ && !(Edit_tbmm->text().isEmpty() && Edit_qrmm->text().isEmpty()))
        s.syncPassword = Edit_tbmm->text().toStdString();
    s.atStartAndExit = CheckBox_zdtb->isChecked();
    return s;
}

std::optional<store::SyncSettings> TForm_tb::checkedFields() {
    const store::SyncSettings s = fieldsAsTyped();
    if (RadioButton_fwq->isChecked() && !sitesync::isWebDavAddress(s.place)) {
        platform::showInfo(QStringLiteral("请填写以 http:// 或 https:// 开头的 WebDAV 地址。"));
        Edit_dz->setFocus();
        return std::nullopt;
    }
    if (RadioButton_wjj->isChecked() && sitesync::isWebDavAddress(s.place)) {
        platform::showInfo(
            QStringLiteral("%1 是网址, 不是文件夹; WebDAV 服务器请选择\"WebDAV 服务器\"。")
                .arg(qs(s.place)));
        Edit_wjj->setFocus();
        return std::nullopt;
    }
    if (changingSyncPassword_ && Edit_tbmm->text() != Edit_qrmm->text()) {
        platform::showInfo(QStringLiteral("您两次输入的同步密码不匹配,请重新输入!"));
        Edit_tbmm->clear();
        Edit_qrmm->clear();
        Edit_tbmm->setFocus();
        return std::nullopt;
    }
    return s;
}

bool TForm_tb::save() {
    const std::optional<store::SyncSettings> s = checkedFields();
    if (!s) return false;
    // What a sync at the same time noted about itself is kept.
    const store::SyncSettings now = store::SyncSettings::load(sites_.sync().settingsPath());
    store::SyncSettings saved = *s;
    saved.lastSyncAt = now.lastSyncAt;
    saved.lastOutcome = now.lastOutcome;
    saved.save(sites_.sync().settingsPath());
    stored_ = saved;
    changingDavPassword_ = stored_.davPassword.empty();
    changingSyncPassword_ = stored_.syncPassword.empty();
    showPasswordFields();
    showLastSync();
    return true;
}

void TForm_tb::done(int result) {
    if (fieldsAsTyped() != stored_ &&
        platform::confirm(QStringLiteral("同步设置改过了, 还没有保存。要保存吗?"))) {
        bool saved = false;
        bound::guarded([this, &saved] { saved = save(); });
        if (!saved) return;
    }
    QDialog::done(result);
}

void TForm_tb::Button_ljtbClick() {
    if (sites_.sync().running()) return;
    const std::optional<store::SyncSettings> s = checkedFields();
    if (!s) return;
    if (s->place.empty()) {
        platform::showInfo(QStringLiteral("请先选择同步位置。"));
        (RadioButton_fwq->isChecked() ? Edit_dz : Edit_wjj)->setFocus();
        return;
    }
    if (s->syncPassword.empty()) {
        platform::showInfo(QStringLiteral("请先设置同步密码。"));
        Edit_tbmm->setFocus();
        return;
    }
    if (*s != stored_ && !save()) return;
    // The sync reads the file as stored: what was typed into the site is stored first.
    sites_.commitModifiedSite();
    sites_.sync().start(stored_);
}

void TForm_tb::syncRunning(bool running) {
    for (QWidget* w : std::initializer_list<QWidget*>{placeBox_, passwordBox_, CheckBox_zdtb,
                                                      Button_ljtb, Button_bc})
        w->setEnabled(!running);
    Button_qx->setEnabled(running);
    ProgressBar_jd->setValue(running ? sites_.sync().percent() : 0);
    if (running) {
        progressTimer_->start();
        Label_sc->setText(QStringLiteral("正在同步..."));
    } else {
        progressTimer_->stop();
    }
    updateConflictButtons();
}

void TForm_tb::syncEnded() {
    const store::SyncSettings now = store::SyncSettings::load(sites_.sync().settingsPath());
    stored_.lastSyncAt = now.lastSyncAt;
    stored_.lastOutcome = now.lastOutcome;
    syncRunning(false);
    // A bar left empty after a sync that went through would read as nothing done.
    if (const auto& last = sites_.sync().last();
        last && last->kind == forms::SyncOutcome::Kind::Done)
        ProgressBar_jd->setValue(ProgressBar_jd->maximum());
    showLastSync();
    // A sync whose line could not be kept in the file still says how it went.
    if (const auto& last = sites_.sync().last(); last && last->at != stored_.lastSyncAt)
        Label_sc->setText(
            QStringLiteral("上次同步 (%1): %2").arg(timeText(last->at), qs(last->line)));
    listConflicts();
}

void TForm_tb::showLastSync() {
    if (sites_.sync().running()) return;
    Label_sc->setText(stored_.lastSyncAt == 0
                          ? QStringLiteral("还没有同步过。")
                          : QStringLiteral("上次同步 (%1): %2")
                                .arg(timeText(stored_.lastSyncAt), qs(stored_.lastOutcome)));
}

void TForm_tb::listConflicts() {
    const std::vector<store::SyncConflict> kept =
        store::listSyncConflicts(sites_.ADOConnection_sites);
    TableWidget_ct->setRowCount(0);
    TableWidget_ct->setRowCount(static_cast<int>(kept.size()));
    for (int row = 0; row < static_cast<int>(kept.size()); ++row) {
        const store::SyncConflict& c = kept[static_cast<std::size_t>(row)];
        const auto cell = [&](int column, const QString& text, const QString& tip = {}) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(tip.isEmpty() ? text : tip);
            TableWidget_ct->setItem(row, column, item);
        };
        cell(kWhen, timeText(c.recordedAt));
        TableWidget_ct->item(row, kWhen)->setData(kNumberRole, QVariant::fromValue(c.number));
        cell(kItem, c.group ? QStringLiteral("分组 %1").arg(qs(c.itemName)) : qs(c.itemName));
        cell(kField, c.group ? QStringLiteral("名称") : qs(c.field));
        const auto [kept, taken] = shownValues(sites_, c);
        const bool siteGroup = !c.group && c.field == "分组";
        cell(kKept, kept, siteGroup ? QString() : qs(c.kept));
        cell(kTaken, taken, siteGroup ? QString() : qs(c.taken));
        cell(kKeptFrom, QStringLiteral("%1, %2").arg(
                            c.lostWasLocal ? QStringLiteral("本机") : QStringLiteral("另一台电脑"),
                            timeText(c.lostChangedAt)));
    }
    updateConflictButtons();
}

std::vector<long long> TForm_tb::chosenConflicts() const {
    std::vector<long long> numbers;
    for (const QModelIndex& i : TableWidget_ct->selectionModel()->selectedRows())
        numbers.push_back(TableWidget_ct->item(i.row(), kWhen)->data(kNumberRole).toLongLong());
    return numbers;
}

void TForm_tb::updateConflictButtons() {
    // While a sync runs, the collection is left to it.
    const bool chosen = !chosenConflicts().empty() && !sites_.sync().running();
    Button_hf->setEnabled(chosen);
    Button_hl->setEnabled(chosen);
}

void TForm_tb::Button_hfClick() {
    sites_.commitModifiedSite();
    int gone = 0;
    for (const long long number : chosenConflicts())
        if (!store::restoreSyncConflict(sites_.ADOConnection_sites, number)) ++gone;
    forms::rereadSites(sites_);
    listConflicts();
    if (gone > 0)
        platform::showInfo(
            QStringLiteral("有 %1 个值无法恢复: 它的网站或分组已经不在了。").arg(gone));
}

void TForm_tb::Button_hlClick() {
    const std::vector<long long> numbers = chosenConflicts();
    if (numbers.empty() ||
        !platform::confirm(
            QStringLiteral("忽略选中的 %1 个值吗? 忽略后就不再保留。").arg(numbers.size())))
        return;
    for (const long long number : numbers)
        store::dismissSyncConflict(sites_.ADOConnection_sites, number);
    listConflicts();
}
