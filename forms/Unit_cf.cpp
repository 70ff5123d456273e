#include "forms/Unit_cf.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "bound/Guard.h"
#include "exchange/GroupList.h"
#include "forms/BackgroundWork.h"
#include "forms/DialogControls.h"
#include "forms/DuplicateRows.h"
#include "forms/Fonts.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Connection.h"

namespace {

using forms::DuplicateRows;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TForm_cf::TForm_cf(TForm_sites& sites, List list)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      sites_(sites),
      rows_(new DuplicateRows(this)) {
    setObjectName(QStringLiteral("TForm_cf"));
    setWindowTitle(QStringLiteral("查找重复网站"));
    setFont(forms::songti(12));

    Label_jg = new QLabel(this);
    Label_jg->setObjectName(QStringLiteral("Label_jg"));
    Label_jg->setWordWrap(true);
    TableView_cf = new QTableView(this);
    TableView_cf->setObjectName(QStringLiteral("TableView_cf"));
    TableView_cf->setModel(rows_);
    TableView_cf->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableView_cf->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TableView_cf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableView_cf->setShowGrid(false);
    TableView_cf->setWordWrap(false);
    TableView_cf->verticalHeader()->hide();
    TableView_cf->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    TableView_cf->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    TableView_cf->horizontalHeader()->setStretchLastSection(true);
    TableView_cf->horizontalHeader()->resizeSection(DuplicateRows::kName, 180);
    TableView_cf->horizontalHeader()->resizeSection(DuplicateRows::kGroup, 90);
    TableView_cf->horizontalHeader()->resizeSection(DuplicateRows::kAddress, 240);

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
    layout->addWidget(TableView_cf, 1);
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
    connect(TableView_cf->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm_cf::updateButtons);
    connect(TableView_cf->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm_cf::updateButtons);
    connect(TableView_cf, &QTableView::doubleClicked, this,
            bound::guardedSlot(this, &TForm_cf::Button_xsClick));

    this->list(std::move(list));
}

TForm_cf::~TForm_cf() = default;

void TForm_cf::showModalFor(TForm_sites& sites) {
    // The list is read from the data file; what was typed is stored first.
    sites.commitModifiedSite();
    std::optional<List> found = find(sites, &sites);
    if (!found) return;
    TForm_cf dialog(sites, std::move(*found));
    dialog.exec();
}

std::optional<TForm_cf::List> TForm_cf::find(TForm_sites& sites, QWidget* over) {
    const store::Connection::Alike file = sites.ADOConnection_sites.alike();
    List found;
    if (!forms::runInBackground(over, QStringLiteral("正在查找重复的网站..."),
                                [&](const store::Progress& progress) {
                                    store::Connection connection;
                                    connection.openAlike(file, store::Connection::Use::Reading);
                                    found = List(health::findDuplicates(connection, progress));
                                }))
        return std::nullopt;
    return found;
}

void TForm_cf::findAgain() {
    std::optional<List> found = find(sites_, this);
    if (!found) {
        rows_->setList({});
        Label_jg->setText(QStringLiteral("查找已取消。"));
        updateButtons();
        return;
    }
    list(std::move(*found));
}

void TForm_cf::list(List found) {
    rows_->setList(std::move(found));
    Label_jg->setText(rows_->setCount() == 0
                          ? QStringLiteral("没有找到重复的网站。")
                          : QStringLiteral("找到 %1 组重复的网站, 共 %2 个网站。"
                                           "网址只差 http/https、www.、大小写、默认端口、"
                                           "末尾的 / 或 # 后的部分时算作同一个网站。")
                                .arg(rows_->setCount())
                                .arg(rows_->siteCount()));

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
    for (const QModelIndex& row : TableView_cf->selectionModel()->selectedRows())
        if (rows_->isSite(row.row())) rowids.push_back(rows_->rowid(row.row()));
    return rowids;
}

int TForm_cf::currentSite() const {
    const int row = TableView_cf->currentIndex().row();
    return rows_->isSite(row) ? row : -1;
}

void TForm_cf::updateButtons() {
    const bool one = currentSite() >= 0;
    const bool some = !selectedSites().empty();
    Button_dk->setEnabled(one);
    Button_xs->setEnabled(one);
    Button_shch->setEnabled(some);
    Button_yd->setEnabled(some && ComboBox_fz->count() > 0);
}

void TForm_cf::Button_dkClick() {
    if (const int row = currentSite(); row >= 0) sites_.dakai(rows_->address(row));
}

void TForm_cf::Button_xsClick() {
    const int row = currentSite();
    if (row < 0) return;
    if (!forms::showSiteInWindow(sites_, rows_->rowid(row))) {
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
    // With no groups the index is -1, and currentData() would turn into group id 0.
    if (rowids.empty() || ComboBox_fz->currentIndex() < 0) return;
    // What was typed is stored before the rows are moved; the main window and this list are read
    // again only after that, so both show the new group.
    sites_.commitModifiedSite();
    health::moveSites(sites_.ADOConnection_sites, rowids, ComboBox_fz->currentData().toLongLong());
    forms::rereadSites(sites_);
    findAgain();
}
