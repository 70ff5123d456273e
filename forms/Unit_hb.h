#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "health/Merger.h"
#include "store/Progress.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TForm_sites;
namespace store {
class Connection;
}

// 合并收藏文件: brings another data file of this program (a copy kept on
// another computer, say) into this one. 合并 first reads both files; sites
// that differ between them are listed for the user to choose which to keep,
// and a second 合并 writes everything in one transaction. The other file is
// only read.
class TForm_hb : public QDialog {
    Q_OBJECT
  public:
    explicit TForm_hb(TForm_sites& sites);
    ~TForm_hb() override;

    static void showModalFor(TForm_sites& sites);

    // The choice for each listed conflict, in the list's order.
    std::vector<health::Keep> choices() const;

    QLineEdit* Edit_wj;
    QPushButton* Button_wj;
    QLineEdit* Edit_mm;
    QLabel* Label_jg;
    QTableWidget* TableWidget_ct;
    QPushButton* Button_bj;
    QPushButton* Button_lyf;
    QPushButton* Button_ld;
    QPushButton* Button_hb;
    QPushButton* Button_qx;

  private:
    void Button_wjClick();
    void Button_hbClick();
    // Reads both files; false when the user cancelled or the file was refused,
    // or when the two shared their history and were merged at once.
    bool readPlan();
    // Merges another copy that shares this one's history as the sync does
    // (no choices to make), shows what it did and closes the dialog.
    void mergeSharedHistory(const std::string& otherPath,
                            const std::optional<std::string>& password);
    // Runs a merge that writes this collection behind a progress that
    // cancels; says why when it does not end, and after it reads the views
    // again, says what it did and closes the dialog.
    void writeMerge(
        const std::function<void(store::Connection& mine, const store::Progress& progress)>& work,
        const std::function<QString()>& done);
    void listConflicts();
    void chooseAll(health::Keep keep);
    void apply();
    void forgetPlan();

    TForm_sites& sites_;
    std::unique_ptr<health::MergePlan> plan_;
};
