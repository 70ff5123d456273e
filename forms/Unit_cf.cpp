#include "forms/Unit_cf.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bound/Guard.h"
#include "exchange/GroupList.h"
#include "forms/BackgroundWork.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Connection.h"

namespace {

enum Column { kName, kGroup, kAddress, kNotes };
constexpr int kRowidRole = Qt::UserRole;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TForm_cf::TForm_cf(TForm_sites& sites, const Sets& sets)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      sites_(sites) {
    setObjectName(QStringLiteral("TForm_cf"));
    setWindowTitle(QStringLiteral("查找重复网站"));
    setFont(forms::songti(12));

    Label_jg = new QLabel(this);
    Label_jg->setObjectName(QStringLiteral("Label_jg"));
    Label_jg->setWordWrap(true);
    TreeWidget_cf = new QTreeWidget(this);
    TreeWidget_cf->setObjectName(QStringLiteral("TreeWidget_cf"));
    TreeWidget_cf->setHeaderLabels({QStringLiteral("网站"), QStringLiteral("分组"),
                                    QStringLiteral("网址"), QStringLiteral("内容")});
    TreeWidget_cf->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeWidget_cf->setAllColumnsShowFocus(true);
    TreeWidget_cf->setUniformRowHeights(true);
    TreeWidget_cf->header()->resizeSection(kName, 180);
    TreeWidget_cf->header()->resizeSection(kGroup, 90);
    TreeWidget_cf->header()->resizeSection(kAddress, 240);

    Button_dk = forms::laidOutButton(this, "Button_dk", QStringLiteral("打开网站"));
    Button_xs = forms::laidOutButton(this, "Button_xs", QStringLiteral("在主窗口显示"));
    Button_shch = forms::laidOutButton(this, "Button_shch", QStringLiteral("删除..."));
    auto* toLabel = new QLabel(QStringLiteral("移到分组:"), this);
    ComboBox_fz = new QComboBox(this);
    ComboBox_fz->setObjectName(QStringLiteral("ComboBox_fz"));
    ComboBox_fz->setMaxVisibleItems(32);
    toLabel->setBuddy(ComboBox_fz);
    Button_yd = forms::laidOutButton(this, "Button_yd", QStringLiteral("移动"));
    Button_gb = forms::laidOutButton(this, "Button_gb", QStringLiteral("关闭"));

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(Button_dk), static_cast<QWidget*>(Button_xs),
                       static_cast<QWidget*>(Button_shch), static_cast<QWidget*>(toLabel),
                       static_cast<QWidget*>(ComboBox_fz), static_cast<QWidget*>(Button_yd)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(Button_gb);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_jg);
    layout->addWidget(TreeWidget_cf, 1);
    layout->addLayout(buttons);
    resize(760, 480);

    connect(Button_dk, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_cf::Button_dkClick));
    connect(Button_xs, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_cf::Button_xsClick));
    connect(Button_shch, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_cf::Button_shchClick));
    connect(Button_yd, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_cf::Button_ydClick));
    connect(Button_gb, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreeWidget_cf, &QTreeWidget::itemSelectionChanged, this, &TForm_cf::updateButtons);
    connect(TreeWidget_cf, &QTreeWidget::currentItemChanged, this, &TForm_cf::updateButtons);
    connect(TreeWidget_cf, &QTreeWidget::itemDoubleClicked, this,
            bound::guardedSlot(this, &TForm_cf::Button_xsClick));

    list(sets);
}

TForm_cf::~TForm_cf() = default;

void TForm_cf::showModalFor(TForm_sites& sites) {
    // The list is read from the data file; what was typed is stored first.
    sites.commitModifiedSite();
    const std::optional<Sets> sets = find(sites, &sites);
    if (!sets) return;
    TForm_cf dialog(sites, *sets);
    dialog.exec();
}

std::optional<TForm_cf::Sets> TForm_cf::find(TForm_sites& sites, QWidget* over) {
    const store::Connection::Alike file = sites.ADOConnection_sites.alike();
    Sets sets;
    if (!forms::runInBackground(over, QStringLiteral("正在查找重复的网站..."),
                                [&](const store::Progress& progress) {
                                    store::Connection connection;
                                    connection.openAlike(file, store::Connection::Use::Reading);
                                    sets = health::findDuplicates(connection, progress);
                                }))
        return std::nullopt;
    return sets;
}

void TForm_cf::findAgain() {
    const std::optional<Sets> sets = find(sites_, this);
    if (!sets) {
        TreeWidget_cf->clear();
        Label_jg->setText(QStringLiteral("查找已取消。"));
        updateButtons();
        return;
    }
    list(*sets);
}

void TForm_cf::list(const Sets& sets) {
    TreeWidget_cf->clear();
    std::size_t count = 0;
    for (const auto& set : sets) {
        auto* head = new QTreeWidgetItem(TreeWidget_cf);
        head->setText(kName, QStringLiteral("%1 个网站").arg(set.size()));
        head->setText(kAddress, qs(set.front().address));
        head->setFlags(Qt::ItemIsEnabled);
        QFont bold = head->font(kName);
        bold.setBold(true);
        head->setFont(kName, bold);
        for (const health::ListedSite& s : set) {
            auto* item = new QTreeWidgetItem(head);
            item->setText(kName, qs(s.name));
            item->setText(kGroup, qs(s.groupName));
            item->setText(kAddress, qs(s.address));
            item->setText(kNotes, qs(s.notesLine));
            item->setData(kName, kRowidRole, QVariant::fromValue<qlonglong>(s.rowid));
        }
        count += set.size();
    }
    TreeWidget_cf->expandAll();
    Label_jg->setText(sets.empty() ? QStringLiteral("没有找到重复的网站。")
                                   : QStringLiteral("找到 %1 组重复的网站, 共 %2 个网站。"
                                                    "网址只差 http/https、www.、大小写、默认端口、"
                                                    "末尾的 / 或 # 后的部分时算作同一个网站。")
                                         .arg(sets.size())
                                         .arg(count));

    const QString chosen = ComboBox_fz->currentText();
    ComboBox_fz->clear();
    const exchange::GroupList groups(sites_.ADOConnection_sites);
    for (const auto& g : groups.groups())
        ComboBox_fz->addItem(qs(g.name), QVariant::fromValue<qlonglong>(g.id));
    if (const int at = ComboBox_fz->findText(chosen); at >= 0) ComboBox_fz->setCurrentIndex(at);
    updateButtons();
}

std::vector<std::int64_t> TForm_cf::selectedSites() const {
    std::vector<std::int64_t> rowids;
    for (const QTreeWidgetItem* item : TreeWidget_cf->selectedItems())
        if (item->parent()) rowids.push_back(item->data(kName, kRowidRole).toLongLong());
    return rowids;
}

const QTreeWidgetItem* TForm_cf::currentSite() const {
    const QTreeWidgetItem* item = TreeWidget_cf->currentItem();
    return item && item->parent() ? item : nullptr;
}

void TForm_cf::updateButtons() {
    const bool one = currentSite() != nullptr;
    const bool some = !selectedSites().empty();
    Button_dk->setEnabled(one);
    Button_xs->setEnabled(one);
    Button_shch->setEnabled(some);
    Button_yd->setEnabled(some && ComboBox_fz->count() > 0);
}

void TForm_cf::Button_dkClick() {
    if (const QTreeWidgetItem* item = currentSite()) sites_.dakai(item->text(kAddress));
}

void TForm_cf::Button_xsClick() {
    const QTreeWidgetItem* item = currentSite();
    if (!item) return;
    if (!forms::showSiteInWindow(sites_, item->data(kName, kRowidRole).toLongLong())) {
        platform::showInfo(QStringLiteral("这个网站已经不在了。"));
        findAgain();
        return;
    }
    accept();
}

void TForm_cf::Button_shchClick() {
    if (forms::deleteSitesAfterAsking(sites_, selectedSites())) findAgain();
}

void TForm_cf::Button_ydClick() {
    const std::vector<std::int64_t> rowids = selectedSites();
    if (rowids.empty() || ComboBox_fz->currentIndex() < 0) return;
    sites_.commitModifiedSite();
    health::moveSites(sites_.ADOConnection_sites, rowids, ComboBox_fz->currentData().toLongLong());
    forms::rereadSites(sites_);
    findAgain();
}
