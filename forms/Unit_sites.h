#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/Account.h"
#include "forms/NotesFont.h"
#include "forms/SitesCompaction.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/Query.h"
#include "store/Table.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QFontDialog;

namespace store {
class ViewLoader;
}

namespace bound {
class DataSource;
class DBComboBox;
class DBEdit;
class DBGrid;
class DBLookupComboBox;
class DBMemo;
}  // namespace bound

namespace forms {
class LinkLabel;
struct SitesGeometry;
class WindowSync;
}  // namespace forms

// The main window: the sites of one group, or of all groups, in a grid, with
// the address and notes of the current site beside it. It owns the
// connection, the table objects and their data sources for the whole run;
// the dialogs work on them directly.
class TForm_sites : public QWidget {
    Q_OBJECT
  public:
    // basePath: the executable's path less its last three characters.
    TForm_sites(const QString& basePath, const store::InstallSettings& settings,
                QWidget* parent = nullptr);
    ~TForm_sites() override;

    // The opening sequence: open the store, restore the view, refresh the
    // sort title, apply the saved group, move to the saved record. An error
    // abandons the remaining steps and is thrown on.
    void FormCreate();

    const store::InstallSettings& installSettings() const { return settings_; }
    // The account record with this installation's digest settings.
    forms::Account account() { return forms::Account(ADOTable_yhb, settings_); }
    const QString& basePath() const { return basePath_; }
    QString dataFilePath() const { return basePath_ + QStringLiteral("dat"); }

    // Handlers and methods the dialogs and the program call.
    void shuaxin();
    void baocun();
    void applyGroup();
    void search();
    void shaixuan(std::optional<std::string> sort = std::nullopt);
    void dakai(const QString& address);
    void loadViewState();
    // Commits the current site if what was typed into it changed it.
    void commitModifiedSite();
    // 压缩: compacts the data file and comes back to the same view.
    void Button_ysClick();
    // 添加到收藏夹: the sites in view become Internet shortcuts in the Favorites folder.
    void shoucangjiaClick();
    // Makes both group lists read the groups again, and the group selector
    // make its shown group current again.
    void reopenGroupLists();
    // 导入…: brings bookmarks in from a file, a Favorites folder or a browser.
    void daoruClick();
    // 导出书签文件…: writes all sites or the sites in view to a bookmark file.
    void daochuClick();

    // The notes font as the settings row keeps it.
    const forms::NotesFont& notesFont() const { return notesFont_; }
    // Asks the user for a font, starting from the given one; false when cancelled.
    using FontChooser = std::function<bool(QFont& font)>;
    void setFontChooser(FontChooser chooser) { chooseFont_ = std::move(chooser); }
    // What 压缩 rewrites the data file with.
    void setCompactor(forms::Compactor compact) { compact_ = std::move(compact); }
    // What the sites' view shows: searches answered by its index once it is
    // read, and the views the engine reads in the background meanwhile.
    store::ViewLoader& sitesView() { return *sitesView_; }
    // The sync of the collection with the other computers' copies.
    forms::WindowSync& sync() { return *sync_; }

    // Data objects.
    store::Connection ADOConnection_sites;
    store::Table ADOTable_yhb;
    store::Table ADOTable_chshh;
    store::Table ADOTable_sites;
    store::Table ADOTable_fz;
    store::Table ADOTable_zhdfz;
    store::Query ADOQuery;
    bound::DataSource* DataSource_yhb;
    bound::DataSource* DataSource_chshh;
    bound::DataSource* DataSource_sites;
    bound::DataSource* DataSource_fz;
    bound::DataSource* DataSource_zhdfz;

    // Controls.
    QLabel* Label_fz;
    bound::DBLookupComboBox* DBLookupComboBox_fz;
    QPushButton* Button_zj;
    QPushButton* Button_shch;
    QPushButton* Button_bc;
    QCheckBox* CheckBox_hh;
    QCheckBox* CheckBox_qm;
    QPushButton* Button_fz;
    QPushButton* Button_zt;
    QPushButton* Button_ys;
    QPushButton* Button_yh;
    QPushButton* Button_mm;
    QPushButton* Button_gy;
    QPushButton* Button_tch;
    bound::DBGrid* DBGrid_bg;
    QLabel* Label_zd;
    bound::DBLookupComboBox* DBLookupComboBox_zhdfz;
    QLabel* Label_ss;
    bound::DBComboBox* DBComboBox_sszd;
    QLabel* Label_bh;
    bound::DBEdit* DBEdit_ssnr;
    forms::LinkLabel* Label_sites;
    bound::DBMemo* DBMemo_sites;
    bound::DBMemo* DBMemo_nr;
    QMenu* MainMenu;
    QAction* menu_bc;
    QAction* menu_qx;
    QAction* dropConflictedEdit_;
    QMenu* PopupMenu_sites;
    QAction* open;
    QAction* shoucangjia;
    QAction* daoru;
    QAction* daochu;
    // 拼音和繁简也能找到: searches also find what was typed by pinyin and in either script.
    QAction* pinyin;

    // Allows adding a site: true once a single group is applied, false after a search.
    bool yunxuzengjia = false;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void bindControls();
    void connectHandlers();
    void placeControls();
    void applyLayout();
    void openStore();
    std::string dataFileConnectionString() const;
    // Reads the groups and sites again after an import and shows the group
    // that took the links outside every folder.
    void showImportedSites(std::optional<long long> targetGroup);
    // Has the search index read in the background a moment from now, so that
    // a first search finds it ready instead of waiting for the engine's scan.
    void prepareSearchSoon();
    void DBLookupComboBox_fzEntryChosen();
    void Button_zjClick();
    void Button_shchClick();
    void Button_bcClick();
    void DBGrid_bgExit();
    void DBLookupComboBox_zhdfzEntryChosen();
    void DBGrid_bgTitleClick(const QString& field);
    void ADOTable_sitesAfterPost();
    void selectAllNotes();
    void openCurrentSite();
    void Button_ztClick();
    void CheckBox_hhClick();
    void CheckBox_qmClick();
    void pinyinClick();
    store::Filter::Matching searchMatching() const;
    void applyNotesFont();
    QString currentGroupId() const;
    bool allGroupsShown() const;

    QString basePath_;
    store::InstallSettings settings_;
    std::unique_ptr<store::ViewLoader> sitesView_;
    std::unique_ptr<forms::SitesGeometry> geometry_;
    forms::NotesFont notesFont_;
    FontChooser chooseFont_;
    forms::Compactor compact_;
    bool shownBefore_ = false;
    // Goes first: a sync under way is stopped before anything it reports to.
    std::unique_ptr<forms::WindowSync> sync_;
};
