// sites-bench-sync: what a sync costs through a folder place.
//
//   sites-bench-sync [N ...]     (default: 1000 100000)
//
// For each N: computer A prepares a collection of N generated sites in 20
// groups and syncs first (it writes the whole collection), computer B, with
// an empty collection of its own, syncs (it reads it), then each changes the
// notes of 100 sites and both sync again, A then B then A. Each sync reports
// its time, the bytes written to and read from the place and its calls of
// the place (what a WebDAV server counts as requests), and the longest a
// commit of the window waited meanwhile: a connection of its own writes the
// data file every few milliseconds while the sync runs, as the window's
// search marks do, and waits for the sync's write lock as the window would.
// Figures, not pass or fail.

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/Timing.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/Statement.h"
#include "store/Transaction.h"
#include "sync/FolderPlace.h"
#include "sync/SyncEngine.h"
#include "tools/Prepare.h"
#include "tools/SiteGenerator.h"

namespace {

constexpr int kGroups = 20;
constexpr int kChanges = 100;
const std::string kPassword = "bench sync password";

struct Computer {
    std::string base;
    store::InstallSettings settings = store::InstallSettings::generate();
    store::Connection c;

    Computer(const std::string& folder, const std::string& name) : base(folder + "/" + name + ".") {
        tools::prepareDataFile(base, settings, "bench");
        c.setConnectionString(
            store::Connection::connectionString(base + "dat", settings.databasePassword));
        c.open();
    }
};

// A commit of the window's while a sync runs: the combined search's mark
// of one site written again and again, each time waiting for the write lock
// as long as the window's connection would (its busy timeout); the longest
// wait is kept.
class CommitProbe {
  public:
    explicit CommitProbe(store::Connection& window) : alike_(window.alike()) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~CommitProbe() { stop(); }
    CommitProbe(const CommitProbe&) = delete;
    CommitProbe& operator=(const CommitProbe&) = delete;

    // The longest a commit waited, in ms, once the probe stopped.
    double stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        return longestMs_;
    }

  private:
    void run() {
        store::Connection c;
        c.openAlike(alike_, store::Connection::Use::Writing);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            started_ = true;
        }
        ready_.notify_one();
        while (!stopping_) {
            const double ms = bench::timed(
                [&] { c.execute("UPDATE 网站收藏 SET 筛选 = 1 - 筛选 WHERE rowid = 1"); });
            longestMs_ = std::max(longestMs_, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    store::Connection::Alike alike_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::atomic<bool> stopping_{false};
    double longestMs_ = 0;
};

void report(const char* what, double ms, double waitMs, const sitesync::SyncSummary& s) {
    std::printf(
        "  %-44s %7.0f ms %9.1f KiB out %9.1f KiB in %3d calls, a commit waited %5.0f ms  (%d "
        "sent, %d received)\n",
        what, ms, static_cast<double>(s.traffic.bytesSent) / 1024.0,
        static_cast<double>(s.traffic.bytesReceived) / 1024.0, s.traffic.requests, waitMs, s.sent,
        s.received);
}

void timedSync(const char* what, Computer& computer, const std::string& folder) {
    sitesync::FolderPlace place(folder);
    sitesync::SyncSummary summary;
    CommitProbe probe(computer.c);
    const double ms =
        bench::timed([&] { summary = sitesync::syncCollection(computer.c, place, kPassword); });
    report(what, ms, probe.stop(), summary);
}

// Changes the notes of 100 sites: the first by address, or the last, so
// that the two computers change different sites.
void changeNotes(Computer& computer, bool first, const std::string& text) {
    std::vector<long long> rows;
    {
        store::Statement s(computer.c, std::string("SELECT rowid FROM 网站收藏 ORDER BY 网址 ") +
                                           (first ? "ASC" : "DESC") + ", rowid LIMIT " +
                                           std::to_string(kChanges));
        while (s.step()) rows.push_back(s.columnInt(0));
    }
    store::Transaction t(computer.c);
    for (const long long rowid : rows)
        computer.c.execute("UPDATE 网站收藏 SET 内容 = ? WHERE rowid = ?",
                           {store::Value(text + std::to_string(rowid)), store::Value(rowid)});
    t.commit();
}

void benchmark(int sites) {
    const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sites-bench-sync-XXXXXX"));
    if (!dir.isValid()) throw std::runtime_error("cannot make a temporary folder");
    const std::string folder = dir.path().toStdString();
    const std::string place = folder + "/place";
    std::filesystem::create_directory(place);
    Computer a(folder, "a"), b(folder, "b");
    tools::fillSites(a.c, sites, kGroups, 1);
    // The next opening gives the sites added their records, as it would.
    a.c.close();
    a.c.open();
    std::printf(
        "\n== %d sites in %d groups, data file %.1f MiB ==\n", sites, kGroups,
        static_cast<double>(std::filesystem::file_size(a.base + "dat")) / (1024.0 * 1024.0));
    timedSync("A's first sync (writes the collection)", a, place);
    timedSync("B's first sync (reads it)", b, place);
    changeNotes(a, true, "changed on A ");
    changeNotes(b, false, "changed on B ");
    timedSync("A after 100 changes on each side", a, place);
    timedSync("B after 100 changes on each side", b, place);
    timedSync("A again, reading B's changes", a, place);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || n < kChanges * 2 || n > 10'000'000) {
            std::fprintf(stderr, "usage: sites-bench-sync [N ...]   (N sites, at least %d)\n",
                         kChanges * 2);
            return 2;
        }
        counts.push_back(static_cast<int>(n));
    }
    if (counts.empty()) counts = {1000, 100000};
    try {
        for (const int n : counts) benchmark(n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sites-bench-sync: %s\n", e.what());
        return 1;
    }
    return 0;
}
