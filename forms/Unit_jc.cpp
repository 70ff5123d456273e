#include "forms/Unit_jc.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "bound/Guard.h"
#include "forms/BackgroundWork.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "health/LinkChecker.h"
#include "platform/Messages.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SiteChanges.h"

namespace {

using health::LinkState;

enum Column { kName, kGroup, kAddress, kResult, kDetail, kBefore, kTime, kColumns };
// Both roles sit on the name cell only: the rowid that ties a row to its site, and the final
// address, which makes 改用新网址 available when it is not empty.
constexpr int kRowidRole = Qt::UserRole;
constexpr int kFinalRole = Qt::UserRole + 1;

// Order of the filter box, where index 0 stands for all results, so kStates[i] is item i + 1.
constexpr LinkState kStates[] = {
    LinkState::Ok,          LinkState::Redirected,       LinkState::Broken,    LinkState::TimedOut,
    LinkState::Unreachable, LinkState::CertificateError, LinkState::NotChecked};

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A redirect shows its target and ignores any detail. A broken link with status 404 and no detail
// becomes "HTTP 404"; with a detail text, or without a status, the detail is shown as it is.
QString detailOf(LinkState state, int status, const std::string& finalAddress,
                 const std::string& detail) {
    if (state == LinkState::Redirected) return QStringLiteral("→ %1").arg(qs(finalAddress));
    if (state == LinkState::Broken && status > 0 && detail.empty())
        return QStringLiteral("HTTP %1").arg(status);
    return qs(detail);
}

}  // namespace

TForm_jc::TForm_jc(TForm_sites& sites, const Listing& stored)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      sites_(sites) {
    setObjectName(QStringLiteral("TForm_jc"));
    setWindowTitle(QStringLiteral("检查链接"));
    setFont(forms::songti(12));

    auto* whichBox = new QGroupBox(QStringLiteral("检查哪些网站"), this);
    const long long all = stored.siteCount;
    RadioButton_qb = new QRadioButton(QStringLiteral("全部网站 (%1 个)").arg(all), whichBox);
    RadioButton_qb->setObjectName(QStringLiteral("RadioButton_qb"));
    RadioButton_dq = new QRadioButton(
        QStringLiteral("当前显示的网站 (%1 个)").arg(sites.ADOTable_sites.recordCount()), whichBox);
    RadioButton_dq->setObjectName(QStringLiteral("RadioButton_dq"));
    RadioButton_qb->setChecked(true);
    Button_ks = forms::laidOutButton(this, "Button_ks", QStringLiteral("开始检查"));
    Button_tz = forms::laidOutButton(this, "Button_tz", QStringLiteral("取消"));
    Button_tz->setEnabled(false);
    auto* which = new QHBoxLayout(whichBox);
    which->addWidget(RadioButton_qb);
    which->addWidget(RadioButton_dq);
    which->addStretch(1);
    which->addWidget(Button_ks);
    which->addWidget(Button_tz);

    ProgressBar_jd = new QProgressBar(this);
    ProgressBar_jd->setObjectName(QStringLiteral("ProgressBar_jd"));
    ProgressBar_jd->setRange(0, 1);
    ProgressBar_jd->setValue(0);
    Label_jd = new QLabel(this);
    Label_jd->setObjectName(QStringLiteral("Label_jd"));
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar_jd, 1);
    progress->addWidget(Label_jd);

    auto* filterLabel = new QLabel(QStringLiteral("显示:"), this);
    ComboBox_sx = new QComboBox(this);
    ComboBox_sx->setObjectName(QStringLiteral("ComboBox_sx"));
    ComboBox_sx->addItem(QStringLiteral("全部结果"));
    for (const LinkState s : kStates) ComboBox_sx->addItem(health::linkStateText(s));
    filterLabel->setBuddy(ComboBox_sx);
    auto* filter = new QHBoxLayout;
    filter->addWidget(filterLabel);
    filter->addWidget(ComboBox_sx);
    filter->addStretch(1);

    model_ = new QStandardItemModel(0, kColumns, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("网站"), QStringLiteral("分组"),
                                       QStringLiteral("网址"), QStringLiteral("结果"),
                                       QStringLiteral("说明"), QStringLiteral("上次结果"),
                                       QStringLiteral("检查时间")});
    view_ = new QSortFilterProxyModel(this);
    view_->setSourceModel(model_);
    view_->setFilterKeyColumn(kResult);
    TableView_jg = new QTableView(this);
    TableView_jg->setObjectName(QStringLiteral("TableView_jg"));
    TableView_jg->setModel(view_);
    TableView_jg->setSortingEnabled(true);
    TableView_jg->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableView_jg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableView_jg->verticalHeader()->hide();
    TableView_jg->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    TableView_jg->sortByColumn(kName, Qt::AscendingOrder);
    for (const auto& [column, width] : {std::pair{kName, 140},
                                        {kGroup, 70},
                                        {kAddress, 200},
                                        {kResult, 70},
                                        {kDetail, 220},
                                        {kBefore, 70},
                                        {kTime, 120}})
        TableView_jg->horizontalHeader()->resizeSection(column, width);

    Button_dk = forms::laidOutButton(this, "Button_dk", QStringLiteral("打开网站"));
    Button_xs = forms::laidOutButton(this, "Button_xs", QStringLiteral("在主窗口显示"));
    Button_th = forms::laidOutButton(this, "Button_th", QStringLiteral("改用新网址"));
    Button_th->setToolTip(QStringLiteral("把网址换成重定向后的网址"));
    Button_shch = forms::laidOutButton(this, "Button_shch", QStringLiteral("删除..."));
    Button_gb = forms::laidOutButton(this, "Button_gb", QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button_dk, Button_xs, Button_th, Button_shch}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Button_gb);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(whichBox);
    layout->addLayout(progress);
    layout->addLayout(filter);
    layout->addWidget(TableView_jg, 1);
    layout->addLayout(buttons);
    resize(960, 520);

    connect(Button_ks, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_jc::Button_ksClick));
    connect(Button_tz, &QPushButton::clicked, this, [this] {
        if (checker_) checker_->cancel();
    });
    connect(Button_dk, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_jc::Button_dkClick));
    connect(Button_xs, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_jc::Button_xsClick));
    connect(Button_th, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_jc::Button_thClick));
    connect(Button_shch, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_jc::Button_shchClick));
    connect(Button_gb, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboBox_sx, &QComboBox::currentIndexChanged, this, [this](int index) {
        view_->setFilterFixedString(index <= 0 ? QString() : ComboBox_sx->itemText(index));
        updateButtons();
    });
    connect(TableView_jg->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm_jc::updateButtons);

    listStored(stored);
}

TForm_jc::~TForm_jc() = default;

void TForm_jc::showModalFor(TForm_sites& sites) {
    sites.commitModifiedSite();
    const std::optional<Listing> stored = readListing(sites, &sites);
    if (!stored) return;
    TForm_jc dialog(sites, *stored);
    dialog.exec();
}

bool TForm_jc::readFile(
    TForm_sites& sites, QWidget* over,
    const std::function<void(store::Connection& file, const store::Progress& progress)>& read) {
    const store::Connection::Alike file = sites.ADOConnection_sites.alike();
    return forms::runInBackground(over, QStringLiteral("正在读取网站..."),
                                  [&](const store::Progress& progress) {
                                      store::Connection connection;
                                      connection.openAlike(file, store::Connection::Use::Reading);
                                      read(connection, progress);
                                  });
}

std::optional<TForm_jc::Listing> TForm_jc::readListing(
    TForm_sites& sites, QWidget* over, const std::optional<std::vector<std::int64_t>>& wanted) {
    Listing listing;
    if (!readFile(sites, over, [&](store::Connection& file, const store::Progress& progress) {
            listing.results = health::loadLinkResults(file);
            const std::unordered_set<std::int64_t> rowids =
                wanted ? std::unordered_set<std::int64_t>(wanted->begin(), wanted->end())
                       : std::unordered_set<std::int64_t>();
            for (health::ListedSite& s : health::allSites(file, progress)) {
                ++listing.siteCount;
                if (wanted ? rowids.count(s.rowid) != 0 : listing.results.count(s.rowid) != 0)
                    listing.sites.emplace(s.rowid, std::move(s));
            }
        }))
        return std::nullopt;
    return listing;
}

// checker_ is null until the first check and is kept after a check has ended, so both tests are
// needed.
bool TForm_jc::checking() const { return checker_ && checker_->running(); }

// Disconnecting comes before cancelling, so that a finished signal caused by the cancel cannot run
// checkFinished on a closing dialog. What an unfinished check had found is therefore not stored.
void TForm_jc::done(int result) {
    if (checker_) {
        checker_->disconnect(this);
        checker_->cancel();
    }
    QDialog::done(result);
}

void TForm_jc::listStored(const Listing& stored) {
    const auto& sites = stored.sites;
    model_->removeRows(0, model_->rowCount());
    for (const auto& [rowid, r] : stored.results) {
        const auto site = sites.find(rowid);
        if (site == sites.end() || site->second.address != r.address) continue;
        QList<QStandardItem*> row;
        for (int c = 0; c < kColumns; ++c) row << new QStandardItem;
        row[kName]->setText(qs(site->second.name));
        row[kName]->setData(QVariant::fromValue<qlonglong>(rowid), kRowidRole);
        row[kName]->setData(qs(r.finalAddress), kFinalRole);
        row[kGroup]->setText(qs(site->second.groupName));
        row[kAddress]->setText(qs(r.address));
        row[kResult]->setText(health::linkStateText(r.state));
        row[kDetail]->setText(detailOf(r.state, r.status, r.finalAddress, r.detail));
        row[kTime]->setText(qs(r.checkedAt));
        model_->appendRow(row);
    }
    Label_jd->setText(model_->rowCount() > 0
                          ? QStringLiteral("上次检查的结果: %1 个网站").arg(model_->rowCount())
                          : QString());
    updateButtons();
}

void TForm_jc::Button_ksClick() {
    if (checking()) return;
    sites_.commitModifiedSite();
    // The addresses as stored now: the dialog may have changed some.
    const bool inView = RadioButton_dq->isChecked();
    const std::vector<std::int64_t> shown =
        inView ? sites_.ADOTable_sites.viewRowids() : std::vector<std::int64_t>();
    std::vector<health::LinkToCheck> links;
    if (!readFile(sites_, this, [&](store::Connection& file, const store::Progress& progress) {
            std::vector<health::ListedSite> all = health::allSites(file, progress);
            if (!inView) {
                links.reserve(all.size());
                for (health::ListedSite& s : all) links.push_back({s.rowid, std::move(s.address)});
                return;
            }
            std::unordered_map<std::int64_t, std::string> addresses;
            for (health::ListedSite& s : all) addresses.emplace(s.rowid, std::move(s.address));
            for (const std::int64_t rowid : shown)
                if (const auto a = addresses.find(rowid); a != addresses.end())
                    links.push_back({rowid, a->second});
        }))
        return;
    checker_ = std::make_unique<health::LinkChecker>(std::move(links));
    ProgressBar_jd->setRange(0, std::max(1, static_cast<int>(checker_->results().size())));
    ProgressBar_jd->setValue(0);
    connect(checker_.get(), &health::LinkChecker::progressed, this, [this](int done, int total) {
        ProgressBar_jd->setValue(done);
        Label_jd->setText(QStringLiteral("已检查 %1 / %2").arg(done).arg(total));
    });
    connect(checker_.get(), &health::LinkChecker::finished, this,
            [this](bool cancelled) { bound::guarded([&] { checkFinished(cancelled); }); });
    Button_ks->setEnabled(false);
    Button_tz->setEnabled(true);
    checker_->start();
}

void TForm_jc::checkFinished(bool cancelled) {
    Button_ks->setEnabled(true);
    Button_tz->setEnabled(false);
    const std::vector<health::LinkResult>& results = checker_->results();
    std::vector<std::int64_t> checkedRowids;
    checkedRowids.reserve(results.size());
    for (const health::LinkResult& r : results) checkedRowids.push_back(r.rowid);
    // The names and groups the list shows, and the results before this check.
    const Listing stored = readListing(sites_, this, checkedRowids).value_or(Listing{});
    const auto& before = stored.results;
    const auto& sites = stored.sites;
    const std::string now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    std::vector<bool> checked(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) checked[i] = checker_->checked(i);
    health::saveLinkResults(sites_.ADOConnection_sites, results, checked, now);

    TableView_jg->setSortingEnabled(false);
    model_->removeRows(0, model_->rowCount());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const health::LinkResult& r = results[i];
        // A cancelled check lists only what it checked.
        if (cancelled && !checked[i]) continue;
        QList<QStandardItem*> row;
        for (int c = 0; c < kColumns; ++c) row << new QStandardItem;
        const auto site = sites.find(r.rowid);
        row[kName]->setText(site == sites.end() ? QString() : qs(site->second.name));
        row[kName]->setData(QVariant::fromValue<qlonglong>(r.rowid), kRowidRole);
        row[kName]->setData(qs(r.finalAddress), kFinalRole);
        row[kGroup]->setText(site == sites.end() ? QString() : qs(site->second.groupName));
        row[kAddress]->setText(qs(r.address));
        row[kResult]->setText(health::linkStateText(r.state));
        row[kDetail]->setText(detailOf(r.state, r.status, r.finalAddress, r.detail));
        if (const auto b = before.find(r.rowid);
            b != before.end() && b->second.address == r.address)
            row[kBefore]->setText(health::linkStateText(b->second.state));
        row[kTime]->setText(checked[i] ? qs(now) : QString());
        model_->appendRow(row);
        ++shown;
    }
    TableView_jg->setSortingEnabled(true);
    Label_jd->setText(cancelled ? QStringLiteral("已取消, 检查了 %1 个网站").arg(shown)
                                : QStringLiteral("检查完成: %1 个网站").arg(shown));
    updateButtons();
    emit checkEnded();
}

// View rows 0 and 1 may be rows 7 and 2 of model_; the result is then 2, 7. Button_shchClick
// relies on the ascending order. The numbers hold until rows are added to or removed from model_;
// sorting and filtering in view_ do not change them.
std::vector<int> TForm_jc::chosenRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : TableView_jg->selectionModel()->selectedRows())
        rows.push_back(view_->mapToSource(i).row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TForm_jc::updateButtons() {
    const std::vector<int> rows = chosenRows();
    const bool one = rows.size() == 1;
    bool redirected = false;
    for (const int r : rows)
        redirected = redirected || !model_->item(r, kName)->data(kFinalRole).toString().isEmpty();
    Button_dk->setEnabled(one);
    Button_xs->setEnabled(one);
    Button_th->setEnabled(redirected && !checking());
    Button_shch->setEnabled(!rows.empty() && !checking());
}

void TForm_jc::Button_dkClick() {
    const std::vector<int> rows = chosenRows();
    if (rows.size() == 1) sites_.dakai(model_->item(rows[0], kAddress)->text());
}

void TForm_jc::Button_xsClick() {
    const std::vector<int> rows = chosenRows();
    if (rows.size() != 1) return;
    if (!forms::showSiteInWindow(sites_,
                                 model_->item(rows[0], kName)->data(kRowidRole).toLongLong())) {
        platform::showInfo(QStringLiteral("这个网站已经不在了。"));
        return;
    }
    // accept() also passes through done(), so a check still running is cancelled.
    accept();
}

// Each selected row is handled by itself: one without a target, or one that replaceAddress turns
// down, stays as it is while the others go on.
void TForm_jc::Button_thClick() {
    sites_.commitModifiedSite();
    store::Connection& connection = sites_.ADOConnection_sites;
    std::vector<health::LinkResult> replaced;
    for (const int r : chosenRows()) {
        const QString target = model_->item(r, kName)->data(kFinalRole).toString();
        if (target.isEmpty()) continue;
        const std::int64_t rowid = model_->item(r, kName)->data(kRowidRole).toLongLong();
        const std::string address = model_->item(r, kAddress)->text().toStdString();
        // Only an address still as it was checked is replaced.
        if (!store::replaceAddress(connection, rowid, address, target.toStdString())) continue;
        // Stored under the new address as reachable with HTTP status 200, without another request.
        // The old result would no longer match the site's address and would be left out by
        // listStored.
        replaced.push_back({rowid, target.toStdString(), LinkState::Ok, 200, "", ""});
        // Changing cells may move the row in view_ or filter it out, but does not change its
        // number in model_, so the rows from chosenRows stay valid.
        model_->item(r, kAddress)->setText(target);
        // Without a target the row no longer makes 改用新网址 available and is skipped by a second
        // press.
        model_->item(r, kName)->setData(QString(), kFinalRole);
        model_->item(r, kResult)->setText(health::linkStateText(LinkState::Ok));
        model_->item(r, kDetail)->setText(QStringLiteral("已改用重定向后的网址"));
    }
    const std::string now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    health::saveLinkResults(connection, replaced, std::vector<bool>(replaced.size(), true), now);
    forms::rereadSites(sites_);
    updateButtons();
}

void TForm_jc::Button_shchClick() {
    const std::vector<int> rows = chosenRows();
    std::vector<std::int64_t> rowids;
    rowids.reserve(rows.size());
    for (const int r : rows)
        rowids.push_back(model_->item(r, kName)->data(kRowidRole).toLongLong());
    if (!forms::deleteSitesAfterAsking(sites_, rowids)) return;
    // From the last row up: with rows 2 and 5 selected, removing 2 first would turn 5 into 4, and
    // the wrong row would go next.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) model_->removeRow(*r);
    updateButtons();
}
