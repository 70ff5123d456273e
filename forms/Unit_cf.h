#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

#include "forms/DuplicateRows.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TForm_sites;

// 查找重复网站: the sets of sites whose addresses are the same site, across
// all groups. From the list the user opens a site, shows it in the main
// window, deletes some of a set or moves them into another group.
class TForm_cf : public QDialog {
    Q_OBJECT
  public:
    using List = forms::DuplicateRows::List;

    // Lists the sets found.
    TForm_cf(TForm_sites& sites, List list);
    ~TForm_cf() override;

    // Finds the duplicates, then opens the dialog over the main window,
    // modally; nothing opens when the user cancelled the finding.
    static void showModalFor(TForm_sites& sites);

    // Finds the duplicates again and lists them.
    void findAgain();
    // The rowids of the sites selected in the list.
    std::vector<std::int64_t> selectedSites() const;

    QLabel* Label_jg;
    // Each set's head row, then a row for each of its sites.
    QTableView* TableView_cf;
    forms::DuplicateRows* rows() const { return rows_; }
    QPushButton* Button_dk;
    QPushButton* Button_xs;
    QPushButton* Button_shch;
    QComboBox* ComboBox_fz;
    QPushButton* Button_yd;
    QPushButton* Button_gb;

  private:
    // The duplicates of the sites as stored, found on a thread of its own
    // while over shows a progress; none when cancelled.
    static std::optional<List> find(TForm_sites& sites, QWidget* over);
    void list(List found);
    void Button_dkClick();
    void Button_xsClick();
    void Button_shchClick();
    void Button_ydClick();
    void updateButtons();
    // The row of the current site; -1 for none or a head row.
    int currentSite() const;

    TForm_sites& sites_;
    forms::DuplicateRows* rows_;
};
