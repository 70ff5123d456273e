#include "forms/SitesCompaction.h"

#include <stdexcept>

#include "forms/BackgroundWork.h"
#include "store/Connection.h"
#include "store/StoreError.h"

namespace forms {

namespace {

// Runs the compaction on the worker; a stop the user asked for becomes Cancelled.
void compactOnWorker(const Compactor& compact, const std::string& base, const std::string& password,
                     const exchange::Progress& progress) {
    bool stopped = false;
    try {
        compact(base + "dat", base + "da_", password, [&progress, &stopped] {
            stopped = !progress(0, 0);
            return !stopped;
        });
    } catch (const store::StoreError&) {
        if (stopped) throw exchange::Cancelled();
        throw;
    }
}

}  // namespace

bool compactSites(store::Connection& connection, const QString& basePath,
                  const std::string& password, const std::function<void()>& saveView,
                  const std::function<void()>& reopen, QWidget* window, const Compactor& compact) {
    saveView();
    connection.close();

    const std::string base = basePath.toStdString();
    bool done = false;
    try {
        done = runInBackground(window, QStringLiteral("正在压缩数据文件..."),
                               [&](const exchange::Progress& progress) {
                                   compactOnWorker(compact, base, password, progress);
                               });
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
    return done;
}

}  // namespace forms
