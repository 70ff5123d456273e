#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "health/Duplicates.h"
#include "health/LinkResults.h"
#include "store/Progress.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class TForm_sites;

namespace store {
class Connection;
}

namespace health {
class LinkChecker;
}

// 检查链接: checks the addresses of all sites, or of the sites in view, over
// HTTP(S) and lists what each answered, beside the result of the check
// before. The results are kept in the data file. From the list the user
// opens a site, shows it in the main window, takes the address a redirect
// ended at, or deletes sites.
class TForm_jc : public QDialog {
    Q_OBJECT
  public:
    // What the dialog lists: the results of the checks before, the sites
    // they are of by rowid, and how many sites there are.
    struct Listing {
        std::unordered_map<std::int64_t, health::ListedSite> sites;
        std::unordered_map<std::int64_t, health::StoredLinkResult> results;
        long long siteCount = 0;
    };

    // Lists the results kept.
    TForm_jc(TForm_sites& sites, const Listing& stored);
    ~TForm_jc() override;

    // Reads the sites and the results kept, then opens the dialog over the
    // main window, modally; nothing opens when the user cancelled the reading.
    static void showModalFor(TForm_sites& sites);

    // Closing stops a check under way.
    void done(int result) override;
    bool checking() const;

    QRadioButton* RadioButton_qb;
    QRadioButton* RadioButton_dq;
    QPushButton* Button_ks;
    QPushButton* Button_tz;
    QProgressBar* ProgressBar_jd;
    QLabel* Label_jd;
    QComboBox* ComboBox_sx;
    QTableView* TableView_jg;
    QPushButton* Button_dk;
    QPushButton* Button_xs;
    QPushButton* Button_th;
    QPushButton* Button_shch;
    QPushButton* Button_gb;

    QStandardItemModel* model() const { return model_; }
    QSortFilterProxyModel* view() const { return view_; }

  signals:
    void checkEnded();

  private:
    void Button_ksClick();
    void Button_dkClick();
    void Button_xsClick();
    void Button_thClick();
    void Button_shchClick();
    // Reads the data file on a thread of its own, through a connection of
    // its own, while over shows a progress; false when cancelled. Only what
    // the dialog lists comes back to the window's thread.
    static bool readFile(
        TForm_sites& sites, QWidget* over,
        const std::function<void(store::Connection& file, const store::Progress& progress)>& read);
    // The results kept and the sites of the rowids wanted (of the results
    // kept when none are given).
    static std::optional<Listing> readListing(
        TForm_sites& sites, QWidget* over,
        const std::optional<std::vector<std::int64_t>>& wanted = std::nullopt);
    void checkFinished(bool cancelled);
    void listStored(const Listing& stored);
    void updateButtons();
    // The model rows of the rows chosen in the list.
    std::vector<int> chosenRows() const;

    TForm_sites& sites_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* view_;
    std::unique_ptr<health::LinkChecker> checker_;
};
