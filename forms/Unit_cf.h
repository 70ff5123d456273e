#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TForm_sites;

// 查找重复网站: the sets of sites whose addresses are the same site, across
// all groups. From the list the user opens a site, shows it in the main
// window, deletes some of a set or moves them into another group.
class TForm_cf : public QDialog {
    Q_OBJECT
  public:
    explicit TForm_cf(TForm_sites& sites);
    ~TForm_cf() override;

    // Opens the dialog over the main window, modally.
    static void showModalFor(TForm_sites& sites);

    // Finds the duplicates again and lists them.
    void findAgain();
    // The rowids of the sites selected in the list.
    std::vector<std::int64_t> selectedSites() const;

    QLabel* Label_jg;
    QTreeWidget* TreeWidget_cf;
    QPushButton* Button_dk;
    QPushButton* Button_xs;
    QPushButton* Button_shch;
    QComboBox* ComboBox_fz;
    QPushButton* Button_yd;
    QPushButton* Button_gb;

  private:
    void Button_dkClick();
    void Button_xsClick();
    void Button_shchClick();
    void Button_ydClick();
    void updateButtons();
    const QTreeWidgetItem* currentSite() const;

    TForm_sites& sites_;
};
