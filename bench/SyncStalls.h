#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/StallMeter.h"
#include "forms/Unit_sites.h"
#include "forms/Unit_tb.h"
#include "forms/WindowSync.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/Statement.h"
#include "store/SyncSettings.h"
#include "store/Transaction.h"
#include "sync/FolderPlace.h"
#include "sync/SyncEngine.h"
#include "tools/Prepare.h"

namespace bench {

// What the window's syncing costs it: another computer and a folder they
// meet at, set up (and the window's collection synced there once) before
// anything is measured; then each measure brings 100 changes from the other
// computer and, for 立即同步, sends 100 made here.
class SyncStalls {
  public:
    static constexpr int kChanges = 100;

    SyncStalls(TForm_sites& window, const std::string& folder)
        : window_(window),
          place_(folder + "/place"),
          otherBase_(folder + "/sync-other."),
          settingsPath_(store::SyncSettings::pathFor(window.basePath().toStdString())) {
        std::filesystem::create_directory(place_);
        const store::InstallSettings otherSettings = store::InstallSettings::generate();
        tools::prepareDataFile(otherBase_, otherSettings, "bench");
        other_.setConnectionString(store::Connection::connectionString(
            otherBase_ + "dat", otherSettings.databasePassword));
        other_.open();
        store::Connection here;
        here.openAlike(window.ADOConnection_sites.alike(), store::Connection::Use::Writing);
        syncOnce(here);
        syncOnce(other_);
        store::SyncSettings s;
        s.place = place_;
        s.syncPassword = kPassword;
        s.save(settingsPath_);
    }
    ~SyncStalls() {
        std::error_code ec;
        std::filesystem::remove(settingsPath_, ec);
    }
    SyncStalls(const SyncStalls&) = delete;
    SyncStalls& operator=(const SyncStalls&) = delete;

    // 同步… opened from the menu, 立即同步 pressed: until the dialog shows
    // the outcome and the window what came in.
    StallMeter::Figures dialogSync(StallMeter& meter) {
        changeOnTheOtherComputer();
        {
            store::Connection here;
            here.openAlike(window_.ADOConnection_sites.alike(), store::Connection::Use::Writing);
            changeNotes(here, false, "changed here ");
        }
        StallMeter::Figures f;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TForm_tb*>(QApplication::activeModalWidget());
            if (!dialog) return;
            look.stop();
            f = meter.measure([&] { dialog->Button_ljtb->click(); }, [this] { return synced(); });
            dialog->reject();
        });
        look.start(1);
        window_.PopupMenu_sites->findChild<QAction*>(QStringLiteral("tongbu"))->trigger();
        return f;
    }

    // The sync the window starts when it is first shown: until the window
    // shows what came in.
    StallMeter::Figures syncAtStart(StallMeter& meter) {
        changeOnTheOtherComputer();
        store::SyncSettings s = store::SyncSettings::load(settingsPath_);
        s.atStartAndExit = true;
        s.save(settingsPath_);
        const StallMeter::Figures f =
            meter.measure([this] { window_.sync().atStart(); }, [this] { return synced(); });
        s.atStartAndExit = false;
        s.save(settingsPath_);
        return f;
    }

    // What the last sync said.
    std::string line() const {
        return window_.sync().last() ? window_.sync().last()->line : std::string();
    }

  private:
    static inline const std::string kPassword = "bench sync password";

    bool synced() const { return !window_.sync().running() && !window_.sync().rereadPending(); }

    void syncOnce(store::Connection& c) {
        sitesync::FolderPlace place(place_);
        sitesync::syncCollection(c, place, kPassword);
    }

    void changeOnTheOtherComputer() {
        changeNotes(other_, true, "changed there " + std::to_string(++round_) + " ");
        syncOnce(other_);
    }

    // Changes the notes of 100 sites: the first by address, or the last, so
    // that the two computers change different sites.
    static void changeNotes(store::Connection& c, bool first, const std::string& text) {
        std::vector<long long> rows;
        {
            store::Statement s(c, std::string("SELECT rowid FROM 网站收藏 ORDER BY 网址 ") +
                                      (first ? "ASC" : "DESC") + ", rowid LIMIT " +
                                      std::to_string(kChanges));
            while (s.step()) rows.push_back(s.columnInt(0));
        }
        store::Transaction t(c);
        for (const long long rowid : rows)
            c.execute("UPDATE 网站收藏 SET 内容 = ? WHERE rowid = ?",
                      {store::Value(text + std::to_string(rowid)), store::Value(rowid)});
        t.commit();
    }

    TForm_sites& window_;
    std::string place_;
    std::string otherBase_;
    std::string settingsPath_;
    store::Connection other_;
    int round_ = 0;
};

}  // namespace bench
