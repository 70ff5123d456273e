#include "forms/SitesCompaction.h"

#include <stdexcept>

#include "forms/BackgroundWork.h"
#include "store/Connection.h"
#include "store/StoreError.h"

namespace forms {

namespace {

// Runs the compaction on the worker; a stop the user asked for becomes Cancelled.
void compactOnWorker(const Compactor& compact, const std::string& base, const std::string& password,
                     const store::Progress& progress) {
    bool stopped = false;
    try {
        compact(base + "dat", base + "da_", password, [&progress, &stopped] {
            stopped = !progress(0, 0);
            return !stopped;
        });
    } catch (const store::StoreError&) {
        if (stopped) throw store::Cancelled();
        throw;
    }
}

}  // namespace

bool compactSites(store::Connection& connection, const QString& basePath,
                  const std::string& password, const std::function<void()>& saveView,
                  const std::function<void()>& reopen, QWidget* window, const Compactor& compact) {
    saveView();
    const store::Connection::Alike same = connection.alike();
    // The file is closed on the worker: the closing frees the page cache,
    // which takes a while when the cache is large.
    store::Connection::Handle file = connection.release();

    // The file, compacted or as it was, is opened again on the worker, where
    // deriving its key from the password holds no window.
    store::Connection reopened;
    const auto openAgain = [&reopened, &same] {
        try {
            reopened.openAlike(same, store::Connection::Use::Writing);
        } catch (const std::exception&) {
            // The window's own opening tries again and reports what fails.
        }
    };
    const auto takeOverAndReopen = [&] {
        if (reopened.connected()) connection.takeOver(reopened);
        reopen();
    };
    const std::string base = basePath.toStdString();
    bool done = false;
    try {
        done = runInBackground(window, QStringLiteral("正在压缩数据文件..."),
                               [&](const store::Progress& progress) {
                                   file.reset();
                                   try {
                                       compactOnWorker(compact, base, password, progress);
                                   } catch (...) {
                                       openAgain();
                                       throw;
                                   }
                                   openAgain();
                               });
    } catch (const std::exception& e) {
        // The data file is as it was: the window goes on working on it.
        try {
            takeOverAndReopen();
        } catch (const std::exception& again) {
            throw std::runtime_error(std::string(e.what()) + "; " + again.what());
        }
        throw;
    }
    takeOverAndReopen();
    return done;
}

}  // namespace forms
