// sites-bench-sync: what a sync costs through a folder place and through a
// WebDAV server.
//
//   sites-bench-sync [N ...]     (default: 1000 100000)
//
// For each N and each place: computer A prepares a collection of N
// generated sites in 20 groups and syncs first (it writes the whole
// collection), computer B, with an empty collection of its own, syncs (it
// reads it), then each changes the notes of 100 sites and both sync again,
// A then B then A. Each sync reports its time, the bytes written to and read
// from the place, its calls of the place, and the longest a commit of the
// window waited meanwhile: a connection of its own writes the data file
// every few milliseconds while the sync runs, as the window's search marks
// do, and waits for the sync's write lock as the window would. The WebDAV
// server is Debian's apache2 with mod_dav_fs on 127.0.0.1, started for the
// run as the tests start it, and its own log counts the requests too. At the
// end of each N the bounds a sync must keep are checked: 100 changes on each
// side move under 1 MB each way in at most 10 requests, and the first sync
// uploads the collection once. Figures, not pass or fail.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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
#include "sync/PlaceFiles.h"
#include "sync/SyncEngine.h"
#include "sync/WebDavPlace.h"
#include "tests/support/DavServer.h"
#include "tools/Prepare.h"
#include "tools/SiteGenerator.h"

namespace {

constexpr int kGroups = 20;
constexpr int kChanges = 100;
constexpr std::int64_t kMaxChangeBytes = 1'000'000;
constexpr int kMaxChangeRequests = 10;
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

// One kind of place: made anew for each sync, as the window and the tool do.
struct PlaceKind {
    const char* name;
    std::function<std::unique_ptr<sitesync::Place>()> make;
    // The requests the server itself logged since the last call, waiting
    // for as many as the place counted; -1 where nothing but the place
    // counts them.
    std::function<int(int counted)> logged = [](int) { return -1; };
};

struct Measured {
    double ms = 0;
    double commitWaitMs = 0;
    sitesync::SyncSummary summary;
};

Measured timedSync(Computer& computer, const PlaceKind& kind) {
    const std::unique_ptr<sitesync::Place> place = kind.make();
    Measured m;
    CommitProbe probe(computer.c);
    m.ms =
        bench::timed([&] { m.summary = sitesync::syncCollection(computer.c, *place, kPassword); });
    m.commitWaitMs = probe.stop();
    return m;
}

void report(const char* what, const Measured& m, int logged) {
    const sitesync::SyncSummary& s = m.summary;
    std::printf("  %-40s %9.0f ms %10.1f KiB out %10.1f KiB in %4d requests", what, m.ms,
                static_cast<double>(s.traffic.bytesSent) / 1024.0,
                static_cast<double>(s.traffic.bytesReceived) / 1024.0, s.traffic.requests);
    if (logged >= 0) std::printf(" (apache logged %d)", logged);
    std::printf(", a commit waited %.0f ms  (%d sent, %d received)\n", m.commitWaitMs, s.sent,
                s.received);
}

Measured measure(const char* what, Computer& computer, const PlaceKind& kind) {
    Measured m = timedSync(computer, kind);
    report(what, m, kind.logged(m.summary.traffic.requests));
    return m;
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

const char* verdict(bool kept) { return kept ? "kept" : "NOT KEPT"; }

void benchmark(int sites, const std::string& folder, const PlaceKind& kind) {
    const std::string name = std::string(kind.name) + "-" + std::to_string(sites);
    Computer a(folder, name + "-a"), b(folder, name + "-b");
    tools::fillSites(a.c, sites, kGroups, 1);
    // The next opening gives the sites added their records, as it would.
    a.c.close();
    a.c.open();
    std::printf(
        "\n== %s: %d sites in %d groups, data file %.1f MiB ==\n", kind.name, sites, kGroups,
        static_cast<double>(std::filesystem::file_size(a.base + "dat")) / (1024.0 * 1024.0));
    const Measured first = measure("A's first sync (writes the collection)", a, kind);
    // What A's first sync left at the place: its one file of everything.
    std::int64_t written = 0;
    int files = 0;
    {
        const std::unique_ptr<sitesync::Place> place = kind.make();
        for (const sitesync::PlaceEntry& e : place->list({}))
            if (sitesync::parsePlaceFileName(e.name)) {
                written += e.size;
                ++files;
            }
        kind.logged(place->traffic().requests);
    }
    measure("B's first sync (reads it)", b, kind);
    changeNotes(a, true, "changed on A ");
    changeNotes(b, false, "changed on B ");
    const std::vector<Measured> changed = {
        measure("A after 100 changes on each side", a, kind),
        measure("B after 100 changes on each side", b, kind),
        measure("A again, reading B's changes", a, kind),
    };

    bool small = true, few = true;
    for (const Measured& m : changed) {
        small = small && m.summary.traffic.bytesSent < kMaxChangeBytes &&
                m.summary.traffic.bytesReceived < kMaxChangeBytes;
        few = few && m.summary.traffic.requests <= kMaxChangeRequests;
    }
    // Once: one file, and no more sent than it and the requests around it.
    const bool once =
        files == 1 && first.summary.traffic.bytesSent < written + written / 100 + 64 * 1024;
    std::printf(
        "  bounds: 100 changes under 1 MB each way: %s; at most %d requests: %s; "
        "the first sync uploads the collection once (%d file of %.1f MiB, %.1f MiB "
        "sent): %s\n",
        verdict(small), kMaxChangeRequests, verdict(few), files,
        static_cast<double>(written) / (1024.0 * 1024.0),
        static_cast<double>(first.summary.traffic.bytesSent) / (1024.0 * 1024.0), verdict(once));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
        const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sites-bench-sync-XXXXXX"));
        if (!dir.isValid()) throw std::runtime_error("cannot make a temporary folder");
        const std::string folder = dir.path().toStdString();
        testing_dav::DavServer server;
        std::size_t mark = 0;
        for (const int n : counts) {
            const std::string place = folder + "/place-" + std::to_string(n);
            std::filesystem::create_directory(place);
            benchmark(n, folder, {"folder", [place] {
                                      return std::make_unique<sitesync::FolderPlace>(place);
                                  }});

            // The folder a user made on the server, in which the sync makes its own.
            const std::string chosen = "bench-" + std::to_string(n);
            sitesync::WebDavPlace(server.collection(), chosen, testing_dav::DavServer::kUser,
                                  testing_dav::DavServer::kPassword)
                .prepare({});
            const std::string address = server.collection() + chosen + "/";
            mark = server.logMark();
            benchmark(n, folder,
                      {"WebDAV (apache on 127.0.0.1)",
                       [address] {
                           return std::make_unique<sitesync::WebDavPlace>(
                               address, sitesync::FolderPlace::kSyncFolder,
                               testing_dav::DavServer::kUser, testing_dav::DavServer::kPassword);
                       },
                       [&server, &mark](int counted) {
                           const std::size_t logged =
                               server.requestsSince(mark, static_cast<std::size_t>(counted)).size();
                           mark += logged;
                           return static_cast<int>(logged);
                       }});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sites-bench-sync: %s\n", e.what());
        return 1;
    }
    return 0;
}
