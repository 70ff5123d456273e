#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "store/SyncSettings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class TForm_sites;

// 同步: how this computer syncs its collection with the others: the sync
// place (a folder a sync tool keeps, or a WebDAV server with a user name and
// an app password), the sync password, whether to sync at start and at
// exit; 立即同步 with its progress and 取消, the last sync's time and
// outcome, and the values the sync kept when two computers changed the same
// field, which can be put back or let go. The settings and both passwords go
// into the sync settings file beside the program, never into the data file.
// Closing the dialog lets a sync under way go on; the window then tells how
// it ended.
class TForm_tb : public QDialog {
    Q_OBJECT
  public:
    explicit TForm_tb(TForm_sites& sites);
    ~TForm_tb() override;

    static void showModalFor(TForm_sites& sites);

    // Asks whether to keep settings changed and not saved.
    void done(int result) override;

    // Asks the user for a folder, starting from the one given; empty when
    // cancelled. Tests put theirs in place of the system's dialog.
    using FolderChooser = std::function<QString(const QString& start)>;
    void setFolderChooser(FolderChooser choose) { chooseFolder_ = std::move(choose); }

    QRadioButton* RadioButton_wjj;
    QLineEdit* Edit_wjj;
    QPushButton* Button_ll;
    QRadioButton* RadioButton_fwq;
    QLineEdit* Edit_dz;
    QLineEdit* Edit_yhm;
    QLineEdit* Edit_yymm;
    QPushButton* Button_gyymm;
    QLineEdit* Edit_tbmm;
    QLabel* Label_qrmm;
    QLineEdit* Edit_qrmm;
    QPushButton* Button_gtbmm;
    QCheckBox* CheckBox_zdtb;
    QPushButton* Button_ljtb;
    QPushButton* Button_qx;
    QProgressBar* ProgressBar_jd;
    QLabel* Label_sc;
    QTableWidget* TableWidget_ct;
    QPushButton* Button_hf;
    QPushButton* Button_hl;
    QPushButton* Button_bc;
    QPushButton* Button_gb;

  private:
    void Button_llClick();
    void Button_ljtbClick();
    void Button_hfClick();
    void Button_hlClick();
    // Saves the settings as the fields give them; false, after saying why,
    // when a field needs mending.
    bool save();
    void showStored();
    void showPasswordFields();
    void placeKindChosen();
    void syncRunning(bool running);
    void syncEnded();
    void showLastSync();
    void listConflicts();
    void updateConflictButtons();
    std::vector<long long> chosenConflicts() const;
    // The settings as the fields give them, without looking whether they
    // hold together.
    store::SyncSettings fieldsAsTyped() const;
    // The same, or nothing after a message when a field needs mending.
    std::optional<store::SyncSettings> checkedFields();

    TForm_sites& sites_;
    store::SyncSettings stored_;
    // Whether a password stored is being replaced by what is typed.
    bool changingDavPassword_ = false;
    bool changingSyncPassword_ = false;
    QGroupBox* placeBox_;
    QGroupBox* passwordBox_;
    QTimer* progressTimer_;
    FolderChooser chooseFolder_;
};
