#include "forms/Unit_sites.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "bound/DataSource.h"
#include "bound/Guard.h"
#include "exchange/BrowserProfiles.h"
#include "exchange/GroupList.h"
#include "forms/AddressHint.h"
#include "forms/BookmarkTransfer.h"
#include "forms/FavoritesExport.h"
#include "forms/Fonts.h"
#include "forms/LinkLabel.h"
#include "forms/NotesFont.h"
#include "forms/ShortcutsFirst.h"
#include "forms/SitesCompaction.h"
#include "forms/SitesLayout.h"
#include "forms/Unit_cf.h"
#include "forms/Unit_dc.h"
#include "forms/Unit_dr.h"
#include "forms/Unit_fz.h"
#include "forms/Unit_gy.h"
#include "forms/Unit_hb.h"
#include "forms/Unit_jc.h"
#include "forms/Unit_tb.h"
#include "forms/Unit_xgmm.h"
#include "forms/Unit_xgyhm.h"
#include "forms/WindowSync.h"
#include "platform/FlatMenuStyle.h"
#include "platform/InternetShortcut.h"
#include "platform/KeepOnTop.h"
#include "platform/Messages.h"
#include "platform/SiteAddress.h"
#include "platform/UrlOpener.h"
#include "store/Compaction.h"
#include "store/Filter.h"
#include "store/Schema.h"
#include "store/SearchIndex.h"
#include "store/SearchMarks.h"
#include "store/ViewLoader.h"
#include "store/ViewOptions.h"

namespace {

using store::Filter;
using store::Value;
namespace names = store::names;
namespace row = store::names::settings;

const QString kTitle = QStringLiteral("青梧网站收藏 2.0");
// allGroupsShown compares the text of the group selector with this, so the stored name of that
// entry and the constant have to stay identical.
const QString kAll = QString::fromUtf8(names::kAllGroups);
// An entry of the search field list that is not a column name; search() tests for it and builds a
// filter over three columns instead.
const QString kCombined = QStringLiteral("综合");
// The title of the grid's column, and the name a new site starts with.
const QString kNameTitle = QStringLiteral("网站");
const char* const kNewSiteName = "网站";

// The store names its columns in UTF-8 bytes, while the bound controls and the list of search
// fields take QString.
QString field(const char* name) { return QString::fromUtf8(name); }

// The filter of the combined search within one group: the sites marked.
std::string markedFilterText() { return Filter::isTrue(names::kMark).text(); }

// The window's design bounds are its outer size; its controls are placed in
// a client area this much smaller.
constexpr int kFrameWidth = 12;
// Window sizes are stored as outer sizes: baocun adds both amounts and loadViewState takes them
// off again, so the two must stay in step. The design size of 878 by 612 gives a client area of
// 866 by 580.
constexpr int kFrameHeight = 32;

// How long after the sites are opened the search index is read.
constexpr int kSearchPreparationDelayMs = 1000;

// A layout that yields a negative width or height gives a control of size 0 on that side, so a
// width of -5 is set as 0.
void place(QWidget* w, const forms::Box& b) {
    w->setGeometry(b.left, b.top, std::max(0, b.width), std::max(0, b.height));
}

// The reverse of place: applyLayout uses it to feed the present box of a control back into the
// geometry.
forms::Box boxOf(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

// The parent owns the button. As a direct child of the form it is also among the widgets the
// form's destructor deletes ahead of the tables.
QPushButton* button(QWidget* parent, const char* name, const QString& text,
                    const QString& hint = {}) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(forms::songti(12));
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

// The colour is set in the label's own palette, so the text stays black whatever text colour the
// application's palette has.
QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(forms::songti(13));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    return l;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TForm_sites::TForm_sites(const QString& basePath, const store::InstallSettings& settings,
                         QWidget* parent)
    : QWidget(parent),
      ADOTable_yhb(ADOConnection_sites, "ADOTable_yhb", store::names::kAccount),
      ADOTable_chshh(ADOConnection_sites, "ADOTable_chshh", store::names::kSettings),
      ADOTable_sites(ADOConnection_sites, "ADOTable_sites", store::names::kSites),
      ADOTable_fz(ADOConnection_sites, "ADOTable_fz", store::names::kGroups),
      ADOTable_zhdfz(ADOConnection_sites, "ADOTable_zhdfz", store::names::kGroups),
      basePath_(basePath),
      settings_(settings),
      sitesView_(std::make_unique<store::ViewLoader>(
          ADOTable_sites,
          std::vector<std::string>{names::kSiteName, names::kAddress, names::kNotes},
          names::kSiteName, bound::guarded)),
      geometry_(std::make_unique<forms::SitesGeometry>(forms::SitesGeometry::design())),
      sync_(std::make_unique<forms::WindowSync>(*this)) {
    setObjectName(QStringLiteral("TForm_sites"));
    setWindowTitle(kTitle);
    setFont(forms::formFont());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The combo boxes are as narrow as designed; a slim arrow leaves their text room.
    setStyleSheet(QStringLiteral("QComboBox { padding: 0px 1px; }"));

    ADOTable_chshh.setFiltered(true);
    ADOTable_sites.setFiltered(true);
    ADOTable_zhdfz.setFiltered(true);
    ADOTable_zhdfz.setFilter(Filter::notEqual(names::kGroupName, Value(names::kAllGroups)));
    // Another copy of the program may edit the same sites.
    ADOTable_sites.setCheckedFields(
        {names::kSiteName, names::kAddress, names::kNotes, names::kSiteGroup},
        kNameTitle.toStdString());
    sitesView_->setLoadingChanged(
        [this](bool loading) { loading ? setCursor(Qt::BusyCursor) : unsetCursor(); });

    DataSource_yhb = new bound::DataSource(&ADOTable_yhb, this);
    DataSource_chshh = new bound::DataSource(&ADOTable_chshh, this);
    DataSource_sites = new bound::DataSource(&ADOTable_sites, this);
    DataSource_fz = new bound::DataSource(&ADOTable_fz, this);
    DataSource_zhdfz = new bound::DataSource(&ADOTable_zhdfz, this);

    createControls();
    // A hint when a committed address is another site's; it shows without blocking.
    auto* addressHint = new forms::AddressHint(ADOTable_sites, DBMemo_sites);
    ADOTable_sites.setAfterPost([this, addressHint] {
        addressHint->committed();
        ADOTable_sitesAfterPost();
    });
    bindControls();
    connectHandlers();
    notesFont_.font = forms::formFont();
    compact_ = store::compactInPlace;
    chooseFont_ = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this, QStringLiteral("字体"));
        if (ok) font = chosen;
        return ok;
    };
    placeControls();
    setMinimumSize(418 - kFrameWidth, 231 - kFrameHeight);
    move(213, 195);
    resize(878 - kFrameWidth, 612 - kFrameHeight);
}

// Whatever is bound to a table goes before the tables do: first the controls
// (a cell editor hands its text over while it goes), then the data sources.
// The tables and the connection are members and go after this body.
TForm_sites::~TForm_sites() {
    // Left to Qt, the children would go in the base class destructor, after the tables they are
    // bound to. Only direct children are listed because each deletes its own children; a recursive
    // list would hold pointers that are dangling by the time the loop reaches them.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    for (bound::DataSource* source :
         {DataSource_yhb, DataSource_chshh, DataSource_sites, DataSource_fz, DataSource_zhdfz})
        delete source;
}

void TForm_sites::createControls() {
    Label_fz = label(this, "Label_fz", QStringLiteral("分组"));
    DBLookupComboBox_fz = new bound::DBLookupComboBox(this);
    DBLookupComboBox_fz->setObjectName(QStringLiteral("DBLookupComboBox_fz"));
    DBLookupComboBox_fz->setMaxVisibleItems(32);
    DBLookupComboBox_fz->setFont(forms::songti(12));
    Button_zj = button(this, "Button_zj", QStringLiteral("增加"));
    Button_shch = button(this, "Button_shch", QStringLiteral("删除"));
    Button_bc = button(this, "Button_bc", QStringLiteral("保存"));
    CheckBox_hh = new QCheckBox(QStringLiteral("自动换行"), this);
    CheckBox_hh->setObjectName(QStringLiteral("CheckBox_hh"));
    CheckBox_hh->setToolTip(QStringLiteral("自动换行"));
    CheckBox_hh->setChecked(true);
    CheckBox_hh->setFont(forms::songti(12));
    CheckBox_qm = new QCheckBox(QStringLiteral("最前面"), this);
    CheckBox_qm->setObjectName(QStringLiteral("CheckBox_qm"));
    CheckBox_qm->setToolTip(QStringLiteral("窗口保持最前面"));
    CheckBox_qm->setFont(forms::songti(12));
    Button_fz = button(this, "Button_fz", QStringLiteral("分组"), QStringLiteral("设置分组"));
    Button_zt = button(this, "Button_zt", QStringLiteral("字体"), QStringLiteral("设置字体"));
    Button_ys = button(this, "Button_ys", QStringLiteral("压缩"), QStringLiteral("压缩数据文件"));
    Button_yh = button(this, "Button_yh", QStringLiteral("用户"), QStringLiteral("修改用户名"));
    Button_mm = button(this, "Button_mm", QStringLiteral("密码"), QStringLiteral("修改密码"));
    Button_gy = button(this, "Button_gy", QStringLiteral("关于"), QStringLiteral("关于网站收藏"));
    Button_tch = button(this, "Button_tch", QStringLiteral("退出"), QStringLiteral("退出系统"));

    DBGrid_bg = new bound::DBGrid(this);
    DBGrid_bg->setObjectName(QStringLiteral("DBGrid_bg"));
    DBGrid_bg->setFont(forms::songti(12));
    DBGrid_bg->horizontalHeader()->setFont(forms::formFont());
    Label_zd = label(this, "Label_zd", QStringLiteral("转到"));
    Label_zd->setToolTip(QStringLiteral("移动当前记录到"));
    DBLookupComboBox_zhdfz = new bound::DBLookupComboBox(this);
    DBLookupComboBox_zhdfz->setObjectName(QStringLiteral("DBLookupComboBox_zhdfz"));
    DBLookupComboBox_zhdfz->setMaxVisibleItems(32);
    DBLookupComboBox_zhdfz->setFont(forms::songti(12));
    Label_ss = label(this, "Label_ss", QStringLiteral("搜索"));
    DBComboBox_sszd = new bound::DBComboBox(this);
    DBComboBox_sszd->setObjectName(QStringLiteral("DBComboBox_sszd"));
    DBComboBox_sszd->setMaxVisibleItems(32);
    DBComboBox_sszd->setFont(forms::songti(12));
    DBComboBox_sszd->addItems(
        {field(names::kSiteName), field(names::kAddress), field(names::kNotes), kCombined});
    Label_bh = label(this, "Label_bh", QStringLiteral("包含"));
    DBEdit_ssnr = new bound::DBEdit(this);
    DBEdit_ssnr->setObjectName(QStringLiteral("DBEdit_ssnr"));
    DBEdit_ssnr->setFont(forms::formFont());
    Label_sites = new forms::LinkLabel(QStringLiteral("网址"), this);
    Label_sites->setObjectName(QStringLiteral("Label_sites"));
    Label_sites->setFont(forms::songti(13));
    DBMemo_sites = new bound::DBMemo(this);
    DBMemo_sites->setObjectName(QStringLiteral("DBMemo_sites"));
    DBMemo_sites->setFont(forms::songti(14));
    DBMemo_sites->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBMemo_sites->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBMemo_nr = new bound::DBMemo(this);
    DBMemo_nr->setObjectName(QStringLiteral("DBMemo_nr"));
    DBMemo_nr->setFont(forms::songti(14));
    DBMemo_nr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo_nr->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // The hidden menu carries the two shortcuts only.
    MainMenu = new QMenu(QStringLiteral("菜单"), this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    menu_bc = MainMenu->addAction(QStringLiteral("保存"));
    menu_bc->setObjectName(QStringLiteral("menu_bc"));
    menu_bc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu_qx = MainMenu->addAction(QStringLiteral("全选"));
    menu_qx->setObjectName(QStringLiteral("menu_qx"));
    menu_qx->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // Esc drops an edit whose commit met a change by another window,
    // wherever the user typed it, and shows the site as stored; only then.
    dropConflictedEdit_ = new QAction(this);
    dropConflictedEdit_->setShortcut(QKeySequence(Qt::Key_Escape));
    dropConflictedEdit_->setEnabled(false);
    for (QAction* a : {menu_bc, menu_qx, dropConflictedEdit_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    PopupMenu_sites = new QMenu(this);
    PopupMenu_sites->setObjectName(QStringLiteral("PopupMenu_sites"));
    open = PopupMenu_sites->addAction(QStringLiteral("打开网站"));
    open->setObjectName(QStringLiteral("open"));
    shoucangjia = PopupMenu_sites->addAction(QStringLiteral("添加到收藏夹"));
    shoucangjia->setObjectName(QStringLiteral("shoucangjia"));
    PopupMenu_sites->addSeparator();
    daoru = PopupMenu_sites->addAction(QStringLiteral("导入…"));
    daoru->setObjectName(QStringLiteral("daoru"));
    daochu = PopupMenu_sites->addAction(QStringLiteral("导出书签文件…"));
    daochu->setObjectName(QStringLiteral("daochu"));
    PopupMenu_sites->addSeparator();
    // Keeping the collection healthy, each in a dialog of its own.
    const auto healthEntry = [this](const char* name, const QString& text, auto showModalFor) {
        QAction* a = PopupMenu_sites->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this,
                bound::guardedSlot([this, showModalFor] { showModalFor(*this); }));
    };
    healthEntry("chongfu", QStringLiteral("查找重复网站…"), &TForm_cf::showModalFor);
    healthEntry("jiancha", QStringLiteral("检查链接…"), &TForm_jc::showModalFor);
    healthEntry("hebing", QStringLiteral("合并收藏文件…"), &TForm_hb::showModalFor);
    healthEntry("tongbu", QStringLiteral("同步…"), &TForm_tb::showModalFor);
    PopupMenu_sites->addSeparator();
    pinyin = PopupMenu_sites->addAction(QStringLiteral("拼音和繁简也能找到"));
    pinyin->setObjectName(QStringLiteral("pinyin"));
    pinyin->setCheckable(true);
    platform::FlatMenuStyle::apply(MainMenu);
    platform::FlatMenuStyle::apply(PopupMenu_sites);
    DBGrid_bg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid_bg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu_sites->popup(DBGrid_bg->viewport()->mapToGlobal(at));
    });

    const QList<QWidget*> order = {
        DBLookupComboBox_fz, Button_zj,   Button_shch, Button_bc,   CheckBox_hh,
        CheckBox_qm,         Button_fz,   Button_zt,   Button_ys,   Button_yh,
        Button_mm,           Button_gy,   Button_tch,  DBGrid_bg,   DBLookupComboBox_zhdfz,
        DBComboBox_sszd,     DBEdit_ssnr, DBMemo_nr,   DBMemo_sites};
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    for (QWidget* w : {static_cast<QWidget*>(Label_fz), static_cast<QWidget*>(Label_zd),
                       static_cast<QWidget*>(Label_ss), static_cast<QWidget*>(Label_bh),
                       static_cast<QWidget*>(Label_sites)})
        w->setFocusPolicy(Qt::NoFocus);
}

// Ties the controls to tables and columns. A lookup box has two sources: the list it shows and the
// row its choice is written to. Both boxes list groups, but DBLookupComboBox_fz writes to the
// settings row, which changes the group in view, while DBLookupComboBox_zhdfz writes to the
// current site, which moves that site.
void TForm_sites::bindControls() {
    DBLookupComboBox_fz->setList(DataSource_fz, field(names::kGroupId), field(names::kGroupName));
    DBLookupComboBox_fz->bind(DataSource_chshh, field(row::kGroup));
    // currentGroupId and Button_zjClick take the group from the current row of ADOTable_fz, so
    // that table has to stand on the group the selector shows.
    DBLookupComboBox_fz->setFollowList(true);
    DBGrid_bg->setDataSource(DataSource_sites);
    // This is the grid's one column; placeControls and shuaxin address it by index 0.
    DBGrid_bg->setColumns({{field(names::kSiteName), kNameTitle}});
    DBLookupComboBox_zhdfz->setList(DataSource_zhdfz, field(names::kGroupId),
                                    field(names::kGroupName));
    DBLookupComboBox_zhdfz->bind(DataSource_sites, field(names::kSiteGroup));
    DBComboBox_sszd->bind(DataSource_chshh, field(row::kSearchField));
    DBEdit_ssnr->bind(DataSource_chshh, field(row::kSearchText));
    DBMemo_sites->bind(DataSource_sites, field(names::kAddress));
    DBMemo_nr->bind(DataSource_sites, field(names::kNotes));
}

void TForm_sites::connectHandlers() {
    using bound::guardedSlot;
    const auto on = [this](auto* sender, auto signal, void (TForm_sites::*handler)()) {
        connect(sender, signal, this, guardedSlot(this, handler));
    };
    on(DBLookupComboBox_fz, &bound::DBLookupComboBox::entryChosen,
       &TForm_sites::DBLookupComboBox_fzEntryChosen);
    on(Button_zj, &QPushButton::clicked, &TForm_sites::Button_zjClick);
    on(Button_shch, &QPushButton::clicked, &TForm_sites::Button_shchClick);
    on(Button_bc, &QPushButton::clicked, &TForm_sites::Button_bcClick);
    on(menu_bc, &QAction::triggered, &TForm_sites::Button_bcClick);
    on(menu_qx, &QAction::triggered, &TForm_sites::selectAllNotes);
    on(DBMemo_nr, &bound::DBMemo::doubleClicked, &TForm_sites::selectAllNotes);
    on(DBGrid_bg, &bound::DBGrid::exited, &TForm_sites::DBGrid_bgExit);
    connect(DBGrid_bg, &bound::DBGrid::titleClicked, this,
            [this](const QString& field) { bound::guarded([&] { DBGrid_bgTitleClick(field); }); });
    on(DBLookupComboBox_zhdfz, &bound::DBLookupComboBox::entryChosen,
       &TForm_sites::DBLookupComboBox_zhdfzEntryChosen);
    connect(Button_tch, &QPushButton::clicked, this, &QWidget::close);
    on(Button_zt, &QPushButton::clicked, &TForm_sites::Button_ztClick);
    connect(Button_fz, &QPushButton::clicked, this,
            guardedSlot([this] { TForm_fz::showModalFor(*this); }));
    connect(Button_gy, &QPushButton::clicked, this,
            guardedSlot([this] { TForm_gy::showModalFor(*this); }));
    connect(Button_yh, &QPushButton::clicked, this,
            guardedSlot([this] { TForm_xgyhm::showModalFor(*this); }));
    connect(Button_mm, &QPushButton::clicked, this,
            guardedSlot([this] { TForm_xgmm::showModalFor(*this); }));
    on(Button_ys, &QPushButton::clicked, &TForm_sites::Button_ysClick);
    on(shoucangjia, &QAction::triggered, &TForm_sites::shoucangjiaClick);
    on(daoru, &QAction::triggered, &TForm_sites::daoruClick);
    on(daochu, &QAction::triggered, &TForm_sites::daochuClick);
    on(pinyin, &QAction::triggered, &TForm_sites::pinyinClick);
    // The user's clicks; the load of the view state runs the same handlers
    // itself, so that its errors end the load.
    on(CheckBox_hh, &QCheckBox::clicked, &TForm_sites::CheckBox_hhClick);
    on(CheckBox_qm, &QCheckBox::clicked, &TForm_sites::CheckBox_qmClick);
    on(Label_sites, &forms::LinkLabel::clicked, &TForm_sites::openCurrentSite);
    on(open, &QAction::triggered, &TForm_sites::openCurrentSite);
    DBEdit_ssnr->installEventFilter(this);
    new forms::ShortcutsFirst(this, {menu_bc, menu_qx, dropConflictedEdit_});
    connect(dropConflictedEdit_, &QAction::triggered, this,
            bound::guardedSlot([this] { ADOTable_sites.cancel(); }));
    ADOTable_sites.addListener([this](const store::TableChange& change) {
        if (change.event == store::TableEvent::Conflicted ||
            change.event == store::TableEvent::StateChanged ||
            change.event == store::TableEvent::Closed)
            dropConflictedEdit_->setEnabled(ADOTable_sites.conflicted());
    });
}

void TForm_sites::Button_ysClick() {
    const bool done = forms::compactSites(
        ADOConnection_sites, basePath_, settings_.databasePassword,
        [this] {
            // Compaction needs the file to itself.
            sitesView_->stopAndWait();
            sync_->stopAndWait();
            // Disconnecting drops a pending edit; what was typed is kept instead.
            if (ADOTable_sites.active()) commitModifiedSite();
            baocun();
        },
        [this] { FormCreate(); }, this, compact_);
    if (!done) platform::showInfo(QStringLiteral("压缩已取消, 数据文件没有改变。"));
}

void TForm_sites::shoucangjiaClick() {
    forms::exportFavorites(ADOTable_chshh, ADOTable_sites, DBLookupComboBox_fz->currentText(), this,
                           platform::writeInternetShortcut);
}

void TForm_sites::daoruClick() {
    // The import reads the file as stored; what was typed is stored first.
    commitModifiedSite();
    std::optional<long long> shown;
    if (!allGroupsShown() && ADOTable_fz.active()) shown = ADOTable_fz.integer(names::kGroupId);
    TForm_dr dialog(this, exchange::GroupList(ADOConnection_sites).groups(), shown,
                    exchange::BrowserProfiles::find());
    if (dialog.exec() != QDialog::Accepted) return;
    const exchange::ImportOptions options = dialog.options();
    const std::optional<exchange::ImportResult> result =
        forms::importBookmarks(ADOConnection_sites.alike(), dialog.source(), options, this);
    if (!result) {
        platform::showInfo(QStringLiteral("导入已取消, 数据文件没有改变。"));
        return;
    }
    showImportedSites(result->outsideGroup ? std::optional(result->outsideGroup->id)
                                           : options.targetGroup);
    platform::showInfo(forms::importSummary(*result));
}

// Both tables read the same groups, so both are read again to pick up added ones. A table that is
// closed stays closed.
void TForm_sites::reopenGroupLists() {
    for (store::Table* t : {&ADOTable_fz, &ADOTable_zhdfz}) {
        if (!t->active()) continue;
        t->close();
        t->open();
    }
}

// Reads the groups before selecting one, because the target may be a group the import has just
// made and the selector can show only what its list holds.
void TForm_sites::showImportedSites(std::optional<long long> targetGroup) {
    reopenGroupLists();
    // The group selector follows the settings row's group.
    if (targetGroup) {
        ADOTable_chshh.edit();
        ADOTable_chshh.setField(row::kGroup, Value(*targetGroup));
        ADOTable_chshh.post();
    }
    // The group shown anew reads its sites; the same group is read again for
    // the new ones.
    const std::string shown = ADOTable_sites.filterText();
    applyGroup();
    if (ADOTable_sites.filterText() == shown) ADOTable_sites.refresh();
    prepareSearchSoon();
}

void TForm_sites::daochuClick() {
    commitModifiedSite();
    const long long all = store::siteCount(ADOConnection_sites);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    TForm_dc dialog(this, static_cast<int>(all), ADOTable_sites.recordCount(),
                    QDir(folder).filePath(QStringLiteral("网站收藏.html")));
    if (dialog.exec() != QDialog::Accepted) return;
    std::optional<std::vector<long long>> rowids;
    if (dialog.sitesInViewOnly()) {
        const std::vector<std::int64_t>& inView = ADOTable_sites.viewRowids();
        rowids.emplace(inView.begin(), inView.end());
    }
    const std::optional<exchange::ExportResult> result =
        forms::exportBookmarks(ADOConnection_sites.alike(), dialog.path(), rowids, this);
    if (!result) {
        platform::showInfo(QStringLiteral("导出已取消, 没有写入文件。"));
        return;
    }
    platform::showInfo(forms::exportSummary(*result, dialog.path()));
}

// A closed table gives an empty address, for which dakai does nothing.
void TForm_sites::openCurrentSite() {
    dakai(qs(ADOTable_sites.active() ? ADOTable_sites.text(names::kAddress) : ""));
}

bool TForm_sites::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBEdit_ssnr) {
        if (event->type() == QEvent::MouseButtonPress) {
            bound::guarded([this] { search(); });
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            DBEdit_ssnr->selectAll();
            return true;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                bound::guarded([this] { search(); });
            else
                sitesView_->dropSearch();  // the user types on: the search under way is not wanted
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- geometry -------------------------------------------------------------------

void TForm_sites::placeControls() {
    const forms::SitesGeometry& g = *geometry_;
    place(Label_fz, g.Label_fz);
    place(DBLookupComboBox_fz, g.DBLookupComboBox_fz);
    place(Button_zj, g.Button_zj);
    place(Button_shch, g.Button_shch);
    place(Button_bc, g.Button_bc);
    place(CheckBox_hh, g.CheckBox_hh);
    place(CheckBox_qm, g.CheckBox_qm);
    // The order must match that of g.rightButtons, whose boxes are taken by index.
    const QList<QPushButton*> right = {Button_fz, Button_zt, Button_ys, Button_yh,
                                       Button_mm, Button_gy, Button_tch};
    for (int i = 0; i < right.size(); ++i) place(right[i], g.rightButtons[i]);
    place(DBGrid_bg, g.DBGrid_bg);
    place(Label_zd, g.Label_zd);
    place(DBLookupComboBox_zhdfz, g.DBLookupComboBox_zhdfz);
    place(Label_ss, g.Label_ss);
    place(DBComboBox_sszd, g.DBComboBox_sszd);
    place(Label_bh, g.Label_bh);
    place(DBEdit_ssnr, g.DBEdit_ssnr);
    place(Label_sites, g.Label_sites);
    place(DBMemo_sites, g.DBMemo_sites);
    place(DBMemo_nr, g.DBMemo_nr);
    DBGrid_bg->setColumnWidth(0, g.gridColumnWidth);
    CheckBox_hh->setVisible(g.checkBoxesVisible);
    CheckBox_qm->setVisible(g.checkBoxesVisible);
}

void TForm_sites::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

// geometry_ goes in with the boxes of the last layout and comes out with those for the present
// client size. Three boxes are taken from the controls first, so the layout works from where they
// really are.
void TForm_sites::applyLayout() {
    forms::SitesGeometry& g = *geometry_;
    g.Label_fz = boxOf(Label_fz);
    g.CheckBox_hh = boxOf(CheckBox_hh);
    g.CheckBox_qm = boxOf(CheckBox_qm);
    forms::layoutSites(width(), height(), g);
    placeControls();
}

// ---- opening and closing ------------------------------------------------------------

std::string TForm_sites::dataFileConnectionString() const {
    return store::Connection::connectionString(dataFilePath().toStdString(),
                                               settings_.databasePassword);
}

// The settings table opens before the sites, because the first filter and sort of the sites come
// from its row.
void TForm_sites::openStore() {
    // After a compaction the connection comes back open: the file was
    // opened again on the compaction's thread.
    if (!ADOConnection_sites.connected()) {
        ADOConnection_sites.setConnectionString(dataFileConnectionString());
        ADOConnection_sites.open();
    }
    ADOTable_yhb.open();
    ADOTable_chshh.open();
    // The sites open on the saved group and in the saved sort, which the
    // opening applies next anyway: the rows of a view, whose reading grows
    // with the collection, are not read only to be read again at once.
    const auto& saved = ADOTable_chshh.columns();
    // False when there is no settings row or the data file lacks the column. The sites then open
    // without that filter or sort instead of failing on a missing field.
    const auto savedField = [&](const char* field) {
        return !ADOTable_chshh.isEmpty() &&
               std::find(saved.begin(), saved.end(), field) != saved.end();
    };
    // The group is passed as text, just as applyGroup passes it, so that both build the same
    // filter for the same group.
    if (savedField(row::kGroup))
        ADOTable_sites.setFilter(
            Filter::equal(names::kSiteGroup, Value(ADOTable_chshh.text(row::kGroup))));
    if (savedField(row::kSort)) ADOTable_sites.setDefaultSort(ADOTable_chshh.text(row::kSort));
    ADOTable_sites.open();
    ADOTable_fz.open();
    ADOTable_zhdfz.open();
}

void TForm_sites::FormCreate() {
    openStore();
    loadViewState();
    shuaxin();
    DBLookupComboBox_fzEntryChosen();
    // The saved pointer counts from the first site of the view.
    sitesView_->moveToWhenShown(static_cast<int>(ADOTable_chshh.integer(row::kPointer)));
    prepareSearchSoon();
}

void TForm_sites::prepareSearchSoon() {
    // Not at once: the start stays quick, and a short session reads nothing.
    QTimer::singleShot(kSearchPreparationDelayMs, this, bound::guardedSlot([this] {
                           if (ADOConnection_sites.connected())
                               sitesView_->index().readyOrStartReading();
                       }));
}

void TForm_sites::baocun() {
    // The sort saved is also the one the sites reopen with.
    ADOTable_sites.rememberSort();
    ADOTable_chshh.edit();
    ADOTable_chshh.setField(row::kSort, Value(ADOTable_sites.defaultSort()));
    // While the view the saved pointer counts in is read, the pointer stays.
    ADOTable_chshh.setField(row::kPointer, Value(sitesView_->position()));
    ADOTable_chshh.setField(row::kLeft, Value(x()));
    ADOTable_chshh.setField(row::kTop, Value(y()));
    ADOTable_chshh.setField(row::kWidth, Value(width() + kFrameWidth));
    ADOTable_chshh.setField(row::kHeight, Value(height() + kFrameHeight));
    ADOTable_chshh.post();
}

void TForm_sites::closeEvent(QCloseEvent* event) {
    // The view is saved first; an error in the save is reported and the
    // window still closes, so that the program can always be ended.
    bound::guarded([this] {
        if (ADOTable_chshh.active() && ADOTable_sites.active()) baocun();
    });
    // Then what changed here goes to the other computers, if the user wants.
    bound::guarded([this] { sync_->atExit(); });
    QWidget::closeEvent(event);
}

void TForm_sites::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown after the sign-in: what the other computers changed comes in.
    if (shownBefore_) return;
    shownBefore_ = true;
    bound::guarded([this] { sync_->atStart(); });
}

// ---- view state -------------------------------------------------------------------------

namespace {

// Red sits in the lowest byte, then green, then blue, the reverse of the usual RGB notation:
// 0x0000FF is pure red and 0xFF0000 pure blue. A system colour has no such bytes and becomes the
// application's text colour.
QColor colorOf(unsigned color) {
    if (forms::isSystemColor(color)) return QApplication::palette().color(QPalette::Text);
    return QColor(static_cast<int>(color & 0xff), static_cast<int>((color >> 8) & 0xff),
                  static_cast<int>((color >> 16) & 0xff));
}

// Reads the same ten columns that writeNotesFont stores. The style flags stay text here, and
// turning them into a font is left to loadNotesFont.
forms::NotesFontFields readNotesFont(const store::Table& t) {
    forms::NotesFontFields f;
    f.charset = t.integer(row::kCharset);
    f.color = t.integer(row::kColor);
    f.height = t.integer(row::kFontHeight);
    f.name = t.text(row::kFontName);
    f.size = t.integer(row::kFontSize);
    f.pitch = t.text(row::kPitch);
    f.bold = t.text(row::kBold);
    f.italic = t.text(row::kItalic);
    f.underline = t.text(row::kUnderline);
    f.strikeout = t.text(row::kStrikeout);
    return f;
}

// Sets fields only. The caller puts the table into edit state before and posts afterwards, as
// Button_ztClick does.
void writeNotesFont(store::Table& t, const forms::NotesFontFields& f) {
    t.setField(row::kCharset, Value(f.charset));
    t.setField(row::kColor, Value(f.color));
    t.setField(row::kFontHeight, Value(f.height));
    t.setField(row::kFontName, Value(f.name));
    t.setField(row::kFontSize, Value(f.size));
    t.setField(row::kPitch, Value(f.pitch));
    t.setField(row::kBold, Value(f.bold));
    t.setField(row::kItalic, Value(f.italic));
    t.setField(row::kUnderline, Value(f.underline));
    t.setField(row::kStrikeout, Value(f.strikeout));
}

}  // namespace

void TForm_sites::loadViewState() {
    store::Table& t = ADOTable_chshh;
    move(static_cast<int>(t.integer(row::kLeft)), static_cast<int>(t.integer(row::kTop)));
    resize(static_cast<int>(t.integer(row::kWidth)) - kFrameWidth,
           static_cast<int>(t.integer(row::kHeight)) - kFrameHeight);

    // Setting a check box to another state runs its handler, as a click does.
    const auto setOption = [this](QCheckBox* box, bool on, void (TForm_sites::*handler)()) {
        if (box->isChecked() == on) return;
        box->setChecked(on);
        (this->*handler)();
    };
    setOption(CheckBox_qm, t.boolean(row::kOnTop), &TForm_sites::CheckBox_qmClick);
    setOption(CheckBox_hh, t.boolean(row::kWordWrap), &TForm_sites::CheckBox_hhClick);

    forms::loadNotesFont(readNotesFont(t), notesFont_);
    applyNotesFont();

    ADOTable_sites.setDefaultSort(t.text(row::kSort));
    pinyin->setChecked(store::readViewOption(ADOConnection_sites, names::viewOptions::kFindAsTyped)
                           .value_or(Value(false))
                           .asBool());
}

void TForm_sites::applyNotesFont() {
    DBMemo_nr->setFont(notesFont_.font);
    QPalette p = DBMemo_nr->palette();
    p.setColor(QPalette::Text, colorOf(notesFont_.color));
    DBMemo_nr->setPalette(p);
}

// Starts the dialog from the font the notes have now, then applies the choice and stores it at
// once. QFontDialog offers no colour, so notesFont_.color stays as it was.
void TForm_sites::Button_ztClick() {
    QFont font = DBMemo_nr->font();
    if (!chooseFont_(font)) return;
    // Worked out before notesFont_ takes the new font, because the function is also given the
    // previous settings.
    const forms::NotesFontFields fields = forms::notesFontFields(font, notesFont_);
    notesFont_.font = font;
    notesFont_.pitch = QString::fromStdString(fields.pitch);
    applyNotesFont();
    ADOTable_chshh.edit();
    writeNotesFont(ADOTable_chshh, fields);
    ADOTable_chshh.post();
}

// Without wrapping a line can run past the edge of the notes, so the horizontal scroll bar is
// shown for that mode. The choice is stored at once and does not wait for the window to close.
void TForm_sites::CheckBox_hhClick() {
    const bool wrap = CheckBox_hh->isChecked();
    DBMemo_nr->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    DBMemo_nr->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    ADOTable_chshh.edit();
    ADOTable_chshh.setField(row::kWordWrap, Value(wrap));
    ADOTable_chshh.post();
}

// Kept at once, as the two options of the check boxes are.
void TForm_sites::pinyinClick() {
    store::saveViewOption(ADOConnection_sites, names::viewOptions::kFindAsTyped,
                          Value(pinyin->isChecked()));
    // A search in force, or on its way, is made again the new way.
    if (ADOTable_sites.filter().searchesText() ||
        ADOTable_sites.filterText() == markedFilterText() || sitesView_->loadingSearch())
        search();
}

Filter::Matching TForm_sites::searchMatching() const {
    return pinyin->isChecked() ? Filter::Matching::AsTyped : Filter::Matching::Literal;
}

void TForm_sites::CheckBox_qmClick() {
    const bool onTop = CheckBox_qm->isChecked();
    platform::setKeepOnTop(this, onTop);
    ADOTable_chshh.edit();
    ADOTable_chshh.setField(row::kOnTop, Value(onTop));
    ADOTable_chshh.post();
}

// ---- group selection, editing and sorting ----------------------------------------------

bool TForm_sites::allGroupsShown() const { return DBLookupComboBox_fz->currentText() == kAll; }

// Returns the id as text, from the current row of ADOTable_fz and not from the selector, so it is
// right only while that table follows the selector. Empty when the table is closed.
QString TForm_sites::currentGroupId() const {
    return ADOTable_fz.active() ? qs(ADOTable_fz.text(names::kGroupId)) : QString();
}

void TForm_sites::applyGroup() {
    if (!allGroupsShown()) {
        yunxuzengjia = true;
        sitesView_->show(Filter::equal(names::kSiteGroup, Value(currentGroupId().toStdString())));
    } else {
        sitesView_->show(Filter());
    }
}

void TForm_sites::DBLookupComboBox_fzEntryChosen() { applyGroup(); }

// Adds a site only in the plain view of one group: under all groups there is no group to give it.
// The site is posted with a group and a starting name at once, so it is already a stored row when
// the user begins to edit it.
void TForm_sites::Button_zjClick() {
    if (allGroupsShown() || !yunxuzengjia) return;
    ADOTable_sites.insert();
    // The id of the group in view keeps the new row inside the present filter.
    ADOTable_sites.setField(names::kSiteGroup, Value(ADOTable_fz.integer(names::kGroupId)));
    ADOTable_sites.setField(names::kSiteName, Value(kNewSiteName));
    ADOTable_sites.post();
    DBGrid_bg->focusCurrentCell();
}

void TForm_sites::Button_shchClick() {
    if (ADOTable_sites.recordCount() > 0) ADOTable_sites.remove();
}

// Posts any open edit or insert, even one without changes, unlike commitModifiedSite. In browse
// state there is nothing to post.
void TForm_sites::Button_bcClick() {
    const auto state = ADOTable_sites.state();
    if (state == store::TableState::Edit || state == store::TableState::Insert)
        ADOTable_sites.post();
}

// The signal can arrive while the grid still holds the focus; the user has then not left it, and
// the edit stays open.
void TForm_sites::DBGrid_bgExit() {
    if (DBGrid_bg->holdsFocus()) return;
    Button_bcClick();
}

// The binding has written the chosen group into the current site. Posting here stores the move at
// once, and under the filter of a single group the site then leaves the view.
void TForm_sites::DBLookupComboBox_zhdfzEntryChosen() {
    if (ADOTable_sites.state() != store::TableState::Browse) ADOTable_sites.post();
}

// Posts only what was really changed and leaves an untouched edit or insert alone. A post runs
// ADOTable_sitesAfterPost, which may reopen the table, so the current row may differ afterwards.
void TForm_sites::commitModifiedSite() {
    if (ADOTable_sites.state() != store::TableState::Browse && ADOTable_sites.modified())
        ADOTable_sites.post();
}

void TForm_sites::DBGrid_bgTitleClick(const QString& field) {
    // What was typed into the current site is committed first, not lost.
    commitModifiedSite();
    // The texts are compared exactly. The first click on a column gives ASC, the second DESC and
    // the third ASC again; a sort by something else leads to ASC too.
    const std::string ascending = field.toStdString() + " ASC";
    ADOTable_sites.setSort(ADOTable_sites.sort() != ascending ? ascending
                                                              : field.toStdString() + " DESC");
    shuaxin();
}

// Puts an arrow in the grid title when the sort in force is exactly the site name, up or down; any
// other sort shows the plain title. It has to run after each change of the sort, as nothing else
// updates the arrow.
void TForm_sites::shuaxin() {
    const std::string sorted = ADOTable_sites.sort();
    QString title = kNameTitle;
    if (sorted == std::string(names::kSiteName) + " ASC") title = kNameTitle + QStringLiteral(" ▲");
    if (sorted == std::string(names::kSiteName) + " DESC")
        title = kNameTitle + QStringLiteral(" ▼");
    DBGrid_bg->setColumnTitle(0, title);
}

void TForm_sites::selectAllNotes() { DBMemo_nr->selectAll(); }

// ---- search ------------------------------------------------------------------------

void TForm_sites::search() {
    const std::string text = DBEdit_ssnr->text().toStdString();
    if (text.empty()) {
        applyGroup();
        return;
    }
    yunxuzengjia = false;
    // A search field the list does not hold (an empty or foreign saved value) searches the names.
    QString searched = DBComboBox_sszd->currentText();
    if (DBComboBox_sszd->findText(searched) < 0) searched = field(names::kSiteName);
    const bool combined = searched == kCombined;
    const Filter::Matching how = searchMatching();
    const Filter contains = combined ? Filter::anyOf({Filter::contains(names::kSiteName, text, how),
                                                      Filter::contains(names::kAddress, text, how),
                                                      Filter::contains(names::kNotes, text, how)})
                                     : Filter::contains(searched.toStdString(), text, how);
    if (allGroupsShown()) {
        sitesView_->show(contains);
    } else if (!combined) {
        sitesView_->show(Filter::allOf(
            {Filter::equal(names::kSiteGroup, Value(currentGroupId().toStdString())), contains}));
    } else {
        sitesView_->stop();
        shaixuan();
        ADOTable_sites.setFilter(Filter::isTrue(names::kMark));
    }
}

void TForm_sites::shaixuan(std::optional<std::string> sort) {
    // Reopening drops a pending edit; what was typed into the site is committed first.
    commitModifiedSite();
    ADOQuery.setConnection(ADOConnection_sites);
    store::markMatches(ADOQuery, Value(currentGroupId().toStdString()),
                       DBEdit_ssnr->text().toStdString(), &sitesView_->index(), searchMatching());
    ADOTable_sites.close();
    // Reopening starts with the remembered sort unless another is given.
    if (sort) ADOTable_sites.setSort(*sort);
    ADOTable_sites.open();
}

// Runs after every post to the sites, but acts only while the filter on marks is in force. An edit
// can make a site match or stop matching, so the marks are worked out again.
void TForm_sites::ADOTable_sitesAfterPost() {
    if (ADOTable_sites.filterText() != markedFilterText()) return;
    // Read before the reopening loses the position. It counts from 1: for 4, going to the first
    // row and moving 3 reaches the fourth again, which is the following site if the edited one no
    // longer matches.
    const int n = ADOTable_sites.recNo();
    // The sites reopen in the sort in force, read once.
    shaixuan(ADOTable_sites.sort());
    shuaxin();
    ADOTable_sites.first();
    ADOTable_sites.moveBy(n - 1);
}

// ---- opening sites ------------------------------------------------------------------

void TForm_sites::dakai(const QString& address) {
    // A site without an address opens nothing. Otherwise the stored text goes through
    // addressToOpen first, so what is opened may differ from what the memo shows.
    if (address.isEmpty()) return;
    platform::openAddress(qs(platform::addressToOpen(address.toStdString())));
}
