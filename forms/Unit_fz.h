#pragma once

#include <QDialog>

class QPushButton;
class TForm_sites;

namespace bound {
class DBGrid;
}

namespace store {
class Table;
}

// The group editor: adds a group under the lowest free id, deletes a group
// other than 全部, renames groups in its grid and moves a group up or down.
// It works directly on the main window's group table, the cursor that also
// feeds the main window's group selector.
class TForm_fz : public QDialog {
    Q_OBJECT
  public:
    // The caller binds DBGrid_fz to the main window's DataSource_fz.
    explicit TForm_fz(TForm_sites& sites);
    ~TForm_fz() override;

    // Opens a fresh editor on the main window's groups, modally, and frees it
    // when it closes.
    static void showModalFor(TForm_sites& sites);

    // Finds the lowest id in 0..255 that no group uses and keeps it as the id
    // of the next new group. Walking the groups commits a pending edit of a
    // group row. Returns false, leaving the kept id as it was, when every id
    // is in use.
    bool num();

    bound::DBGrid* DBGrid_fz;
    QPushButton* Button_zj;
    QPushButton* Button_shch;
    QPushButton* Button_sy;
    QPushButton* Button_xy;
    QPushButton* Button_bc;
    QPushButton* Button_fh;

    // Any way of closing (返回, the close box, Esc) ends here.
    void done(int result) override;

  private:
    store::Table& groups() const;
    void Button_zjClick();
    void Button_shchClick();
    void Button_syClick();
    void Button_xyClick();
    void Button_bcClick();
    void updatePostButton();
    void exchangeWithPrior();
    void commitTypedName();

    TForm_sites& sites_;
    int xinfz = 0;
};
