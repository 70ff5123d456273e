#include "forms/WindowSync.h"

#include <QApplication>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <exception>

#include "bound/DBGrid.h"
#include "bound/Guard.h"
#include "forms/BackgroundWork.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_sites.h"
#include "forms/Unit_tb.h"
#include "platform/Messages.h"
#include "store/BackgroundJob.h"
#include "sync/PlaceFromSettings.h"

namespace forms {

namespace {

// How often the window looks whether it may read its views again.
constexpr int kRetryMs = 250;
// How long the tip stays unless the mouse moves it away.
constexpr int kTipShownMs = 10000;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The first line of a message: the outcome is said in one.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The progress as the sync tells it, then shown to a test's hook.
store::Progress hooked(const std::function<void(std::int64_t)>& hook,
                       const store::Progress& progress) {
    if (!hook) return progress;
    return [progress, hook](std::int64_t done, std::int64_t total) {
        const bool goOn = progress(done, total);
        hook(total > 0 ? done * 100 / total : 0);
        return goOn;
    };
}

bool wanted(const store::SyncSettings& s) {
    return s.atStartAndExit && s.place.find_first_not_of(" \t") != std::string::npos;
}

}  // namespace

bool SyncOutcome::broughtChanges() const {
    return kind == Kind::Done &&
           summary.received + summary.matched + summary.conflicts + summary.keptAfterDelete > 0;
}

SyncOutcome syncOnce(const store::Connection::Alike& file, const store::SyncSettings& settings,
                     const std::string& settingsPath, const store::Progress& progress) {
    SyncOutcome o;
    try {
        store::Connection connection;
        connection.openAlike(file, store::Connection::Use::Writing);
        const std::unique_ptr<sitesync::Place> place = sitesync::placeFromSettings(settings);
        o.summary = sitesync::syncCollection(connection, *place, settings.syncPassword, progress);
        o.line = o.summary.line();
    } catch (const store::Cancelled&) {
        o.kind = SyncOutcome::Kind::Cancelled;
        o.line = "同步已取消, 收藏没有改变";
    } catch (const std::exception& e) {
        o.kind = SyncOutcome::Kind::Failed;
        o.line = firstLine(e.what());
    }
    o.at = nowMs();
    try {
        store::SyncSettings::recordOutcome(settingsPath, o.at, o.line);
    } catch (const std::exception& e) {
        o.line += "; " + firstLine(e.what());
    }
    return o;
}

WindowSync::WindowSync(TForm_sites& window) : window_(window), retry_(new QTimer(this)) {
    setObjectName(QStringLiteral("WindowSync"));
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, [this] { rereadWhenIdle(); });
}

WindowSync::~WindowSync() = default;

std::string WindowSync::settingsPath() const {
    return store::SyncSettings::pathFor(window_.basePath().toStdString());
}

void WindowSync::start(const store::SyncSettings& settings) {
    if (job_ || !window_.ADOConnection_sites.connected()) return;
    auto result = std::make_shared<SyncOutcome>();
    result_ = result;
    job_ = std::make_unique<store::BackgroundJob>(
        [result, file = window_.ADOConnection_sites.alike(), settings, path = settingsPath(),
         hook = duringSync_](const store::Progress& progress) {
            *result = syncOnce(file, settings, path, hooked(hook, progress));
        },
        this, [this] { bound::guarded([this] { finished(); }); });
    emit started();
}

void WindowSync::cancel() {
    if (job_) job_->cancel();
}

int WindowSync::percent() const {
    if (!job_ || job_->total() <= 0) return 0;
    return static_cast<int>(job_->done() * 100 / job_->total());
}

void WindowSync::stopAndWait() {
    job_.reset();
    rereadPending_ = false;
    retry_->stop();
}

void WindowSync::finished() {
    if (!job_) return;
    // The work has ended: letting the job go waits for nothing.
    job_.reset();
    last_ = *result_;
    if (last_->broughtChanges()) {
        rereadPending_ = true;
        rereadWhenIdle();
    }
    if (!shownInDialog_) showTip(QString::fromStdString(last_->line));
    emit ended();
}

bool WindowSync::windowBusy() const {
    // The 同步… dialog reads nothing of the window's; any other dialog, or a
    // message, may be working on its tables.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !qobject_cast<TForm_tb*>(modal)) return true;
    const store::Table& sites = window_.ADOTable_sites;
    return sites.active() && sites.state() != store::TableState::Browse;
}

void WindowSync::rereadWhenIdle() {
    if (!rereadPending_) {
        retry_->stop();
        return;
    }
    if (!window_.ADOConnection_sites.connected()) return;
    if (windowBusy()) {
        retry_->start();
        return;
    }
    retry_->stop();
    rereadPending_ = false;
    bound::guarded([this] { rereadSites(window_); });
}

void WindowSync::showTip(const QString& text) {
    tip_ = text;
    QWidget* list = window_.DBGrid_bg;
    if (!window_.isVisible()) return;
    QToolTip::showText(list->mapToGlobal(QPoint(4, list->height() - 4)), text, list, {},
                       kTipShownMs);
}

void WindowSync::atStart() {
    store::SyncSettings settings;
    try {
        settings = store::SyncSettings::load(settingsPath());
    } catch (const std::exception& e) {
        showTip(QString::fromStdString(firstLine(e.what())));
        return;
    }
    if (wanted(settings)) start(settings);
}

void WindowSync::atExit() {
    store::SyncSettings settings;
    try {
        settings = store::SyncSettings::load(settingsPath());
    } catch (const std::exception&) {
        // Said at the start already; the window closes.
        return;
    }
    if (!wanted(settings) || !window_.ADOConnection_sites.connected()) return;
    // A sync still under way is given up: the one at exit does all it would.
    std::unique_ptr<store::BackgroundJob> before = std::move(job_);
    if (before) before->cancel();
    rereadPending_ = false;
    retry_->stop();
    SyncOutcome outcome;
    const bool done =
        runInBackground(&window_, QStringLiteral("正在同步, 同步完后关闭窗口..."),
                        [&, file = window_.ADOConnection_sites.alike(),
                         path = settingsPath()](const store::Progress& progress) {
                            if (before) before->wait();
                            outcome = syncOnce(file, settings, path, hooked(duringSync_, progress));
                        });
    last_ = outcome;
    if (done && outcome.kind == SyncOutcome::Kind::Failed)
        platform::showInfo(QString::fromStdString(outcome.line));
}

}  // namespace forms
