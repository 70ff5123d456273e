#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "exchange/BrowserProfiles.h"
#include "exchange/GroupList.h"
#include "exchange/Importer.h"
#include "exchange/Source.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The import dialog: where the bookmarks come from (a bookmark file, a
// Favorites folder or a browser profile of this computer), the group for
// links outside every folder, and whether addresses already in their group
// are imported again. It only asks; the caller imports.
class TForm_dr : public QDialog {
    Q_OBJECT
  public:
    // groups: the groups links may go to; shownGroup: the group the main
    // window shows, none while it shows 全部 (then a new group 导入 is the
    // default target); profiles: the browser profiles found.
    TForm_dr(QWidget* parent, std::vector<exchange::GroupList::Group> groups,
             std::optional<long long> shownGroup, std::vector<exchange::BrowserProfile> profiles);
    ~TForm_dr() override;

    // What the user chose, once the dialog is accepted.
    const exchange::Source& source() const { return source_; }
    exchange::ImportOptions options() const;

    QRadioButton* RadioButton_wj;
    QLineEdit* Edit_wj;
    QPushButton* Button_wj;
    QRadioButton* RadioButton_scj;
    QLineEdit* Edit_scj;
    QPushButton* Button_scj;
    QRadioButton* RadioButton_llq;
    QComboBox* ComboBox_llq;
    QComboBox* ComboBox_fz;
    QCheckBox* CheckBox_cf;
    QPushButton* Button_dr;
    QPushButton* Button_qx;

  private:
    void Button_wjClick();
    void Button_scjClick();
    // Takes the chosen source when it can be read; otherwise says why and stays open.
    void Button_drClick();
    void enableChoices();

    std::vector<exchange::GroupList::Group> groups_;
    std::vector<exchange::BrowserProfile> profiles_;
    exchange::Source source_;
};
