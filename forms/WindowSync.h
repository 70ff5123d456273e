#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "store/Connection.h"
#include "store/Progress.h"
#include "store/SyncSettings.h"
#include "sync/SyncEngine.h"

class QTimer;
class TForm_sites;

namespace store {
class BackgroundJob;
}

namespace forms {

// How one sync ended.
struct SyncOutcome {
    enum class Kind { Done, Failed, Cancelled };
    Kind kind = Kind::Done;
    // One line for the user: the summary's, or what kept the sync from
    // going through (never a password).
    std::string line;
    long long at = 0;               // when it ended, ms since 1970
    sitesync::SyncSummary summary;  // of a sync that was done

    // Whether the collection here changed.
    bool broughtChanges() const;
};

// Syncs the data file once with the place the settings name, through a
// connection of its own opened alike, on the calling thread, and keeps when
// it ended and its line in the sync settings file. Never throws: whatever
// kept the sync from going through is the outcome's line.
SyncOutcome syncOnce(const store::Connection::Alike& file, const store::SyncSettings& settings,
                     const std::string& settingsPath, const store::Progress& progress);

// The sync of the main window's collection: one at a time, on a thread of
// its own with a connection of its own, so that the window goes on taking
// input. The 同步… dialog starts one and shows how far it has come; the
// window starts one when it is first shown and syncs once more as it
// closes, when the settings say so. When a sync has brought changes, the
// window's group lists and sites are read again (once no other dialog is
// open and no site is being edited, so that nothing typed is lost); when no
// 同步… dialog shows the outcome, a tip at the list of sites says it in one
// line.
class WindowSync : public QObject {
    Q_OBJECT
  public:
    explicit WindowSync(TForm_sites& window);
    ~WindowSync() override;
    WindowSync(const WindowSync&) = delete;
    WindowSync& operator=(const WindowSync&) = delete;

    // The sync settings file of the window's installation.
    std::string settingsPath() const;

    // Starts a sync with these settings; does nothing while one runs.
    void start(const store::SyncSettings& settings);
    bool running() const { return job_ != nullptr; }
    // Asks the sync under way to stop; the collection stays as it was.
    void cancel();
    // How far the sync under way has come, in percent.
    int percent() const;
    // Cancels the sync under way and waits for it, and forgets what it had
    // still to show: the window is about to give its data file away.
    void stopAndWait();
    // The outcome of the last sync that ended while the window was open.
    const std::optional<SyncOutcome>& last() const { return last_; }

    // When the window is first shown: a sync in the background, if the
    // settings ask for one at start.
    void atStart();
    // When the window closes: a sync if the settings ask for one at exit,
    // waited for behind a progress dialog whose 取消 lets the window close
    // at once. A sync that did not go through is said in a message.
    void atExit();

    // Whether a 同步… dialog shows the outcome itself.
    void setShownInDialog(bool shown) { shownInDialog_ = shown; }
    // The line of the last tip shown.
    const QString& tip() const { return tip_; }
    // Whether the window waits for a moment to read its views again.
    bool rereadPending() const { return rereadPending_; }

    // Runs on the sync's thread each time it tells how far it has come;
    // lets tests hold a sync in progress.
    void setDuringSync(std::function<void(std::int64_t percent)> hook) {
        duringSync_ = std::move(hook);
    }

  signals:
    void started();
    // The sync that started last has ended; last() says how.
    void ended();

  private:
    void finished();
    void rereadWhenIdle();
    bool windowBusy() const;
    void showTip(const QString& text);

    TForm_sites& window_;
    std::unique_ptr<store::BackgroundJob> job_;
    std::shared_ptr<SyncOutcome> result_;
    std::optional<SyncOutcome> last_;
    bool shownInDialog_ = false;
    bool rereadPending_ = false;
    QTimer* retry_;
    QString tip_;
    std::function<void(std::int64_t)> duringSync_;
};

}  // namespace forms
