#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSearch.h"
#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/Unit_sites.h"
#include "store/InstallSettings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeOnce(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timeMedian(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        ms.push_back(timeOnce(work));
    }
    return median(ms);
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "sites-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class Window {
  public:
    Window(const std::string& base)
        : w(QString::fromStdString(base),
            store::InstallSettings::load(store::InstallSettings::pathFor(base))) {
        w.FormCreate();
    }
    void chooseGroup(const QString& name) {
        const int i = w.DBLookupComboBox_fz->findText(name);
        emit w.DBLookupComboBox_fz->activated(i);
    }
    void setSearch(const QString& field, const QString& text) {
        const int i = w.DBComboBox_sszd->findText(field);
        w.DBComboBox_sszd->setCurrentIndex(i);
        emit w.DBComboBox_sszd->activated(i);
        w.DBEdit_ssnr->setText(text);
        emit w.DBEdit_ssnr->textEdited(text);
    }
    // Clears the view so that the next search really runs.
    void reset() { w.ADOTable_sites.setFilter(store::Filter::equal("分组", store::Value(-1))); }
    TForm_sites w;
};

void line(const std::string& what, double ms, const char* target = "") {
    std::printf("  %-64s %9.1f   %s\n", what.c_str(), ms, target);
}

std::string verdict(double ms, double target) {
    char t[64];
    std::snprintf(t, sizeof t, "< %g ms: %s", target, ms < target ? "met" : "MISSED");
    return t;
}

}  // namespace

void benchSearch(const std::string& base, int sites) {
    application();
    Window win(base);
    TForm_sites& w = win.w;
    std::printf("\n  searching (the main window's own search, offscreen), ms\n");

    win.chooseGroup(QStringLiteral("全部"));
    win.setSearch(QStringLiteral("综合"), QStringLiteral("warm-up"));
    line("first search: reads the text into memory once", timeOnce([&] { w.search(); }));

    // For each field, the text that hits closest to 1% of the sites across all groups.
    const QString candidates[] = {"12306",    "Weather 1", "News 12", "Books 3", "?id=1",   "4321",
                                  "mirror 2", "v1.2 ",     "555",     "99",      "登录备用"};
    const QString none = QStringLiteral("zqxjkv");
    const auto hitFor = [&](const QString& field) {
        QString hit = candidates[0];
        int best = -1;
        win.chooseGroup(QStringLiteral("全部"));
        for (const QString& c : candidates) {
            win.setSearch(field, c);
            w.search();
            const int n = w.ADOTable_sites.recordCount();
            if (best < 0 || std::abs(n - sites / 100) < std::abs(best - sites / 100)) {
                best = n;
                hit = c;
            }
        }
        return hit;
    };

    const double allTarget = 40, groupTarget = 10;
    for (const QString& field : {QStringLiteral("网站"), QStringLiteral("网址"),
                                 QStringLiteral("内容"), QStringLiteral("综合")}) {
        const QString hit = hitFor(field);
        for (const QString& text : {hit, none}) {
            for (const bool all : {true, false}) {
                win.chooseGroup(all ? QStringLiteral("全部") : QStringLiteral("分组1"));
                win.setSearch(field, text);
                const double ms = timeMedian([&] { win.reset(); }, [&] { w.search(); });
                const std::string what =
                    field.toStdString() + (all ? ", all groups, " : ", one group, ") +
                    (text == none ? "no hit" : "\"" + text.toStdString() + "\"") + " (" +
                    std::to_string(w.ADOTable_sites.recordCount()) + " found)";
                const bool combinedInGroup = !all && field == QStringLiteral("综合");
                line(what, ms,
                     combinedInGroup ? "(marks: see below)"
                                     : verdict(ms, all ? allTarget : groupTarget).c_str());
            }
        }
    }

    const QString hit = hitFor(QStringLiteral("综合"));
    win.chooseGroup(QStringLiteral("分组1"));
    win.setSearch(QStringLiteral("综合"), hit);
    const double apply = timeMedian([&] { win.reset(); }, [&] { w.search(); });
    line("applying the combined search in one group", apply, verdict(apply, 60).c_str());
    std::vector<double> commits;
    for (int i = 0; i < kRuns; ++i) {
        w.ADOTable_sites.first();
        w.ADOTable_sites.moveBy(i % std::max(1, w.ADOTable_sites.recordCount()));
        w.DBMemo_nr->setPlainText(QStringLiteral("edited %1 ").arg(i) + hit);
        commits.push_back(timeOnce([&] { w.ADOTable_sites.post(); }));
    }
    const double commit = median(commits);
    line("a commit while the combined search is in force", commit, verdict(commit, 50).c_str());
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("  %-64s %9.1f MiB\n", "peak resident memory after searching",
                static_cast<double>(u.ru_maxrss) / 1024.0);
}
