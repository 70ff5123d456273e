#pragma once

#include <QApplication>
#include <string>

#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBLookupComboBox.h"
#include "forms/Unit_sites.h"
#include "platform/MemoryPages.h"
#include "store/Filter.h"
#include "store/InstallSettings.h"

namespace bench {

// The application the benchmark's windows run in, offscreen, with the
// program's way with memory.
inline QApplication& application() {
    platform::giveLargeBlocksBackWhenFreed();
    static int argc = 1;
    static char name[] = "sites-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// The main window on a prepared data file (base path given), opened as the
// program opens it, with the user's choices made as the controls make them.
class Window {
  public:
    explicit Window(const std::string& base)
        : w(QString::fromStdString(base),
            store::InstallSettings::load(store::InstallSettings::pathFor(base))) {
        w.FormCreate();
    }
    void chooseGroup(const QString& name) {
        const int i = w.DBLookupComboBox_fz->findText(name);
        emit w.DBLookupComboBox_fz->activated(i);
    }
    void setSearch(const QString& field, const QString& text) {
        const int i = w.DBComboBox_sszd->findText(field);
        w.DBComboBox_sszd->setCurrentIndex(i);
        emit w.DBComboBox_sszd->activated(i);
        w.DBEdit_ssnr->setText(text);
        emit w.DBEdit_ssnr->textEdited(text);
    }
    // Clears the view so that the next search really runs.
    void reset() { w.ADOTable_sites.setFilter(store::Filter::equal("分组", store::Value(-1))); }
    TForm_sites w;
};

}  // namespace bench
