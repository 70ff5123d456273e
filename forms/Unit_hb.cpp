#include "forms/Unit_hb.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "bound/Guard.h"
#include "forms/BackgroundWork.h"
#include "forms/DialogControls.h"
#include "forms/Fonts.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "platform/Messages.h"
#include "store/Connection.h"
#include "sync/DataFileMerge.h"
#include "sync/SyncError.h"

namespace {

enum Column { kGroup, kAddress, kMine, kTheirs, kKeep };

// The choices of each conflict's box, in its order.
constexpr std::array<health::Keep, 3> kChoices{health::Keep::Mine, health::Keep::Theirs,
                                               health::Keep::Both};

// The texts of the choices, in kChoices' order.
const QStringList& choiceTexts() {
    static const QStringList texts{QStringLiteral("本机的"), QStringLiteral("另一份的"),
                                   QStringLiteral("两份都保留")};
    return texts;
}

constexpr int kChoiceRole = Qt::UserRole;

void setChoice(QTableWidgetItem& item, int choice) {
    item.setText(choiceTexts()[choice]);
    item.setData(kChoiceRole, choice);
}

// A conflict's choice is a cell whose editor is a box of the three choices:
// a list of thousands of conflicts makes no control for each.
class ChoiceDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                          const QModelIndex& /*index*/) const override {
        auto* box = new QComboBox(parent);
        box->addItems(choiceTexts());
        // One choice made is taken at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<ChoiceDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(kChoiceRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const int choice = static_cast<QComboBox*>(editor)->currentIndex();
        model->setData(index, choiceTexts()[choice], Qt::DisplayRole);
        model->setData(index, choice, kChoiceRole);
    }
};

// New groups named in the summary; more are counted only.
constexpr std::size_t kNamedGroups = 5;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Cuts at the first CR or LF; without one, find_first_of gives npos and the whole text is kept.
// Notes that begin with a line break give an empty text, even if later lines are filled.
QString firstLine(const std::string& notes) {
    return qs(notes.substr(0, notes.find_first_of("\r\n")));
}

// A side of a conflict in one cell: the name, then the first line of the notes.
QString sideText(const health::SiteText& site) {
    const QString notes = firstLine(site.notes);
    return notes.isEmpty() ? qs(site.name) : qs(site.name) + QStringLiteral(" — ") + notes;
}

QString summary(const health::MergeResult& r) {
    QStringList lines{QStringLiteral("合并完成。"),
                      QStringLiteral("新增的网站: %1 个").arg(r.added),
                      QStringLiteral("两份相同而跳过的网站: %1 个").arg(r.identical)};
    if (r.keptMine + r.tookTheirs + r.keptBoth > 0)
        lines << QStringLiteral(
                     "两份不同的网站: 保留本机的 %1 个, 采用另一份的 %2 个, 两份都保留 %3 个")
                     .arg(r.keptMine)
                     .arg(r.tookTheirs)
                     .arg(r.keptBoth);
    QString groups = QStringLiteral("新建的分组: %1 个").arg(r.createdGroups.size());
    // With 7 new groups the line gives the count 7, the first five names and then "..."; with
    // exactly 5 there are five names and no dots.
    if (!r.createdGroups.empty()) {
        QStringList names;
        for (std::size_t i = 0; i < r.createdGroups.size() && i < kNamedGroups; ++i)
            names << qs(r.createdGroups[i]);
        if (r.createdGroups.size() > kNamedGroups) names << QStringLiteral("...");
        groups += QStringLiteral(" (%1)").arg(names.join(QStringLiteral("、")));
    }
    lines << groups;
    if (r.withoutGroup > 0)
        lines << QStringLiteral("不属于任何分组而没有合并的网站: %1 个").arg(r.withoutGroup);
    if (r.changedMeanwhile > 0)
        lines
            << QStringLiteral("合并时本机刚被修改而保留原样的网站: %1 个").arg(r.changedMeanwhile);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

TForm_hb::TForm_hb(TForm_sites& sites)
    : QDialog(&sites, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      sites_(sites) {
    setObjectName(QStringLiteral("TForm_hb"));
    setWindowTitle(QStringLiteral("合并收藏文件"));
    setFont(forms::songti(12));

    auto* fileLabel = new QLabel(QStringLiteral("另一份数据文件:"), this);
    Edit_wj = new QLineEdit(this);
    Edit_wj->setObjectName(QStringLiteral("Edit_wj"));
    fileLabel->setBuddy(Edit_wj);
    Button_wj = forms::laidOutButton(this, "Button_wj", QStringLiteral("浏览..."));
    auto* passwordLabel = new QLabel(QStringLiteral("数据库密码:"), this);
    Edit_mm = new QLineEdit(this);
    Edit_mm->setObjectName(QStringLiteral("Edit_mm"));
    Edit_mm->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(Edit_mm);
    auto* passwordNote =
        new QLabel(QStringLiteral("那份数据文件旁边有它的设置文件 (.ini) 时不必填写。"), this);
    auto* fields = new QGridLayout;
    fields->addWidget(fileLabel, 0, 0);
    fields->addWidget(Edit_wj, 0, 1);
    fields->addWidget(Button_wj, 0, 2);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(Edit_mm, 1, 1);
    fields->addWidget(passwordNote, 2, 1, 1, 2);

    Label_jg = new QLabel(
        QStringLiteral("分组按名称对应, 网站按分组和网址对应; 只有另一份有的网站会加进来, "
                       "两份相同的网站跳过, 两份不同的网站列出来由您选择。另一份文件不会被修改。"
                       "两份来自同一份收藏 (复制过去的, 或同步过的) 时, 按同步的方式合并: "
                       "只在一份中做的修改直接采用, 两份都改过的以较晚的为准。"),
        this);
    Label_jg->setObjectName(QStringLiteral("Label_jg"));
    Label_jg->setWordWrap(true);

    TableWidget_ct = new QTableWidget(0, 5, this);
    TableWidget_ct->setObjectName(QStringLiteral("TableWidget_ct"));
    TableWidget_ct->setHorizontalHeaderLabels({QStringLiteral("分组"), QStringLiteral("网址"),
                                               QStringLiteral("本机的"), QStringLiteral("另一份的"),
                                               QStringLiteral("保留")});
    // Only the choices are edited.
    TableWidget_ct->setEditTriggers(
        QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
        QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    TableWidget_ct->setItemDelegateForColumn(kKeep, new ChoiceDelegate(TableWidget_ct));
    TableWidget_ct->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableWidget_ct->setSortingEnabled(false);
    TableWidget_ct->horizontalHeader()->setStretchLastSection(false);
    TableWidget_ct->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    for (const auto& [column, width] :
         {std::pair{kGroup, 80}, {kAddress, 180}, {kMine, 210}, {kTheirs, 210}, {kKeep, 110}})
        TableWidget_ct->horizontalHeader()->resizeSection(column, width);

    Button_bj = forms::laidOutButton(this, "Button_bj", QStringLiteral("都保留本机的"));
    Button_lyf = forms::laidOutButton(this, "Button_lyf", QStringLiteral("都采用另一份的"));
    Button_ld = forms::laidOutButton(this, "Button_ld", QStringLiteral("都保留两份"));
    Button_hb = forms::laidOutButton(this, "Button_hb", QStringLiteral("合并"));
    Button_hb->setDefault(true);
    Button_qx = forms::laidOutButton(this, "Button_qx", QStringLiteral("取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_bj);
    buttons->addWidget(Button_lyf);
    buttons->addWidget(Button_ld);
    buttons->addStretch(1);
    buttons->addWidget(Button_hb);
    buttons->addWidget(Button_qx);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Label_jg);
    layout->addWidget(TableWidget_ct, 1);
    layout->addLayout(buttons);
    resize(760, 300);
    forgetPlan();

    connect(Button_wj, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_hb::Button_wjClick));
    connect(Button_hb, &QPushButton::clicked, this,
            bound::guardedSlot(this, &TForm_hb::Button_hbClick));
    connect(Button_qx, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button_bj, &QPushButton::clicked, this, [this] { chooseAll(health::Keep::Mine); });
    connect(Button_lyf, &QPushButton::clicked, this, [this] { chooseAll(health::Keep::Theirs); });
    connect(Button_ld, &QPushButton::clicked, this, [this] { chooseAll(health::Keep::Both); });
    // Another file, or another password, needs reading anew.
    connect(Edit_wj, &QLineEdit::textEdited, this, &TForm_hb::forgetPlan);
    connect(Edit_mm, &QLineEdit::textEdited, this, &TForm_hb::forgetPlan);
}

TForm_hb::~TForm_hb() = default;

void TForm_hb::showModalFor(TForm_sites& sites) {
    // The merge works through connections of its own, which see only what is already stored, so an
    // edit still pending in the main window has to be written first.
    sites.commitModifiedSite();
    TForm_hb dialog(sites);
    dialog.exec();
}

// Makes the next press of 合并 read both files again. Emptying the table also deletes the choice
// boxes, so choices() then returns nothing and no answer can carry over to another plan.
void TForm_hb::forgetPlan() {
    plan_.reset();
    TableWidget_ct->setRowCount(0);
    TableWidget_ct->hide();
    for (QPushButton* b : {Button_bj, Button_lyf, Button_ld}) b->hide();
}

void TForm_hb::Button_wjClick() {
    const QString start = Edit_wj->text().isEmpty() ? QDir::homePath() : Edit_wj->text();
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("合并收藏文件"), start,
                                     QStringLiteral("数据文件 (*.dat);;所有文件 (*)"));
    if (file.isEmpty()) return;
    Edit_wj->setText(QDir::toNativeSeparators(file));
    // setText does not emit textEdited, so the connection that drops the plan on typing does not
    // cover a file picked here.
    forgetPlan();
}

// A press without a plan reads one and goes on to apply() only if there is nothing to ask. A plan
// survives a cancelled or failed apply(), so the next press writes with the same plan and the
// choices then set, without reading again.
void TForm_hb::Button_hbClick() {
    if (!plan_) {
        if (!readPlan()) return;
        if (!plan_->conflicts.empty()) {
            listConflicts();
            return;
        }
    }
    apply();
}

bool TForm_hb::readPlan() {
    const QString file = QDir::fromNativeSeparators(Edit_wj->text().trimmed());
    if (file.isEmpty()) {
        platform::showInfo(QStringLiteral("请填写要合并进来的数据文件。"));
        Edit_wj->setFocus();
        return false;
    }
    const QFileInfo info(file);
    if (!info.isFile()) {
        platform::showInfo(QStringLiteral("找不到文件 %1。").arg(file));
        Edit_wj->setFocus();
        return false;
    }
    if (info.canonicalFilePath() == QFileInfo(sites_.dataFilePath()).canonicalFilePath()) {
        platform::showInfo(QStringLiteral("%1 就是正在使用的数据文件, 请选择另一份。").arg(file));
        Edit_wj->setFocus();
        return false;
    }
    const std::string otherPath = file.toStdString();
    std::optional<std::string> password;
    if (!Edit_mm->text().isEmpty()) password = Edit_mm->text().toStdString();
    if (!password && !health::settingsBeside(otherPath)) {
        platform::showInfo(
            QStringLiteral("%1 旁边没有它的设置文件, 请填写那份数据文件的数据库密码。").arg(file));
        Edit_mm->setFocus();
        return false;
    }
    const store::Connection::Alike here = sites_.ADOConnection_sites.alike();
    health::MergePlan plan;
    bool shared = false;
    try {
        const bool done = forms::runInBackground(
            this, QStringLiteral("正在读取两份收藏..."), [&](const store::Progress& progress) {
                store::Connection other;
                health::openOtherDataFile(other, otherPath, password);
                store::Connection mine;
                mine.openAlike(here, store::Connection::Use::Reading);
                shared = sitesync::sharesHistory(mine, other);
                if (!shared) plan = health::planMerge(mine, other, progress);
            });
        if (!done) {
            platform::showInfo(QStringLiteral("合并已取消, 数据文件没有改变。"));
            return false;
        }
    } catch (const health::MergeError& e) {
        platform::showInfo(QString::fromStdString(e.what()));
        return false;
    }
    if (shared) {
        mergeSharedHistory(otherPath, password);
        return false;
    }
    plan_ = std::make_unique<health::MergePlan>(std::move(plan));
    return true;
}

void TForm_hb::mergeSharedHistory(const std::string& otherPath,
                                  const std::optional<std::string>& password) {
    sitesync::SyncSummary summary;
    writeMerge(
        [&](store::Connection& mine, const store::Progress& progress) {
            store::Connection other;
            health::openOtherDataFile(other, otherPath, password);
            summary = sitesync::mergeDataFile(mine, other, progress);
        },
        [&] { return QString::fromStdString(summary.mergedLine()); });
}

void TForm_hb::writeMerge(
    const std::function<void(store::Connection& mine, const store::Progress& progress)>& work,
    const std::function<QString()>& done) {
    const store::Connection::Alike here = sites_.ADOConnection_sites.alike();
    bool finished = false;
    try {
        finished = forms::runInBackground(this, QStringLiteral("正在合并..."),
                                          [&](const store::Progress& progress) {
                                              store::Connection mine;
                                              mine.openAlike(here, store::Connection::Use::Writing);
                                              work(mine, progress);
                                          });
    } catch (const health::MergeError& e) {
        platform::showInfo(QString::fromStdString(e.what()));
        return;
    } catch (const sitesync::SyncError& e) {
        platform::showInfo(QString::fromStdString(e.what()));
        return;
    }
    if (!finished) {
        platform::showInfo(QStringLiteral("合并已取消, 数据文件没有改变。"));
        return;
    }
    forms::rereadSites(sites_);
    platform::showInfo(done());
    accept();
}

void TForm_hb::listConflicts() {
    const auto& conflicts = plan_->conflicts;
    TableWidget_ct->setRowCount(static_cast<int>(conflicts.size()));
    for (int row = 0; row < static_cast<int>(conflicts.size()); ++row) {
        const health::MergeConflict& c = conflicts[static_cast<std::size_t>(row)];
        const auto cell = [&](int column, const QString& text, const QString& tip = {}) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(tip.isEmpty() ? text : tip);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            TableWidget_ct->setItem(row, column, item);
        };
        cell(kGroup, qs(c.group));
        cell(kAddress, qs(c.mine.address));
        cell(kMine, sideText(c.mine), qs(c.mine.name) + QLatin1Char('\n') + qs(c.mine.notes));
        cell(kTheirs, sideText(c.theirs),
             qs(c.theirs.name) + QLatin1Char('\n') + qs(c.theirs.notes));
        auto* keep = new QTableWidgetItem;
        setChoice(*keep, 0);
        TableWidget_ct->setItem(row, kKeep, keep);
    }
    TableWidget_ct->show();
    for (QPushButton* b : {Button_bj, Button_lyf, Button_ld}) b->show();
    Label_jg->setText(
        QStringLiteral("另一份会新增 %1 个网站, 跳过 %2 个相同的网站; 下面 %3 个网站两份不同, "
                       "请选择保留哪一份, 然后按\"合并\"。")
            .arg(plan_->additions.size())
            .arg(plan_->identical)
            .arg(conflicts.size()));
    // Wide enough for every column of the list.
    resize(std::max(width(), 880), std::max(height(), 480));
}

std::vector<health::Keep> TForm_hb::choices() const {
    std::vector<health::Keep> keep;
    for (int row = 0; row < TableWidget_ct->rowCount(); ++row) {
        const QTableWidgetItem* item = TableWidget_ct->item(row, kKeep);
        const int at = item ? item->data(kChoiceRole).toInt() : 0;
        keep.push_back(kChoices[static_cast<std::size_t>(std::clamp(at, 0, 2))]);
    }
    return keep;
}

void TForm_hb::chooseAll(health::Keep keep) {
    const int choice =
        static_cast<int>(std::find(kChoices.begin(), kChoices.end(), keep) - kChoices.begin());
    for (int row = 0; row < TableWidget_ct->rowCount(); ++row)
        if (QTableWidgetItem* item = TableWidget_ct->item(row, kKeep)) setChoice(*item, choice);
}

void TForm_hb::apply() {
    const std::vector<health::Keep> keep = choices();
    health::MergeResult result;
    writeMerge(
        [&](store::Connection& mine, const store::Progress& progress) {
            result = health::applyMerge(mine, *plan_, keep, progress);
        },
        [&] { return summary(result); });
}
