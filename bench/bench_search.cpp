#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSearch.h"
#include "bench/BenchWindow.h"
#include "bench/Timing.h"
#include "bench/WithoutHistory.h"
#include "bound/DBComboBox.h"
#include "bound/DBEdit.h"
#include "bound/DBLookupComboBox.h"
#include "bound/DBMemo.h"
#include "forms/Unit_sites.h"
#include "store/Connection.h"
#include "store/Filter.h"
#include "store/History.h"
#include "store/InstallSettings.h"
#include "store/Schema.h"
#include "store/SearchBuild.h"
#include "store/SearchIndex.h"
#include "store/SearchTexts.h"
#include "store/Table.h"
#include "store/ViewLoader.h"

namespace {

using bench::Clock;
using bench::median;
using bench::timed;
using bench::Window;
constexpr int kRuns = 7;
constexpr int kCommitRuns = 21;
constexpr double kSlowScanMs = 2000;
constexpr int kSlowScanRuns = 3;

double timeMedian(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        ms.push_back(timed(work));
    }
    return median(ms);
}

// The same rows found by the engine's own pattern match (LIKE), on the
// window's connection, through a table without the search index, in the
// window's order.
class BareEngine {
  public:
    explicit BareEngine(TForm_sites& w)
        : window_(w), table_(w.ADOConnection_sites, "bare", store::names::kSites) {
        table_.setFiltered(true);
        table_.setFilter(nothing());
        table_.open();
    }
    // The filter the window's search applies, of a field (or 综合) in a group
    // (the window's filter while the group is applied) or in all groups.
    static store::Filter filterFor(const QString& field, const std::string& text,
                                   const store::Filter& group,
                                   store::Filter::Matching how = store::Filter::Matching::Literal) {
        using store::Filter;
        const Filter contains =
            field == QStringLiteral("综合")
                ? Filter::anyOf({Filter::contains(store::names::kSiteName, text, how),
                                 Filter::contains(store::names::kAddress, text, how),
                                 Filter::contains(store::names::kNotes, text, how)})
                : Filter::contains(field.toStdString(), text, how);
        return Filter::allOf({group, contains});
    }
    // A scan slow enough to vary little is timed fewer times.
    double time(const store::Filter& filter, int slowRuns = kSlowScanRuns) {
        table_.setSort(window_.ADOTable_sites.sort());
        const auto once = [&] {
            table_.setFilter(nothing());
            return timed([&] { table_.setFilter(filter); });
        };
        std::vector<double> ms{once()};
        const int runs = ms[0] > kSlowScanMs ? slowRuns : kRuns;
        while (static_cast<int>(ms.size()) < runs) ms.push_back(once());
        return median(ms);
    }

  private:
    static store::Filter nothing() { return store::Filter::equal("分组", store::Value(-1)); }
    TForm_sites& window_;
    store::Table table_;
};

void heading(const char* text) {
    std::printf("\n  %-64s %9s %9s   %s\n", text, "program", "engine", "target");
}

void line(const std::string& what, double ms, double engineMs, const std::string& target = "") {
    if (engineMs < 0)
        std::printf("  %-64s %9.1f %9s   %s\n", what.c_str(), ms, "", target.c_str());
    else
        std::printf("  %-64s %9.1f %9.1f   %s\n", what.c_str(), ms, engineMs, target.c_str());
}

// Runs the window's search and waits until its result is shown: a search
// the index cannot answer yet is scanned by the engine in the background.
void searchShown(TForm_sites& w) {
    w.search();
    while (w.sitesView().loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Elapsed and processor time of a piece of work, in ms.
struct Spent {
    double ms = 0, cpuMs = 0, userMs = 0;
};

Spent spentOn(const std::function<void()>& work) {
    const bench::CpuTimes start = bench::cpuTimes();
    const double ms = timed(work);
    const bench::CpuTimes end = bench::cpuTimes();
    return {ms, end.totalMs() - start.totalMs(), end.userMs - start.userMs};
}

// A build's stand-in beside a measurement: one process for each processor
// this one may run on, at the lowest priority, each going through memory of
// its own again and again (as a compiler does), until it goes.
class LowPriorityLoad {
  public:
    LowPriorityLoad() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cpus =
            sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 2;
        for (int i = 0; i < cpus; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                setpriority(PRIO_PROCESS, 0, 19);
                constexpr size_t kBytes = 64u << 20;
                std::vector<unsigned char> memory(kBytes);
                for (unsigned pass = 0;; ++pass)
                    for (size_t at = 0; at < kBytes; at += 64)
                        memory[at] = static_cast<unsigned char>(memory[(at * 7919) % kBytes] + pass);
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~LowPriorityLoad() {
        for (const pid_t child : children_) kill(child, SIGKILL);
        for (const pid_t child : children_) waitpid(child, nullptr, 0);
    }
    LowPriorityLoad(const LowPriorityLoad&) = delete;
    LowPriorityLoad& operator=(const LowPriorityLoad&) = delete;
    int processes() const { return static_cast<int>(children_.size()); }

  private:
    std::vector<pid_t> children_;
};

// The reading of the search index beside the engine's own scan of the same
// three fields (a pattern that matches nothing, so every text is looked at),
// each from a fresh read-only connection, one after the other, so that each
// has the processor to itself; on the quiet machine, and again beside a load
// at the lowest priority.
void readingAgainstEngine(const std::string& connectionString, const std::string& beside);

void readingAgainstEngine(const std::string& connectionString) {
    readingAgainstEngine(connectionString, "");
    const LowPriorityLoad load;
    readingAgainstEngine(connectionString, "beside " + std::to_string(load.processes()) +
                                               " processes at the lowest priority");
}

void readingAgainstEngine(const std::string& connectionString, const std::string& beside) {
    const std::vector<std::string> fields{store::names::kSiteName, store::names::kAddress,
                                          store::names::kNotes};
    // The index read is kept, as the window keeps it, and let go only after
    // the timing: giving its memory back is no part of the reading.
    const auto reading = [&](std::optional<size_t> orderedField) {
        std::optional<store::SearchReading> kept;
        return spentOn([&] {
            store::SearchBuild build(store::Connection::Alike{connectionString},
                                     store::names::kSites, fields, orderedField, {});
            build.wait();
            kept.emplace(build.take());
        });
    };
    std::vector<double> readMs, readCpu, readUser, scanMs, scanCpu, scanUser, orderedMs, orderedCpu;
    for (int run = 0; run < kSlowScanRuns; ++run) {
        const Spent read = reading(std::nullopt);
        const Spent scan = spentOn([&] {
            store::Connection c;
            c.openAlike({connectionString}, store::Connection::Use::Reading);
            std::string sql = "SELECT count(*) FROM 网站收藏 WHERE ";
            for (size_t i = 0; i < fields.size(); ++i)
                sql += (i ? " OR " : "") + std::string(fields[i]) + " LIKE '%zqxjkv%'";
            c.scalar(sql);
        });
        // As the window reads it: the names also put in order.
        const Spent ordered = reading(0);
        readMs.push_back(read.ms);
        readCpu.push_back(read.cpuMs);
        readUser.push_back(read.userMs);
        orderedMs.push_back(ordered.ms);
        orderedCpu.push_back(ordered.cpuMs);
        scanMs.push_back(scan.ms);
        scanCpu.push_back(scan.cpuMs);
        scanUser.push_back(scan.userMs);
    }
    std::printf("\n  %-52s %9s %9s %9s %9s   %s\n", "the index read against the engine's scan, ms",
                "read", "engine", "read cpu", "eng. cpu", beside.empty() ? "quiet" : beside.c_str());
    const double ms = median(readMs), engineMs = median(scanMs);
    const double cpu = median(readCpu), engineCpu = median(scanCpu);
    // The system's part of the reading is mostly giving the index its memory,
    // page by page; the user part is the reading's own work.
    char target[128];
    std::snprintf(target, sizeof target,
                  "%.2fx elapsed, %.2fx processor (<= 1.1x: %s); %.2fx user processor",
                  ms / engineMs, cpu / engineCpu, cpu <= 1.1 * engineCpu ? "met" : "MISSED",
                  median(readUser) / median(scanUser));
    std::printf("  %-52s %9.1f %9.1f %9.1f %9.1f   %s\n",
                "name, address and notes of every site, fresh connection", ms, engineMs, cpu,
                engineCpu, target);
    const double withOrder = median(orderedMs), withOrderCpu = median(orderedCpu);
    std::snprintf(target, sizeof target, "%.2fx elapsed, %.2fx processor (<= 1.1x: %s)",
                  withOrder / engineMs, withOrderCpu / engineCpu,
                  withOrderCpu <= 1.1 * engineCpu ? "met" : "MISSED");
    std::printf("  %-52s %9.1f %9.1f %9.1f %9.1f   %s\n", "the same, the names also put in order",
                withOrder, engineMs, withOrderCpu, engineCpu, target);
}

std::string verdict(double ms, double target) {
    char t[64];
    std::snprintf(t, sizeof t, "< %g ms: %s", target, ms < target ? "met" : "MISSED");
    return t;
}

std::string atMostTwiceEngine(double ms, double engineMs) {
    char t[64];
    std::snprintf(t, sizeof t, "<= 2x engine: %s", ms <= 2 * engineMs ? "met" : "MISSED");
    return t;
}

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

}  // namespace

void benchSearch(const std::string& base, int sites, double dataFileMiB) {
    bench::application();
    Window win(base);
    TForm_sites& w = win.w;
    BareEngine engine(w);
    store::SearchIndex& index = w.sitesView().index();
    heading("searching (the main window's own search, offscreen), ms");

    // The first search of the run starts reading the index and is answered
    // by the engine meanwhile.
    const QString firstField = QStringLiteral("综合"), firstText = QStringLiteral("Weather 1");
    win.chooseGroup(QStringLiteral("全部"));
    win.setSearch(firstField, firstText);
    const double first = timed([&] { searchShown(w); });
    const double ready = first + timed([&] { index.waitUntilReady(); });
    const double firstEngine =
        engine.time(BareEngine::filterFor(firstField, firstText.toStdString(), {}));
    line("first search of the run, 综合 \"" + firstText.toStdString() + "\" (index read meanwhile)",
         first, firstEngine, atMostTwiceEngine(first, firstEngine));
    line("the index read in the background, ready after", ready, -1);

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
            searchShown(w);
            const int n = w.ADOTable_sites.recordCount();
            if (best < 0 || std::abs(n - sites / 100) < std::abs(best - sites / 100)) {
                best = n;
                hit = c;
            }
        }
        return hit;
    };

    // Times the window's search of a text in a field, over all groups or in
    // one group, beside the engine's of the same rows, and prints the line.
    const auto searchLine = [&](const QString& field, const QString& text, bool all,
                                store::Filter::Matching how, const std::string& shown,
                                double target, int slowRuns) {
        win.chooseGroup(all ? QStringLiteral("全部") : QStringLiteral("分组1"));
        const store::Filter group = w.ADOTable_sites.filter();
        win.setSearch(field, text);
        const double ms = timeMedian([&] { win.reset(); }, [&] { searchShown(w); });
        const double engineMs =
            engine.time(BareEngine::filterFor(field, text.toStdString(), group, how), slowRuns);
        const std::string what = field.toStdString() + (all ? ", all groups, " : ", one group, ") +
                                 shown + " (" + std::to_string(w.ADOTable_sites.recordCount()) +
                                 " found)";
        const bool combinedInGroup = !all && field == QStringLiteral("综合");
        line(what, ms, engineMs, combinedInGroup ? "(marks: see below)" : verdict(ms, target));
    };
    const double allTarget = 40, groupTarget = 10;
    for (const QString& field : {QStringLiteral("网站"), QStringLiteral("网址"),
                                 QStringLiteral("内容"), QStringLiteral("综合")}) {
        const QString hit = hitFor(field);
        for (const QString& text : {hit, none})
            for (const bool all : {true, false})
                searchLine(field, text, all, store::Filter::Matching::Literal,
                           text == none ? "no hit" : "\"" + text.toStdString() + "\"",
                           all ? allTarget : groupTarget, kSlowScanRuns);
    }

    // Searches as Chinese users type them, 拼音和繁简也能找到 checked: pinyin
    // initials and syllables of the generated Chinese names and notes, the
    // other script, and initials that start often but match nothing.
    {
        const std::pair<QString, QString> typed[] = {
            {"网站", "wyyx"},  {"网站", "wangyiyouxiang"}, {"网站", "網易"}, {"网站", "zqxjkv"},
            {"内容", "zhuce"}, {"内容", "zqxjkv"},         {"综合", "wyyx"}, {"综合", "zqxjkv"}};
        w.pinyin->setChecked(true);
        heading("searching as typed (pinyin, both scripts), ms");
        for (const auto& [field, text] : typed)
            for (const bool all : {true, false})
                searchLine(field, text, all, store::Filter::Matching::AsTyped,
                           "\"" + text.toStdString() + "\"",
                           sites > 100000 ? 250 : (field == QStringLiteral("网站") ? 30 : 100), 1);
        // Where a processor has fewer cores.
        for (const unsigned threads : {1u, 2u}) {
            store::SearchTexts::setMostThreads(threads);
            for (const auto& [field, text] : {std::pair<QString, QString>{"内容", "zqxjkv"},
                                              std::pair<QString, QString>{"综合", "wyyx"}}) {
                win.chooseGroup(QStringLiteral("全部"));
                win.setSearch(field, text);
                const double ms = timeMedian([&] { win.reset(); }, [&] { searchShown(w); });
                line(field.toStdString() + ", all groups, \"" + text.toStdString() + "\", on " +
                         std::to_string(threads) + (threads == 1 ? " thread" : " threads"),
                     ms, -1, verdict(ms, sites > 100000 ? 250 : 100));
            }
        }
        store::SearchTexts::setMostThreads(store::SearchTexts::kMostThreads);
        w.pinyin->setChecked(false);
    }

    const QString hit = hitFor(QStringLiteral("综合"));
    win.chooseGroup(QStringLiteral("分组1"));
    win.setSearch(QStringLiteral("综合"), hit);
    const double apply = timeMedian([&] { win.reset(); }, [&] { searchShown(w); });
    line("applying the combined search in one group", apply, -1, verdict(apply, 60));
    const auto commitMedian = [&](int first) {
        std::vector<double> commits;
        for (int i = first; i < first + kCommitRuns; ++i) {
            w.ADOTable_sites.first();
            w.ADOTable_sites.moveBy(i % std::max(1, w.ADOTable_sites.recordCount()));
            w.DBMemo_nr->setPlainText(QStringLiteral("edited %1 ").arg(i) + hit);
            commits.push_back(timed([&] { w.ADOTable_sites.post(); }));
        }
        return median(commits);
    };
    const double commit = commitMedian(0);
    line("a commit while the combined search is in force", commit, -1, verdict(commit, 50));
    // What keeping the history for syncing costs a commit: the same commits
    // without its triggers, then with them again.
    bench::dropHistoryTriggers(w.ADOConnection_sites);
    const double bare = commitMedian(kCommitRuns);
    store::history::prepare(w.ADOConnection_sites,
                            store::history::fingerprintOf(w.ADOConnection_sites.path()));
    const double again = commitMedian(2 * kCommitRuns);
    char cost[64];
    std::snprintf(cost, sizeof cost, "with them %+.1f %%", ((commit + again) / 2 / bare - 1) * 100);
    line("  the same commits without the history's triggers", bare, -1, cost);
    line("  and with them again", again, -1);

    // Another connection (as another copy of the program would) changes a
    // site: the next search is answered by the engine while the index is read anew.
    {
        store::Connection other;
        other.openAlike(w.ADOConnection_sites.alike(), store::Connection::Use::Writing);
        other.execute("UPDATE 网站收藏 SET 内容 = 'changed elsewhere' WHERE rowid = 1");
    }
    win.chooseGroup(QStringLiteral("全部"));
    win.setSearch(firstField, firstText);
    const double afterChange = timed([&] { searchShown(w); });
    line("first search after another connection changed the file", afterChange, firstEngine,
         atMostTwiceEngine(afterChange, firstEngine));
    const double readAgain = afterChange + timed([&] { index.waitUntilReady(); });
    line("the index read again in the background, ready after", readAgain, -1);
    const double warmAgain = timeMedian([&] { win.reset(); }, [&] { searchShown(w); });
    line("the same search, warm", warmAgain, firstEngine);

    const double peak = peakMiB();
    std::printf("  %-64s %9.1f MiB   %.2fx the data file (%.1f MiB)\n",
                "peak resident memory after searching", peak, peak / dataFileMiB, dataFileMiB);

    // A user who types a first search a moment after the window opened finds
    // the index read already (measured after the peak: this window's index
    // comes on top of the first one's).
    Window later(base);
    const auto until = Clock::now() + std::chrono::milliseconds(1000 + 2 * static_cast<int>(ready));
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    later.chooseGroup(QStringLiteral("全部"));
    later.setSearch(firstField, firstText);
    const double momentLater = timed([&] { searchShown(later.w); });
    line("first search of a window opened a moment before", momentLater, firstEngine,
         atMostTwiceEngine(momentLater, firstEngine));

    readingAgainstEngine(w.ADOConnection_sites.currentConnectionString());
}

void benchReading(const std::string& base) {
    const store::InstallSettings settings =
        store::InstallSettings::load(store::InstallSettings::pathFor(base));
    readingAgainstEngine(
        store::Connection::connectionString(base + "dat", settings.databasePassword));
}
