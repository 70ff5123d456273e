#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class TForm_sites;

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
    explicit TForm_jc(TForm_sites& sites);
    ~TForm_jc() override;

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
    void checkFinished(bool cancelled);
    void listStored();
    void updateButtons();
    // The model rows of the rows chosen in the list.
    std::vector<int> chosenRows() const;

    TForm_sites& sites_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* view_;
    std::unique_ptr<health::LinkChecker> checker_;
};
