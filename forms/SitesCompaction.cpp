#include "forms/SitesCompaction.h"

#include <QApplication>
#include <stdexcept>
#include <string>

#include "forms/Unit_sites.h"
#include "store/Compaction.h"

namespace forms {

namespace {

class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void compactSites(TForm_sites& w) {
    // Disconnecting drops a pending edit; what was typed is kept instead.
    if (w.ADOTable_sites.active()) w.commitModifiedSite();
    w.baocun();
    w.ADOConnection_sites.close();

    const std::string base = w.basePath().toStdString();
    try {
        const WaitCursor wait;
        store::compactInPlace(base + "dat", base + "da_", w.installSettings().databasePassword);
    } catch (const std::exception& e) {
        // The data file is as it was: the window goes on working on it.
        try {
            w.FormCreate();
        } catch (const std::exception& reopen) {
            throw std::runtime_error(std::string(e.what()) + "; " + reopen.what());
        }
        throw;
    }
    w.FormCreate();
}

}  // namespace forms
