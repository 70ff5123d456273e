// sites-bench: how fast the store opens and moves through a large collection.
//
//   sites-bench [--stalls | --reading] [--prepared BASE ...] [N ...]
//                                                  (default: 10000 100000)
//
// For each N it prepares a data file in a temporary folder, fills it with N
// generated sites in 20 groups (seed 1), or copies the one prepared before
// with sites-prepare --fill N (--prepared BASE, one for each N), and measures what the main window
// does: connect and open its five table objects, show one group sorted by
// name, show all groups, switch groups and walk through a view. Figures are
// medians of several runs; the first open after the file was written is
// reported apart, with the file dropped from the system's cache beforehand.
// The main window's searches then run in a process of their own, beside the
// engine's own pattern match of the same rows, with their own peak memory;
// and in another, on a copy of the data file, the window's actions, each
// with the longest time the window could not repaint or take input
// (--stalls: only these; --reading: only the search index's reading beside
// the engine's scan of the same fields).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSearch.h"
#include "bench/BenchStalls.h"
#include "bench/Padded.h"
#include "bench/Timing.h"
#include "store/Compaction.h"
#include "store/Connection.h"
#include "store/Filter.h"
#include "store/InstallSettings.h"
#include "store/Schema.h"
#include "store/Table.h"
#include "tools/Prepare.h"
#include "tools/SiteGenerator.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::padded;
using bench::timed;

constexpr int kGroups = 20;
constexpr std::uint64_t kSeed = 1;
constexpr int kRuns = 7;
constexpr int kWalkRuns = 3;
constexpr int kFirstScreenRows = 40;
constexpr double kOpenTargetMs = 100;
constexpr double kSwitchTargetMs = 30;
constexpr double kMemoryTargetMiB = 250;

struct Figures {
    std::vector<double> ms;
    double median() const {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.empty()      ? 0
               : s.size() % 2 ? s[s.size() / 2]
                              : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

double residentMiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Work done in a child process, so that the memory it takes and the memory
// this process holds do not count in each other's peak. The child is started
// at once, while this process is still small, and waits until it is let run.
class ChildProcess {
  public:
    explicit ChildProcess(const std::function<void()>& work) {
        int go[2], done[2];
        if (::pipe(go) != 0 || ::pipe(done) != 0) throw std::runtime_error("cannot make a pipe");
        std::fflush(nullptr);
        child_ = ::fork();
        if (child_ < 0) throw std::runtime_error("cannot start a child process");
        if (child_ == 0) {
            ::close(go[1]);
            ::close(done[0]);
            char signal = 0;
            int code = 1;
            if (::read(go[0], &signal, 1) == 1 && signal == 'g') {
                try {
                    work();
                    code = 0;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "sites-bench: %s\n", e.what());
                }
            }
            const double peak = peakMiB();
            const ssize_t written = ::write(done[1], &peak, sizeof peak);
            std::fflush(nullptr);
            ::_exit(written == sizeof peak ? code : 1);
        }
        ::close(go[0]);
        ::close(done[1]);
        go_ = go[1];
        done_ = done[0];
    }
    ~ChildProcess() {
        if (child_ <= 0) return;
        ::close(go_);  // a child never let run ends without working
        ::close(done_);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Lets the child work and waits for it; returns its peak resident memory in MiB.
    double run() {
        std::fflush(nullptr);
        const char signal = 'g';
        double peak = 0;
        const bool told = ::write(go_, &signal, 1) == 1;
        const bool heard = told && ::read(done_, &peak, sizeof peak) == sizeof peak;
        ::close(go_);
        ::close(done_);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = 0;
        if (!heard || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the work of a child process failed");
        return peak;
    }

  private:
    pid_t child_ = 0;
    int go_ = -1;
    int done_ = -1;
};

// Writes a file's pages to the disk and waits, so that the system does not
// write them while what follows is measured; with forget, also asks the
// system to forget them, so that the next open reads the file from the disk.
void flushToDisk(const std::string& path, bool forget = false) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    if (forget) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void dropFromCache(const std::string& path) { flushToDisk(path, true); }

// The connection and the five table objects of the main window, set up as
// the window sets them up before opening.
class MainWindowTables {
  public:
    void disconnect() { connection_.close(); }
    MainWindowTables(const std::string& connectionString, const store::Filter& sitesFilter)
        : connectionString_(connectionString),
          yhb_(connection_, "ADOTable_yhb", store::names::kAccount),
          chshh_(connection_, "ADOTable_chshh", store::names::kSettings),
          sites_(connection_, "ADOTable_sites", store::names::kSites),
          fz_(connection_, "ADOTable_fz", store::names::kGroups),
          zhdfz_(connection_, "ADOTable_zhdfz", store::names::kGroups) {
        chshh_.setFiltered(true);
        sites_.setFiltered(true);
        sites_.setFilter(sitesFilter);
        sites_.setDefaultSort("网站 ASC");
        zhdfz_.setFilter(store::Filter::notEqual("分组", store::Value(store::names::kAllGroups)));
        zhdfz_.setFiltered(true);
    }

    void connect() {
        connection_.setConnectionString(connectionString_);
        connection_.open();
    }

    void openTables() {
        yhb_.open();
        chshh_.open();
        sites_.open();
        fz_.open();
        zhdfz_.open();
    }

    // What the grid reads to paint its first screen.
    void readFirstScreen() {
        const int rows = std::min(kFirstScreenRows, sites_.recordCount());
        for (int i = 0; i < rows; ++i) sites_.shownValue(i, "网站");
    }

    store::Table& sites() { return sites_; }

  private:
    std::string connectionString_;
    store::Connection connection_;
    store::Table yhb_, chshh_, sites_, fz_, zhdfz_;
};

store::Filter group(int g) { return store::Filter::equal("分组", store::Value(g)); }

class Report {
  public:
    void heading(const std::string& text) { std::printf("\n  %s\n", text.c_str()); }

    void line(const std::string& what, const Figures& f, const std::string& target = {}) {
        const std::string label = padded(what, 46);
        if (f.ms.size() == 1)
            std::printf("  %s %9.1f %9s %9s   %s\n", label.c_str(), f.ms[0], "", "",
                        target.c_str());
        else
            std::printf("  %s %9.1f %9.1f %9.1f   %s\n", label.c_str(), f.median(), f.min(),
                        f.max(), target.c_str());
    }

    void columns() {
        std::printf("  %s %9s %9s %9s   %s\n", padded("ms", 46).c_str(), "median", "min", "max",
                    "target");
    }

    static std::string verdict(double value, double target, const char* unit) {
        char text[64];
        std::snprintf(text, sizeof text, "< %g %s: %s", target, unit,
                      value < target ? "met" : "MISSED");
        return text;
    }
};

// prepared: the base path of a collection of that many sites prepared
// before (sites-prepare --fill), copied instead of filled anew; empty: none.
void benchmark(int sites, const std::string& only, const std::string& prepared) {
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/sites-bench-XXXXXX"));
    if (!folder.isValid()) throw std::runtime_error("cannot make a temporary folder");
    const std::string base = folder.path().toStdString() + "/sites.";
    const std::string dataPath = base + "dat";
    const store::InstallSettings settings =
        prepared.empty() ? store::InstallSettings::generate()
                         : store::InstallSettings::load(store::InstallSettings::pathFor(prepared));
    const std::string connectionString =
        store::Connection::connectionString(dataPath, settings.databasePassword);

    Figures fill;
    double fillPeak = 0;
    fill.ms.push_back(timed([&] {
        if (!prepared.empty()) {
            fs::copy_file(prepared + "dat", dataPath);
            fs::copy_file(store::InstallSettings::pathFor(prepared),
                          store::InstallSettings::pathFor(base));
            flushToDisk(dataPath);
            return;
        }
        fillPeak = ChildProcess([&] {
                       tools::prepareDataFile(base, settings, "bench");
                       store::Connection c;
                       c.setConnectionString(connectionString);
                       c.open();
                       tools::fillSites(c, sites, kGroups, kSeed);
                   }).run();
    }));
    const double fileMiB = static_cast<double>(fs::file_size(dataPath)) / (1024.0 * 1024.0);
    // The window and its searches run apart from the browsing here, as the
    // program would, and report their own peak.
    ChildProcess search([&] { benchSearch(base, sites, fileMiB); });
    // The window's stalls, on a copy of the collection: they import and compact.
    ChildProcess stalls([&] {
        const std::string copy = folder.path().toStdString() + "/stalls.";
        fs::copy_file(dataPath, copy + "dat");
        fs::copy_file(store::InstallSettings::pathFor(base), store::InstallSettings::pathFor(copy));
        // Opened once where it lives, as a collection the program opened
        // before: the first opening of a data file copied to another folder
        // records there the sites added since its last sync, once.
        const double firstOpening = timed([&] {
            store::Connection c;
            c.setConnectionString(
                store::Connection::connectionString(copy + "dat", settings.databasePassword));
            c.open();
        });
        std::printf("  the first opening of the copy in a folder of its own (once), ms %.1f\n",
                    firstOpening);
        // A copy of a large file is otherwise written out during the start.
        flushToDisk(copy + "dat");
        benchStalls(copy, sites);
    });
    int groupSize = 0;

    if (!only.empty()) {
        std::printf("\n== %d sites in %d groups, data file %.1f MiB ==\n", sites, kGroups, fileMiB);
        if (only == "--stalls")
            stalls.run();
        else
            ChildProcess([&] { benchReading(base); }).run();
        return;
    }
    std::printf("\n== %d sites in %d groups (seed %llu), data file %.1f MiB ==\n", sites, kGroups,
                static_cast<unsigned long long>(kSeed), fileMiB);
    Report report;
    report.columns();
    report.line("prepare and fill the data file (once)", fill);

    // The first open after the file was written, read from the disk.
    {
        dropFromCache(dataPath);
        Figures connect, tables, screen, total;
        MainWindowTables w(connectionString, group(1));
        connect.ms.push_back(timed([&] { w.connect(); }));
        tables.ms.push_back(timed([&] { w.openTables(); }));
        screen.ms.push_back(timed([&] { w.readFirstScreen(); }));
        total.ms.push_back(connect.ms[0] + tables.ms[0] + screen.ms[0]);
        groupSize = w.sites().recordCount();
        report.heading(
            "cold first open (file dropped from the system cache), group 1 sorted by name");
        report.line("connect (key, check, pragmas)", connect);
        report.line("open the five tables, sites on group 1", tables);
        report.line("read the first screen of names", screen);
        report.line("connect + open + first sorted view", total,
                    Report::verdict(total.ms[0], kOpenTargetMs, "ms"));
    }

    const auto openFigures = [&](const store::Filter& filter, const std::string& title) {
        Figures connect, tables, screen, total;
        for (int run = 0; run < kRuns; ++run) {
            MainWindowTables w(connectionString, filter);
            const double c = timed([&] { w.connect(); });
            const double t = timed([&] { w.openTables(); });
            const double s = timed([&] { w.readFirstScreen(); });
            connect.ms.push_back(c);
            tables.ms.push_back(t);
            screen.ms.push_back(s);
            total.ms.push_back(c + t + s);
        }
        report.heading(title);
        report.line("connect (key, check, pragmas)", connect);
        report.line("open the five tables", tables);
        report.line("read the first screen of names", screen);
        report.line("connect + open + first sorted view", total,
                    Report::verdict(total.median(), kOpenTargetMs, "ms"));
    };
    openFigures(group(1),
                "warm open, group 1 (" + std::to_string(groupSize) + " sites) sorted by name");
    openFigures(store::Filter(),
                "warm open, 全部 (" + std::to_string(sites) + " sites) sorted by name");

    MainWindowTables w(connectionString, group(1));
    w.connect();
    w.openTables();
    store::Table& view = w.sites();

    report.heading("switching the group of the open sites view (sorted by name)");
    {
        Figures toGroup, toAll, fromAll;
        for (int run = 0; run < 3 * kRuns; ++run) {
            const int g = 2 + run % (kGroups - 1);
            toGroup.ms.push_back(timed([&] { view.setFilter(group(g)); }));
            view.setFilter(group(1));
        }
        for (int run = 0; run < kRuns; ++run) {
            toAll.ms.push_back(timed([&] { view.setFilter(store::Filter()); }));
            fromAll.ms.push_back(timed([&] { view.setFilter(group(1 + run % kGroups)); }));
        }
        report.line("one group to another", toGroup,
                    Report::verdict(toGroup.median(), kSwitchTargetMs, "ms"));
        report.line("one group to 全部", toAll,
                    Report::verdict(toAll.median(), kSwitchTargetMs, "ms"));
        report.line("全部 to one group", fromAll,
                    Report::verdict(fromAll.median(), kSwitchTargetMs, "ms"));
    }

    const double residentBeforeWalk = residentMiB();
    report.heading("moving through the whole view (first; while !eof next)");
    const auto walk = [&](const store::Filter& filter, const std::string& what) {
        view.setFilter(filter);
        const int rows = view.recordCount();
        Figures f;
        for (int run = 0; run < kWalkRuns; ++run)
            f.ms.push_back(timed([&] {
                view.first();
                while (!view.eof()) view.next();
            }));
        char per[64];
        std::snprintf(per, sizeof per, "%.1f us a record", f.median() * 1000.0 / std::max(rows, 1));
        report.line(what + " (" + std::to_string(rows) + " records)", f, per);
    };
    walk(group(1), "group 1");
    walk(store::Filter(), "全部");

    const double peak = peakMiB();
    std::printf("\n  %s %9.1f MiB\n", padded("resident after opening and switching", 46).c_str(),
                residentBeforeWalk);
    std::printf("  %s %9.1f MiB\n", padded("resident after walking every view", 46).c_str(),
                residentMiB());
    std::printf("  %s %9.1f MiB   %s\n",
                padded("peak resident memory, browsing process", 46).c_str(), peak,
                Report::verdict(peak, kMemoryTargetMiB, "MiB").c_str());
    std::printf("  %s %9.1f MiB\n", padded("peak resident memory, filling process", 46).c_str(),
                fillPeak);

    // Compaction needs the file to itself.
    w.disconnect();
    search.run();
    stalls.run();
    std::printf("\n");
    Figures compaction;
    compaction.ms.push_back(
        timed([&] { store::compactInPlace(dataPath, base + "da_", settings.databasePassword); }));
    report.line("compact the data file in place (copy and replace)", compaction);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    std::string only;
    std::vector<std::string> prepared;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--stalls" || std::string(argv[i]) == "--reading") {
            only = argv[i];
            continue;
        }
        if (std::string(argv[i]) == "--prepared" && i + 1 < argc) {
            prepared.emplace_back(argv[++i]);
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || n < 0 || n > 10'000'000) {
            std::fprintf(stderr,
                         "usage: sites-bench [--stalls | --reading] [--prepared BASE ...] [N ...]"
                         "   (N sites, default 10000 100000; the Nth BASE, when given, is a "
                         "collection of N generated sites prepared before)\n");
            return 2;
        }
        counts.push_back(static_cast<int>(n));
    }
    if (counts.empty()) counts = {10000, 100000};
    try {
        for (size_t i = 0; i < counts.size(); ++i)
            benchmark(counts[i], only, i < prepared.size() ? prepared[i] : std::string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sites-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
