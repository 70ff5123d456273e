// sites-bench-health: how fast a collection's duplicates are found and another
// copy of it is merged.
//
//   sites-bench-health [N]     (default: 100000 sites)
//
// Prepares a data file of N generated sites in 20 groups (seed 1) with one in
// a hundred of them added again under another spelling of its address, and
// finds the sets of duplicates, then looks up the sites of one address as the
// main window's hint does. Then it merges a second collection of N other
// sites (seed 2) into a copy of the first (plan and write apart), and a copy
// of the first with a tenth of its notes changed, whose conflicts all keep
// both versions. Last it checks 1,000 links against an HTTP server of its own
// on 127.0.0.1 (the tests' server; nothing else is contacted). Figures are
// medians; peak memory is the process's high-water mark after each step.
// They are not pass or fail.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Timing.h"
#include "health/Duplicates.h"
#include "health/LinkChecker.h"
#include "health/Merger.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "tests/health/LocalHttpServer.h"
#include "tools/Prepare.h"
#include "tools/SiteGenerator.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::timed;

constexpr int kGroups = 20;
constexpr int kRuns = 5;
constexpr int kMergeRuns = 3;
constexpr int kLinks = 1000;

double peakMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

struct DataFile {
    std::string base;
    store::InstallSettings settings = store::InstallSettings::generate();

    DataFile(const std::string& folder, const std::string& name) : base(folder + "/" + name + ".") {
        tools::prepareDataFile(base, settings, "bench");
    }
    std::string path() const { return base + "dat"; }
    void open(store::Connection& c) const {
        c.setConnectionString(
            store::Connection::connectionString(path(), settings.databasePassword));
        c.open();
    }
    // A copy under another name, with this file's settings beside it.
    DataFile copyAs(const std::string& folder, const std::string& name) const {
        DataFile copy(*this);
        copy.base = folder + "/" + name + ".";
        fs::copy_file(path(), copy.path(), fs::copy_options::overwrite_existing);
        fs::remove(copy.base + "ini");
        settings.save(copy.base + "ini");
        return copy;
    }
};

void report(const char* what, const std::vector<double>& ms) {
    std::printf("  %-58s %9.1f ms   peak %6.1f MiB\n", what, median(ms), peakMiB());
}

void mergeInto(const DataFile& target, const DataFile& other, const char* what) {
    std::vector<double> planMs, applyMs;
    health::MergeResult result;
    for (int run = 0; run < kMergeRuns; ++run) {
        QTemporaryDir scratch;
        const DataFile copy = target.copyAs(scratch.path().toStdString(), "target");
        store::Connection here;
        copy.open(here);
        store::Connection there;
        health::openOtherDataFile(there, other.path(), std::nullopt);
        health::MergePlan plan;
        planMs.push_back(timed([&] { plan = health::planMerge(here, there); }));
        const std::vector<health::Keep> keep(plan.conflicts.size(), health::Keep::Both);
        applyMs.push_back(timed([&] { result = health::applyMerge(here, plan, keep); }));
    }
    std::printf("%s: %d added, %d identical, %d kept both\n", what, result.added, result.identical,
                result.keptBoth);
    report("reading both files (plan)", planMs);
    report("writing the merge (one transaction)", applyMs);
}

void benchmark(int n) {
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    std::printf("%d sites\n", n);

    DataFile first(dir, "first");
    {
        store::Connection c;
        first.open(c);
        tools::fillSites(c, n, kGroups, 1);
        c.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组, 筛选) SELECT 网站, 网址 || '#again', "
            "内容, 分组, 0 FROM 网站收藏 WHERE rowid % 100 = 0");
    }
    {
        store::Connection c;
        first.open(c);
        std::vector<double> findMs, hintMs;
        std::size_t sets = 0;
        for (int run = 0; run < kRuns; ++run)
            findMs.push_back(timed([&] { sets = health::findDuplicates(c).size(); }));
        std::printf("duplicates: %zu sets\n", sets);
        report("finding every set of duplicates", findMs);
        const std::string address =
            c.scalar("SELECT 网址 FROM 网站收藏 WHERE rowid = 500").asText();
        for (int run = 0; run < kRuns; ++run)
            hintMs.push_back(timed([&] { health::sitesWithAddress(c, address, 500); }));
        report("the sites of one address (the hint after a commit)", hintMs);
    }

    DataFile second(dir, "second");
    {
        store::Connection c;
        second.open(c);
        tools::fillSites(c, n, kGroups, 2);
    }
    mergeInto(first, second, "merging another collection");

    const DataFile changed = first.copyAs(dir, "changed");
    {
        store::Connection c;
        changed.open(c);
        c.execute("UPDATE 网站收藏 SET 内容 = 内容 || ' 改' WHERE rowid % 10 = 0");
    }
    mergeInto(first, changed, "merging a copy with a tenth of the notes changed");
}

void checkLinks() {
    QTcpServer tcp;
    testing_http::TestServer server(tcp);
    if (!server.listen()) throw std::runtime_error("cannot listen on 127.0.0.1");
    std::vector<health::LinkToCheck> links;
    links.reserve(kLinks);
    for (int i = 0; i < kLinks; ++i)
        links.push_back({i + 1, server.base().toStdString() + (i % 10 == 0 ? "/moved?" : "/ok?") +
                                    std::to_string(i)});
    health::LinkChecker checker(links);
    QEventLoop loop;
    QObject::connect(&checker, &health::LinkChecker::finished, &loop, &QEventLoop::quit);
    const double ms = timed([&] {
        checker.start();
        if (checker.running()) loop.exec();
    });
    int ok = 0;
    for (const auto& r : checker.results()) ok += r.state != health::LinkState::NotChecked;
    std::printf("link check: %d of %d links answered\n", ok, kLinks);
    report("checking 1,000 links on 127.0.0.1 (8 at a time, 2 per host)", {ms});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int n = 100000;
    if (argc > 1) {
        char* end = nullptr;
        const long v = std::strtol(argv[1], &end, 10);
        if (*end != '\0' || v < 0 || v > 10'000'000) {
            std::fprintf(stderr, "usage: sites-bench-health [N]   (N sites, default 100000)\n");
            return 2;
        }
        n = static_cast<int>(v);
    }
    try {
        benchmark(n);
        checkLinks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sites-bench-health: %s\n", e.what());
        return 1;
    }
    return 0;
}
