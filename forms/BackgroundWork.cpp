#include "forms/BackgroundWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <exception>

#include "store/BackgroundJob.h"

namespace forms {

namespace {

// Work that ends sooner shows no progress dialog.
constexpr int kQuietMs = 300;
// How often the dialog reads how far the work has come.
constexpr int kRefreshMs = 50;
// The dialog's bar counts in these steps, whatever the work counts in.
constexpr int kBarSteps = 1000;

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

// Set by tests on the window's thread; copied into each job as it starts.
std::function<void()>& beforeWork() {
    static std::function<void()> hook;
    return hook;
}

// Work that cannot tell how far it has come (no total) shows a busy bar.
void showProgress(QProgressDialog& dialog, const store::BackgroundJob& job) {
    const std::int64_t total = job.total();
    if (total <= 0) {
        dialog.setRange(0, 0);
        return;
    }
    dialog.setRange(0, kBarSteps);
    const std::int64_t done = std::min(job.done(), total);
    dialog.setValue(static_cast<int>(done * kBarSteps / total));
}

}  // namespace

bool runInBackground(QWidget* window, const QString& label,
                     const std::function<void(const store::Progress& progress)>& work) {
    // Set on this thread when the worker's end is delivered here, so that no
    // end is missed between a look at it and waiting for it.
    bool workDone = false;
    QEventLoop loop;
    const InputBarrier barrier(window);
    store::BackgroundJob job(
        [&work, before = beforeWork()](const store::Progress& progress) {
            if (before) before();
            work(progress);
        },
        &loop,
        [&loop, &workDone] {
            workDone = true;
            loop.quit();
        });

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
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&dialog, &job] {
            job.cancel();
            dialog.setLabelText(QStringLiteral("正在取消..."));
        });
        QTimer refresh;
        QObject::connect(&refresh, &QTimer::timeout, &dialog,
                         [&dialog, &job] { showProgress(dialog, job); });
        refresh.start(kRefreshMs);
        showProgress(dialog, job);
        dialog.show();
        if (!workDone) loop.exec();
        quitting = !workDone;
        dialog.hide();
        // The window gets back the keyboard the progress dialog took.
        if (window) window->activateWindow();
    }
    // The application quits: the work is cancelled, and the quit waits only
    // for the cancellation.
    if (quitting) job.cancel();
    job.wait();
    // Input that arrived while the work ended goes the same way.
    QCoreApplication::processEvents();

    if (const std::exception_ptr error = job.error()) {
        try {
            std::rethrow_exception(error);
        } catch (const store::Cancelled&) {
            return false;
        }
    }
    return true;
}

void setBeforeBackgroundWork(std::function<void()> hook) { beforeWork() = std::move(hook); }

}  // namespace forms
