#include "forms/BackgroundWork.h"

#include <QApplication>
#include <QEvent>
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

// Drops the user's input to one window while it lives: a click or key meant
// for the window as it showed before the work must not reach it once the
// work has changed what it shows. Shortcuts of the window are held off too.
class InputBarrier : public QObject {
  public:
    explicit InputBarrier(QWidget* window) : window_(window) {
        if (window_) qApp->installEventFilter(this);
    }
    InputBarrier(const InputBarrier&) = delete;
    InputBarrier& operator=(const InputBarrier&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                // Taken, as if the control wanted the key: no shortcut runs.
                event->accept();
                [[fallthrough]];
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::TouchBegin:
            case QEvent::TabletPress: {
                const auto* widget = qobject_cast<QWidget*>(watched);
                return widget && widget->window() == window_;
            }
            default:
                return false;
        }
    }

  private:
    QWidget* window_;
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
                     const std::function<void(const store::Progress& progress)>& work) {
    auto shared = std::make_shared<Shared>();
    std::exception_ptr error;
    const store::Progress progress = [shared](std::int64_t done, std::int64_t total) {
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
    const InputBarrier barrier(window);
    thread->start();

    // A moment in which the window repaints but takes no input, then the
    // progress dialog. The loops also end when the application quits.
    bool quietOver = false;
    QTimer::singleShot(kQuietMs, &loop, [&loop, &quietOver] {
        quietOver = true;
        loop.quit();
    });
    loop.exec();
    bool quitting = !workDone && !quietOver;

    if (!workDone && !quitting) {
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
        quitting = !workDone;
        dialog.hide();
        // The window gets back the keyboard the progress dialog took.
        if (window) window->activateWindow();
    }
    // The application quits: the work is cancelled, and the quit waits only
    // for the cancellation.
    if (quitting) shared->cancelled = true;
    thread->wait();
    // Input that arrived while the work ended goes the same way.
    QCoreApplication::processEvents();

    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const store::Cancelled&) {
            return false;
        }
    }
    return true;
}

}  // namespace forms
