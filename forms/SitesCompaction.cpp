#include "forms/SitesCompaction.h"

#include <QApplication>
#include <stdexcept>

#include "store/Compaction.h"
#include "store/Connection.h"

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

void compactSites(store::Connection& connection, const QString& basePath,
                  const std::string& password, const std::function<void()>& saveView,
                  const std::function<void()>& reopen) {
    saveView();
    connection.close();

    const std::string base = basePath.toStdString();
    try {
        const WaitCursor wait;
        store::compactInPlace(base + "dat", base + "da_", password);
    } catch (const std::exception& e) {
        // The data file is as it was: the window goes on working on it.
        try {
            reopen();
        } catch (const std::exception& again) {
            throw std::runtime_error(std::string(e.what()) + "; " + again.what());
        }
        throw;
    }
    reopen();
}

}  // namespace forms
