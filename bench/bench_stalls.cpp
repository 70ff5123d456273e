#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchStalls.h"
#include "bench/BenchWindow.h"
#include "bench/BookmarkFile.h"
#include "bench/Padded.h"
#include "bench/StallMeter.h"
#include "bench/SyncStalls.h"
#include "bound/DBEdit.h"
#include "bound/DBGrid.h"
#include "bound/DBMemo.h"
#include "exchange/Source.h"
#include "forms/BookmarkTransfer.h"
#include "forms/SiteInWindow.h"
#include "forms/Unit_cf.h"
#include "forms/Unit_fz.h"
#include "forms/Unit_hb.h"
#include "forms/Unit_jc.h"
#include "health/Duplicates.h"
#include "platform/UserInfo.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/SearchIndex.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/ViewLoader.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::StallMeter;

// The width of an action's name in the report.
constexpr size_t kNameColumns = 72;

std::string padded(const std::string& text) { return bench::padded(text, kNameColumns); }
using Figures = StallMeter::Figures;

// The links the import brings, and the sites the Favorites export writes.
constexpr int kImportedLinks = 100000;
constexpr int kFavoritesSites = 1000;
// A group id the generated collection does not use.
constexpr int kFavoritesGroup = 250;
// Sites whose notes differ in the other copy the merge plans with.
constexpr int kMergeConflicts = 1000;
// The first search is typed this long after the start began.
constexpr int kFirstSearchAfterMs = 500;
// Moves through the grid measured, the worst of them counts.
constexpr int kMoves = 20;

// What the stall of an action may be: what a user does most, within a frame
// on 100,000 sites; everything else.
enum class Goal { Frequent, Other };

struct Targets {
    double frequentMs, otherMs;
    // The start, to the window shown with its first sites.
    double startMs;
};

Targets targetsFor(int sites) {
    if (sites > 100000) return {50, 100, 300};
    return {16, 50, 300};
}

class Report {
  public:
    explicit Report(const Targets& targets) : targets_(targets) {
        std::printf("\n  %s %8s %8s %9s   %s\n",
                    padded("the window's longest stall (5 ms timer's lateness), ms").c_str(),
                    "stall", "shown", "action", "target (stall)");
    }
    void line(const std::string& what, Goal goal, const Figures& f) {
        const double target = goal == Goal::Frequent ? targets_.frequentMs : targets_.otherMs;
        char shown[32] = "";
        if (f.firstMs >= 0) std::snprintf(shown, sizeof shown, "%8.1f", f.firstMs);
        std::printf("  %s %8.1f %8s %9.1f   <= %g ms: %s\n", padded(what).c_str(), f.stallMs, shown,
                    f.totalMs, target, f.stallMs <= target ? "met" : "MISSED");
    }
    void startLine(const Figures& f) {
        line("start: the window opened and shown with its sites", Goal::Other, f);
        const double shown = f.firstMs >= 0 ? f.firstMs : f.totalMs;
        std::printf("  %s %8s %8.1f %9s   <= %g ms: %s\n",
                    padded("  (the start until its first sites show)").c_str(), "", shown, "",
                    targets_.startMs, shown <= targets_.startMs ? "met" : "MISSED");
    }
    // A figure of the action before, without a goal of its own.
    void note(const std::string& what, double ms, const std::string& remark) {
        std::printf("  %s %8s %8s %9.1f   %s\n", padded("  (" + what + ")").c_str(), "", "", ms,
                    remark.c_str());
    }

  private:
    Targets targets_;
};

// The longer stall of two actions, and their time together.
Figures worse(const Figures& a, const Figures& b) {
    return {std::max(a.stallMs, b.stallMs), a.totalMs + b.totalMs, std::max(a.firstMs, b.firstMs)};
}

// The worst of several runs of one action.
Figures worstOf(int runs, const std::function<Figures()>& once) {
    Figures f{};
    for (int i = 0; i < runs; ++i) {
        const Figures one = once();
        f.stallMs = std::max(f.stallMs, one.stallMs);
        f.totalMs = std::max(f.totalMs, one.totalMs);
    }
    return f;
}

void press(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &up);
}

void wheel(QWidget* viewport, int notches) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Runs a modal dialog the action opens: handle runs in it once it is up (as
// the user would act), and it is closed afterwards.
template <class Dialog>
void inDialog(const std::function<void()>& open, const std::function<void(Dialog&)>& handle) {
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        look.stop();
        handle(*dialog);
        dialog->reject();
    });
    look.start(1);
    open();
}

// The window's actions, one after the other, each with its name, its goal
// and how it is measured; what an action leaves behind (a group chosen, the
// index read) is where the next one starts.
struct Action {
    std::string name;
    Goal goal;
    std::function<Figures()> measure;
    // Prints what else the action found out, after its line.
    std::function<void()> more = {};
};

}  // namespace

void benchStalls(const std::string& base, int sites) {
    bench::application();
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/sites-bench-stalls-XXXXXX"));
    if (!folder.isValid()) throw std::runtime_error("cannot make a temporary folder");
    // The Favorites folder of a home of the benchmark's own.
    platform::setHomeFolderForTests(folder.path());
    QDir().mkpath(folder.path() + QStringLiteral("/Favorites"));
    const std::string bookmarks = folder.path().toStdString() + "/bookmarks.html";
    bench::writeBookmarkFile(bookmarks, kImportedLinks);
    // Another copy of the collection for the merge, with some notes changed
    // and without the history a sync keeps, as a collection that never
    // shared this one's: its merge lists the conflicts to choose from. Its
    // settings file beside it gives its password.
    const std::string otherBase = folder.path().toStdString() + "/other.";
    fs::copy_file(base + "dat", otherBase + "dat");
    fs::copy_file(store::InstallSettings::pathFor(base),
                  store::InstallSettings::pathFor(otherBase));
    {
        const store::InstallSettings settings =
            store::InstallSettings::load(store::InstallSettings::pathFor(otherBase));
        store::Connection other;
        other.setConnectionString(
            store::Connection::connectionString(otherBase + "dat", settings.databasePassword));
        other.open();
        other.execute(
            "UPDATE 网站收藏 SET 内容 = 内容 || ' (另一份)' WHERE rowid IN "
            "(SELECT rowid FROM 网站收藏 ORDER BY rowid LIMIT ?)",
            {store::Value(kMergeConflicts)});
        std::vector<std::pair<std::string, std::string>> history;
        {
            store::Statement s(other,
                               "SELECT type, name FROM sqlite_master WHERE name LIKE '同步%' "
                               "AND type IN ('trigger', 'table') ORDER BY type = 'table'");
            while (s.step()) history.emplace_back(s.text(0), s.text(1));
        }
        for (const auto& [type, name] : history)
            other.execute("DROP " + std::string(type == "table" ? "TABLE" : "TRIGGER") + " " +
                          store::quoteIdentifier(name));
    }

    StallMeter meter;
    const Targets targets = targetsFor(sites);
    Report report(targets);
    std::unique_ptr<bench::Window> win;
    // A view the index cannot answer yet (a search, 全部) ends when the
    // engine's reading of it has been shown whole; it shows once its first rows are.
    const auto viewShown = [&win] { return !win || !win->w.sitesView().loading(); };

    const Clock::time_point started = Clock::now();
    double indexReadyMs = 0;
    int firstSearchFound = 0;
    const Figures start = meter.measure(
        [&] {
            win = std::make_unique<bench::Window>(base);
            win->w.show();
        },
        viewShown, [&win] { return win && win->w.ADOTable_sites.recordCount() > 0; });
    report.startLine(start);
    TForm_sites& w = win->w;
    store::SearchIndex& index = w.sitesView().index();
    const auto runTable = [&](const std::vector<Action>& actions) {
        for (const Action& a : actions) {
            report.line(a.name, a.goal, a.measure());
            if (a.more) a.more();
        }
    };

    const auto search = [&](const QString& field, const QString& text) {
        win->setSearch(field, text);
        w.search();
    };
    const auto moves = [&](const std::function<void()>& move) {
        return worstOf(kMoves, [&] { return meter.measure(move); });
    };
    std::string listed;
    const auto healthDialog = [&](const char* entry, auto* dialogType) {
        using Dialog = std::remove_pointer_t<decltype(dialogType)>;
        return meter.measure([&] {
            inDialog<Dialog>(
                [&] {
                    w.PopupMenu_sites->findChild<QAction*>(QString::fromLatin1(entry))->trigger();
                },
                [&](Dialog& d) {
                    if constexpr (std::is_same_v<Dialog, TForm_cf>)
                        listed = d.Label_jg->text().toStdString();
                });
        });
    };

    runTable({
        {"a search typed 0.5 s after the start, 综合 \"Weather 1\" in 全部", Goal::Other,
         [&] {
             const auto until = started + std::chrono::milliseconds(kFirstSearchAfterMs);
             while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
             win->setSearch(QStringLiteral("综合"), QStringLiteral("Weather 1"));
             const Clock::time_point typed = Clock::now();
             const Figures f = meter.measure(
                 [&] { w.search(); }, viewShown,
                 [&] {
                     return !w.sitesView().waitingForView() &&
                            w.ADOTable_sites.filterText().find("Weather 1") != std::string::npos &&
                            w.ADOTable_sites.recordCount() > 0;
                 });
             index.waitUntilReady();
             indexReadyMs = bench::msSince(typed);
             firstSearchFound = w.ADOTable_sites.recordCount();
             return f;
         },
         [&] {
             report.note("the index read meanwhile, ready after", indexReadyMs,
                         std::to_string(firstSearchFound) + " sites found");
         }},
        {"group switches (to another group, to 全部, back)", Goal::Frequent,
         [&] {
             Figures f{};
             for (const QString& group :
                  {QStringLiteral("分组2"), QStringLiteral("全部"), QStringLiteral("分组1")})
                 f = worse(f, meter.measure([&] { win->chooseGroup(group); }, viewShown));
             return f;
         }},
        {"a keystroke in the search box (the index ready)", Goal::Frequent,
         [&] {
             win->chooseGroup(QStringLiteral("全部"));
             win->setSearch(QStringLiteral("综合"), QStringLiteral("Weather"));
             w.DBEdit_ssnr->setFocus();
             w.DBEdit_ssnr->end(false);
             return worse(meter.measure([&] { press(w.DBEdit_ssnr, Qt::Key_1, "1"); }),
                          meter.measure([&] { press(w.DBEdit_ssnr, Qt::Key_Backspace); }));
         }},
        {"the search on Enter, 综合 \"Weather 1\" in 全部, warm", Goal::Other,
         [&] {
             win->setSearch(QStringLiteral("综合"), QStringLiteral("Weather 1"));
             win->reset();
             return meter.measure([&] { press(w.DBEdit_ssnr, Qt::Key_Return); }, viewShown);
         }},
        {"a search as typed on Enter, 综合 \"wyyx\" (pinyin initials) in 全部, warm", Goal::Other,
         [&] {
             // 拼音和繁简也能找到 checked.
             w.pinyin->setChecked(true);
             win->setSearch(QStringLiteral("综合"), QStringLiteral("wyyx"));
             win->reset();
             const Figures f =
                 meter.measure([&] { press(w.DBEdit_ssnr, Qt::Key_Return); }, viewShown,
                               [&] {
                                   return w.ADOTable_sites.filter().searchesText() &&
                                          w.ADOTable_sites.recordCount() > 0;
                               });
             w.pinyin->setChecked(false);
             return f;
         }},
        {"moving through 全部 in the grid by key (Down, worst of 20)", Goal::Frequent,
         [&] {
             search(QStringLiteral("网站"), QString());
             win->chooseGroup(QStringLiteral("全部"));
             while (!viewShown()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
             w.DBGrid_bg->setFocus();
             return moves([&] { press(w.DBGrid_bg, Qt::Key_Down); });
         }},
        {"moving through 全部 in the grid by wheel (3 rows, worst of 20)", Goal::Frequent,
         [&] { return moves([&] { wheel(w.DBGrid_bg->viewport(), 1); }); }},
        {"a commit", Goal::Frequent,
         [&] {
             win->chooseGroup(QStringLiteral("分组1"));
             w.ADOTable_sites.first();
             w.DBMemo_nr->setPlainText(QStringLiteral("edited Weather 1"));
             return meter.measure([&] { w.ADOTable_sites.post(); });
         }},
        {"a commit under the combined search in one group", Goal::Frequent,
         [&] {
             search(QStringLiteral("综合"), QStringLiteral("Weather 1"));
             while (!viewShown()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
             w.ADOTable_sites.first();
             w.DBMemo_nr->setPlainText(QStringLiteral("edited again Weather 1"));
             const Figures f = meter.measure([&] { w.ADOTable_sites.post(); });
             search(QStringLiteral("网站"), QString());
             return f;
         }},
        {"the group editor: a group moved up and down again", Goal::Other,
         [&] {
             TForm_fz editor(w);
             editor.DBGrid_fz->setDataSource(w.DataSource_fz);
             w.ADOTable_fz.first();
             w.ADOTable_fz.moveBy(2);
             return worse(meter.measure([&] { editor.Button_sy->click(); }),
                          meter.measure([&] { editor.Button_xy->click(); }));
         }},
        {"查找重复网站…: the duplicates found and listed", Goal::Other,
         [&] { return healthDialog("chongfu", static_cast<TForm_cf*>(nullptr)); },
         [&] { std::printf("    %s\n", listed.c_str()); }},
        {"检查链接…: the sites and the results kept read and listed", Goal::Other,
         [&] { return healthDialog("jiancha", static_cast<TForm_jc*>(nullptr)); }},
        {"合并收藏文件…: both files read, about " + std::to_string(kMergeConflicts) +
             " conflicts listed",
         Goal::Other,
         [&] {
             Figures f{};
             inDialog<TForm_hb>(
                 [&] {
                     w.PopupMenu_sites->findChild<QAction*>(QStringLiteral("hebing"))->trigger();
                 },
                 [&](TForm_hb& d) {
                     d.Edit_wj->setText(QString::fromStdString(otherBase + "dat"));
                     f = meter.measure([&] { d.Button_hb->click(); });
                 });
             return f;
         }},
    });

    {
        store::Connection other;
        other.openAlike(w.ADOConnection_sites.alike(), store::Connection::Use::Writing);
        other.execute("INSERT INTO 分组 (fz, 分组) VALUES (?, '收藏夹')",
                      {store::Value(kFavoritesGroup)});
        other.execute(
            "UPDATE 网站收藏 SET 分组 = ? WHERE rowid IN "
            "(SELECT rowid FROM 网站收藏 ORDER BY rowid LIMIT ?)",
            {store::Value(kFavoritesGroup), store::Value(kFavoritesSites)});
    }
    w.reopenGroupLists();
    win->chooseGroup(QStringLiteral("收藏夹"));
    const store::Connection::Alike file = w.ADOConnection_sites.alike();
    runTable({
        {"the Favorites export of " + std::to_string(w.ADOTable_sites.recordCount()) + " sites",
         Goal::Other, [&] { return meter.measure([&] { w.shoucangjiaClick(); }); }},
        {"the import of " + std::to_string(kImportedLinks) + " links", Goal::Other,
         [&] {
             return meter.measure(
                 [&] {
                     forms::importBookmarks(file, exchange::Source::detect(bookmarks), {}, &w);
                     // As the window shows what came in.
                     w.reopenGroupLists();
                     w.ADOTable_sites.refresh();
                     w.applyGroup();
                 },
                 viewShown);
         }},
        {"the bookmark export of all sites", Goal::Other,
         [&] {
             return meter.measure([&] {
                 forms::exportBookmarks(file, folder.path() + QStringLiteral("/bookmarks-out.html"),
                                        std::nullopt, &w);
             });
         }},
        {"compaction (全部 shown)", Goal::Other,
         [&] {
             win->chooseGroup(QStringLiteral("全部"));
             while (!viewShown()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
             return meter.measure([&] { w.Button_ysClick(); }, viewShown);
         }},
        // The index is read anew after the compaction: a dialog's delete
        // has 全部 read again before it is ready.
        {"a site deleted by a dialog, 全部 read anew before the index is ready", Goal::Other,
         [&] {
             w.ADOTable_sites.moveTo(5);
             const std::int64_t rowid = w.ADOTable_sites.viewRowids()[3];
             return meter.measure(
                 [&] {
                     health::deleteSites(w.ADOConnection_sites, {rowid});
                     forms::rereadSites(w);
                 },
                 viewShown);
         }},
    });

    {
        // The sites of every group shown: the view the sync's changes are read again in.
        meter.measure([&] { win->chooseGroup(QStringLiteral("全部")); }, viewShown);
        bench::SyncStalls sync(w, folder.path().toStdString());
        const auto syncLine = [&] { std::printf("    %s\n", sync.line().c_str()); };
        runTable({
            {"同步…: 立即同步, 100 changes each way through a folder", Goal::Other,
             [&] { return sync.dialogSync(meter); }, syncLine},
            {"the sync at start: 100 changes come in", Goal::Other,
             [&] { return sync.syncAtStart(meter); }, syncLine},
        });
    }
    win.reset();
    platform::setHomeFolderForTests({});
}
