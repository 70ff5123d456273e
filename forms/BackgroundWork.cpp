#include "forms/BackgroundWork.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>

namespace forms {

namespace {

// Work that ends sooner shows no progress dialog.
constexpr int kQuietMs = 300;
// How often the dialog reads how far the work has come.
constexpr int kRefreshMs = 50;
// The dialog's bar counts in these steps, whatever the work counts in.
constexpr int kBarSteps = 1000;

// What the worker and the window share: written by the worker, read by the window.
struct Shared {
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> cancelled{false};
};

// Work that cannot tell how far it has come (no total) shows a busy bar.
void showProgress(QProgressDialog& dialog, const Shared& shared) {
    const std::int64_t total = shared.total.load();
    if (total <= 0) {
        dialog.setRange(0, 0);
        return;
    }
    dialog.setRange(0, kBarSteps);
    const std::int64_t done = std::min(shared.done.load(), total);
    dialog.setValue(static_cast<int>(done * kBarSteps / total));
}

}  // namespace

bool runInBackground(QWidget* window, const QString& label,
                     const std::function<void(const exchange::Progress& progress)>& work) {
    auto shared = std::make_shared<Shared>();
    std::exception_ptr error;
    const exchange::Progress progress = [shared](std::int64_t done, std::int64_t total) {
        shared->done = done;
        shared->total = total;
        return !shared->cancelled.load();
    };
    const std::unique_ptr<QThread> thread(QThread::create([&work, &progress, &error] {
        try {
            work(progress);
        } catch (...) {
            error = std::current_exception();
        }
    }));

    // Set on this thread when the worker's end is delivered here, so that no
    // end is missed between a look at it and waiting for it.
    bool workDone = false;
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, [&loop, &workDone] {
        workDone = true;
        loop.quit();
    });
    thread->start();

    // A moment without the user's input, so that a click meant for the window
    // cannot reach it while the work runs; the clicks wait and reach the
    // progress dialog's modality, or the window once the work is done.
    QTimer::singleShot(kQuietMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!workDone) {
        QProgressDialog dialog(label, QStringLiteral("取消"), 0, kBarSteps, window);
        dialog.setObjectName(QStringLiteral("ProgressDialog_background"));
        dialog.setWindowTitle(window ? window->windowTitle() : QString());
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog, shared] {
            shared->cancelled = true;
            dialog.setLabelText(QStringLiteral("正在取消..."));
        });
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, &dialog,
                         [&dialog, shared] { showProgress(dialog, *shared); });
        refresh.start(kRefreshMs);
        showProgress(dialog, *shared);
        dialog.show();
        if (!workDone) loop.exec();
        dialog.hide();
        // The window gets back the keyboard the progress dialog took.
        if (window) window->activateWindow();
    }
    thread->wait();

    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const exchange::Cancelled&) {
            return false;
        }
    }
    return true;
}

}  // namespace forms
