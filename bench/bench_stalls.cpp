#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/BenchStalls.h"
#include "bench/BenchWindow.h"
#include "bench/BookmarkFile.h"
#include "bench/StallMeter.h"
#include "bench/SyncStalls.h"
#include "bound/DBGrid.h"
#include "bound/DBMemo.h"
#include "exchange/Source.h"
#include "forms/BookmarkTransfer.h"
#include "forms/Unit_fz.h"
#include "platform/UserInfo.h"
#include "store/Connection.h"
#include "store/SearchIndex.h"
#include "store/ViewLoader.h"

namespace {

using bench::StallMeter;

// The links the import brings, and the sites the Favorites export writes.
constexpr int kImportedLinks = 100000;
constexpr int kFavoritesSites = 1000;
// A group id the generated collection does not use.
constexpr int kFavoritesGroup = 250;

class Report {
  public:
    explicit Report(double targetMs) : targetMs_(targetMs) {
        std::printf("\n  %-58s %9s %9s   %s\n",
                    "the window's longest stall (5 ms timer's lateness), ms", "stall", "action",
                    "target");
    }
    void line(const std::string& what, const StallMeter::Figures& f) {
        std::printf("  %-58s %9.1f %9.1f   < %g ms: %s\n", what.c_str(), f.stallMs, f.totalMs,
                    targetMs_, f.stallMs < targetMs_ ? "met" : "MISSED");
    }

  private:
    double targetMs_;
};

// The longer stall of two actions, and their time together.
StallMeter::Figures worse(const StallMeter::Figures& a, const StallMeter::Figures& b) {
    return {std::max(a.stallMs, b.stallMs), a.totalMs + b.totalMs};
}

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

    StallMeter meter;
    Report report(sites > 100000 ? 250 : 100);
    std::unique_ptr<bench::Window> win;
    // A view the index cannot answer yet (a search, 全部) ends when the
    // engine's reading of it has been shown.
    const auto viewShown = [&win] { return !win || !win->w.sitesView().loading(); };
    report.line("start: the window opened and shown",
                meter.measure(
                    [&] {
                        win = std::make_unique<bench::Window>(base);
                        win->w.show();
                    },
                    viewShown));
    TForm_sites& w = win->w;
    store::SearchIndex& index = w.sitesView().index();

    StallMeter::Figures switches{};
    for (const QString& group :
         {QStringLiteral("分组2"), QStringLiteral("全部"), QStringLiteral("分组1")})
        switches = worse(switches, meter.measure([&] { win->chooseGroup(group); }, viewShown));
    report.line("group switches (to another group, to 全部, back)", switches);

    meter.measure([&] { win->chooseGroup(QStringLiteral("全部")); }, viewShown);
    win->setSearch(QStringLiteral("综合"), QStringLiteral("Weather 1"));
    report.line("first search, 综合 in 全部, before the index is ready",
                meter.measure([&] { w.search(); }, viewShown));
    index.waitUntilReady();
    win->reset();
    report.line("the same search, warm", meter.measure([&] { w.search(); }, viewShown));
    // Pinyin initials, 拼音和繁简也能找到 checked.
    w.pinyin->setChecked(true);
    win->setSearch(QStringLiteral("综合"), QStringLiteral("wyyx"));
    win->reset();
    report.line("a search as typed, 综合 in 全部, warm",
                meter.measure([&] { w.search(); }, viewShown));
    w.pinyin->setChecked(false);

    win->chooseGroup(QStringLiteral("分组1"));
    win->setSearch(QStringLiteral("网站"), QString());
    w.search();
    w.ADOTable_sites.first();
    w.DBMemo_nr->setPlainText(QStringLiteral("edited Weather 1"));
    report.line("a commit", meter.measure([&] { w.ADOTable_sites.post(); }));
    win->setSearch(QStringLiteral("综合"), QStringLiteral("Weather 1"));
    meter.measure([&] { w.search(); }, viewShown);
    w.ADOTable_sites.first();
    w.DBMemo_nr->setPlainText(QStringLiteral("edited again Weather 1"));
    report.line("a commit under the combined search in one group",
                meter.measure([&] { w.ADOTable_sites.post(); }));
    win->setSearch(QStringLiteral("网站"), QString());
    w.search();

    {
        TForm_fz editor(w);
        editor.DBGrid_fz->setDataSource(w.DataSource_fz);
        w.ADOTable_fz.first();
        w.ADOTable_fz.moveBy(2);
        report.line("the group editor: a group moved up and down again",
                    worse(meter.measure([&] { editor.Button_sy->click(); }),
                          meter.measure([&] { editor.Button_xy->click(); })));
    }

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
    report.line(
        "the Favorites export of " + std::to_string(w.ADOTable_sites.recordCount()) + " sites",
        meter.measure([&] { w.shoucangjiaClick(); }));

    const store::Connection::Alike file = w.ADOConnection_sites.alike();
    report.line("the import of " + std::to_string(kImportedLinks) + " links", meter.measure([&] {
        forms::importBookmarks(file, exchange::Source::detect(bookmarks), {}, &w);
        // As the window shows what came in.
        w.reopenGroupLists();
        w.ADOTable_sites.refresh();
        w.applyGroup();
    }));
    report.line("the bookmark export of all sites", meter.measure([&] {
        forms::exportBookmarks(file, folder.path() + QStringLiteral("/bookmarks-out.html"),
                               std::nullopt, &w);
    }));
    report.line("compaction", meter.measure([&] { w.Button_ysClick(); }));

    // The sites of every group shown: the view the sync's changes are read again in.
    meter.measure([&] { win->chooseGroup(QStringLiteral("全部")); }, viewShown);
    bench::SyncStalls sync(w, folder.path().toStdString());
    report.line("同步…: 立即同步, 100 changes each way through a folder", sync.dialogSync(meter));
    std::printf("    %s\n", sync.line().c_str());
    report.line("the sync at start: 100 changes come in", sync.syncAtStart(meter));
    std::printf("    %s\n", sync.line().c_str());
    platform::setHomeFolderForTests({});
}
