// sites-bench-exchange: how fast bookmarks come in and go out.
//
//   sites-bench-exchange [N]     (default: 100000 links)
//   sites-bench-exchange --read [MiB]   (default: 100 MiB)
//
// Writes a bookmark file of N links in 1,000 folders (the same 200 folder
// paths, 40 folders with 4 subfolders each, five times over, as when the
// exports of several browsers are put together), then imports it into a
// freshly prepared data file and into one that already holds N generated
// sites, and exports a data file of N sites: all of them, and all of them as
// a list of rowids in name order (the sites in view). Each import runs in a
// child process on a fresh copy of the data file; its time includes reading
// the file and the commit, its memory is the child's peak above what it held
// before the import. Figures are medians; they are not pass or fail.
//
// With --read it writes a Chromium bookmarks file and a Firefox backup (plain
// JSON) of about MiB each, and a bookmark file of folders nested as deep as
// the reader takes, repeated to fill 1 MiB, and reads each in a child process:
// the time and the peak memory of reading alone.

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
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BookmarkFile.h"
#include "bench/Timing.h"
#include "bench/WithoutHistory.h"
#include "exchange/BookmarkHtmlReader.h"
#include "exchange/Exporter.h"
#include "exchange/Importer.h"
#include "exchange/Source.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/Statement.h"
#include "tools/Prepare.h"
#include "tools/SiteGenerator.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::cpuMs;
using bench::median;
using bench::msSince;

constexpr int kFillGroups = 20;
constexpr int kImportRuns = 3;
// The imports with and without the history's triggers alternate this often:
// a few per cent are what is measured.
constexpr int kComparedRuns = 5;
constexpr int kExportRuns = 5;
constexpr double kImportTargetMs = 3000;
constexpr double kExportTargetMs = 1000;

// A field of /proc/self/status, in KiB.
double statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtod(line.c_str() + prefix.size(), nullptr);
    return 0;
}

// A temporary folder of the benchmark's own, removed with everything in it.
std::string madeFolder(const QTemporaryDir& dir) {
    if (!dir.isValid()) throw std::runtime_error("cannot make a temporary folder");
    return dir.path().toStdString();
}

QString folderPattern() {
    return QDir::tempPath() + QStringLiteral("/sites-bench-exchange-XXXXXX");
}

// A prepared data file, optionally filled with generated sites.
struct DataFile {
    std::string base;
    store::InstallSettings settings;

    DataFile(const std::string& folder, const std::string& name, int fill)
        : base(folder + "/" + name + "."), settings(store::InstallSettings::generate()) {
        tools::prepareDataFile(base, settings, "bench");
        if (fill > 0) {
            store::Connection c;
            open(c);
            tools::fillSites(c, fill, kFillGroups, 1);
        }
    }
    std::string path() const { return base + "dat"; }
    void open(store::Connection& c) const {
        c.setConnectionString(
            store::Connection::connectionString(path(), settings.databasePassword));
        c.open();
    }
};

struct ImportFigures {
    double ms = 0;
    double cpuMs = 0;
    double peakAboveMiB = 0;
    exchange::ImportResult result;
};

constexpr const char* kMeasureOption = "--measure-import";
constexpr const char* kMeasureReadOption = "--measure-read";
constexpr const char* kReadOption = "--read";
constexpr const char* kPasswordVariable = "SITES_BENCH_DATABASE_PASSWORD";
// Set in a measuring process: the import runs without the history's triggers.
constexpr const char* kWithoutHistoryVariable = "SITES_BENCH_WITHOUT_HISTORY";

// The import as a fresh process runs it, printed as "ms cpuMs peakKiB
// imported duplicates groups": a fresh process, so that memory the benchmark
// freed before does not hide what the import takes.
int measureImport(const std::string& dataPath, const std::string& file) {
    store::Connection c;
    c.setConnectionString(
        // The measuring process has no other thread yet.
        store::Connection::connectionString(
            dataPath, std::getenv(kPasswordVariable)));  // NOLINT(concurrency-mt-unsafe)
    c.open();
    if (std::getenv(kWithoutHistoryVariable))  // NOLINT(concurrency-mt-unsafe)
        bench::dropHistoryTriggers(c);
    const double baseline = statusKiB("VmRSS");
    const auto start = Clock::now();
    const double cpuStart = cpuMs();
    const exchange::ImportResult r = exchange::Importer(c).run(exchange::Source::detect(file), {});
    const double ms = msSince(start);
    std::printf("%f %f %f %d %d %zu\n", ms, cpuMs() - cpuStart, statusKiB("VmHWM") - baseline,
                r.imported, r.duplicates, r.createdGroups.size());
    return 0;
}

// Reading a file as a fresh process does it, printed as "ms peakKiB links".
int measureRead(const std::string& file) {
    const double baseline = statusKiB("VmRSS");
    const auto start = Clock::now();
    const exchange::BookmarkList list = exchange::Source::detect(file).read();
    const double ms = msSince(start);
    std::printf("%f %f %zu\n", ms, statusKiB("VmHWM") - baseline, list.bookmarks().size());
    return 0;
}

// What this program prints when it runs again with the given option and
// arguments, in a process of its own; empty when it fails.
std::string childOutput(const char* option, const std::string& first, const std::string& second,
                        const std::string& password, bool withoutHistory = false) {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start a child process");
    if (child == 0) {
        ::close(channel[0]);
        ::dup2(channel[1], STDOUT_FILENO);
        // The child of the fork is alone until it runs the program anew.
        ::setenv(kPasswordVariable, password.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        if (withoutHistory)
            ::setenv(kWithoutHistoryVariable, "1", 1);  // NOLINT(concurrency-mt-unsafe)
        ::execl("/proc/self/exe", "sites-bench-exchange", option, first.c_str(),
                second.empty() ? nullptr : second.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(channel[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return output;
}

// Imports into a copy of the data file in a process of its own.
ImportFigures importInChild(const DataFile& data, const std::string& file,
                            const std::string& copyBase, bool withoutHistory) {
    const std::string copy = copyBase + "dat";
    fs::copy_file(data.path(), copy, fs::copy_options::overwrite_existing);
    const std::string output =
        childOutput(kMeasureOption, copy, file, data.settings.databasePassword, withoutHistory);
    ImportFigures f;
    int imported = 0, duplicates = 0;
    std::size_t groups = 0;
    double peakKiB = 0;
    if (std::sscanf(output.c_str(), "%lf %lf %lf %d %d %zu", &f.ms, &f.cpuMs, &peakKiB, &imported,
                    &duplicates, &groups) != 6)
        throw std::runtime_error("the import failed");
    f.peakAboveMiB = peakKiB / 1024.0;
    f.result.imported = imported;
    f.result.duplicates = duplicates;
    f.result.createdGroups.resize(groups);
    return f;
}

// Each run imports twice, with the history's triggers and without them, so
// that what keeping the history costs is measured under the same conditions.
void benchImport(const char* label, const DataFile& data, const std::string& file,
                 const std::string& folder) {
    std::vector<double> ms, cpu, peak, bareMs, bareCpu;
    ImportFigures last;
    for (int run = 0; run < kComparedRuns; ++run) {
        const ImportFigures bare = importInChild(data, file, folder + "/copy.", true);
        bareMs.push_back(bare.ms);
        bareCpu.push_back(bare.cpuMs);
        last = importInChild(data, file, folder + "/copy.", false);
        ms.push_back(last.ms);
        cpu.push_back(last.cpuMs);
        peak.push_back(last.peakAboveMiB);
    }
    const double fileMiB = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    std::printf("  import into %-24s %6.0f ms (processor %5.0f ms; target %.0f ms)\n", label,
                median(ms), median(cpu), kImportTargetMs);
    std::printf("      without the history's triggers %6.0f ms (processor %5.0f ms): %+.1f %%\n",
                median(bareMs), median(bareCpu), (median(ms) / median(bareMs) - 1) * 100);
    std::printf(
        "      peak memory +%.0f MiB = %.2f x the file; %d sites, %zu new groups, "
        "%d duplicates skipped\n",
        median(peak), median(peak) / fileMiB, last.result.imported,
        last.result.createdGroups.size(), last.result.duplicates);
}

// A JSON string of text; the generated names and addresses need no escapes
// beyond quotes and backslashes.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Folders of the large files come back under this many names, each a group
// of the import, which takes at most 255.
constexpr int kFolderNames = 200;

// A Chromium bookmarks file of about the given size, laid out as Chromium
// writes it: links in folders of 200, ids and dates on every node.
void writeChromiumFile(const std::string& path, std::size_t bytes) {
    tools::SiteGenerator generator(7, 1);
    std::string out =
        "{\n   \"checksum\": \"0123456789abcdef0123456789abcdef\",\n"
        "   \"roots\": {\n      \"bookmark_bar\": {\n         \"children\": [ ";
    int id = 1;
    for (int folder = 0; out.size() < bytes; ++folder) {
        out += std::string(folder ? ", " : "") + "{\n            \"children\": [ ";
        for (int i = 0; i < 200; ++i) {
            const tools::GeneratedSite s = generator.next();
            out += std::string(i ? ", " : "") +
                   "{\n               \"date_added\": \"13300000000000000\",\n"
                   "               \"guid\": \"00000000-0000-4000-8000-000000000000\",\n"
                   "               \"id\": \"" +
                   std::to_string(++id) + "\",\n               \"name\": " + jsonString(s.name) +
                   ",\n               \"type\": \"url\",\n               \"url\": " +
                   jsonString(s.address) + "\n            }";
        }
        out += " ],\n            \"id\": \"" + std::to_string(++id) +
               "\",\n            \"name\": \"文件夹 " + std::to_string(folder % kFolderNames) +
               "\",\n            \"type\": \"folder\"\n         }";
    }
    out +=
        " ],\n         \"id\": \"1\",\n         \"name\": \"书签栏\",\n"
        "         \"type\": \"folder\"\n      }\n   },\n   \"version\": 1\n}\n";
    std::ofstream(path, std::ios::binary) << out;
}

// A Firefox backup of about the given size, as plain JSON on one line.
void writeFirefoxFile(const std::string& path, std::size_t bytes) {
    tools::SiteGenerator generator(7, 1);
    std::string out = R"({"guid":"root________","title":"","index":0,"id":1,"typeCode":2,)"
                      R"("type":"text/x-moz-place-container","root":"placesRoot","children":[)"
                      R"({"guid":"toolbar_____","title":"toolbar","id":3,"typeCode":2,)"
                      R"("type":"text/x-moz-place-container","root":"toolbarFolder","children":[)";
    int id = 10;
    for (int folder = 0; out.size() < bytes; ++folder) {
        out += std::string(folder ? "," : "") + R"({"title":"文件夹 )" +
               std::to_string(folder % kFolderNames) + R"(","id":)" + std::to_string(++id) +
               R"(,"typeCode":2,"type":"text/x-moz-place-container","children":[)";
        for (int i = 0; i < 200; ++i) {
            const tools::GeneratedSite s = generator.next();
            out += std::string(i ? "," : "") + R"({"guid":"abcdefghijkl","title":)" +
                   jsonString(s.name) + R"(,"index":)" + std::to_string(i) +
                   R"(,"dateAdded":1700000000000000,"id":)" + std::to_string(++id) +
                   R"(,"typeCode":1,"type":"text/x-moz-place","uri":)" + jsonString(s.address) +
                   "}";
        }
        out += "]}";
    }
    out += "]}]}";
    std::ofstream(path, std::ios::binary) << out;
}

// A bookmark file of chains of folders nested 99 deep, one link in the
// deepest, repeated to fill the given size.
void writeNestedFile(const std::string& path, std::size_t bytes) {
    constexpr int kDepth = 99;
    std::string out = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int chain = 0; out.size() < bytes; ++chain) {
        for (int d = 0; d < kDepth; ++d)
            out += "<DT><H3>" + std::to_string(chain % 200) + "-" + std::to_string(d) +
                   "</H3>\n<DL><p>\n";
        out += "<DT><A HREF=\"http://nested.example/\">nested</A>\n";
        for (int d = 0; d < kDepth; ++d) out += "</DL><p>\n";
    }
    out += "</DL><p>\n";
    std::ofstream(path, std::ios::binary) << out;
}

void benchRead(const char* label, const std::string& file) {
    std::vector<double> ms, peak;
    std::size_t links = 0;
    for (int run = 0; run < kImportRuns; ++run) {
        const std::string output = childOutput(kMeasureReadOption, file, {}, {});
        double runMs = 0, peakKiB = 0;
        if (std::sscanf(output.c_str(), "%lf %lf %zu", &runMs, &peakKiB, &links) != 3)
            throw std::runtime_error(std::string("reading the ") + label + " failed");
        ms.push_back(runMs);
        peak.push_back(peakKiB / 1024.0);
    }
    const double fileMiB = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    std::printf("  %-28s %6.1f MiB %7.0f ms, peak memory +%.0f MiB = %.2f x the file; %zu links\n",
                label, fileMiB, median(ms), median(peak), median(peak) / fileMiB, links);
}

void benchmarkReading(std::size_t mib) {
    const QTemporaryDir dir(folderPattern());
    const std::string folder = madeFolder(dir);
    const std::size_t bytes = mib * 1024 * 1024;
    std::printf("reading alone, each file in a fresh process\n");
    const std::string chromium = folder + "/Bookmarks";
    writeChromiumFile(chromium, bytes);
    benchRead("Chromium bookmarks file", chromium);
    const std::string firefox = folder + "/bookmarks.json";
    writeFirefoxFile(firefox, bytes);
    benchRead("Firefox backup (JSON)", firefox);
    const std::string nested = folder + "/nested.html";
    writeNestedFile(nested, 1024 * 1024);
    benchRead("folders nested 99 deep", nested);
}

void benchmark(int links) {
    const QTemporaryDir dir(folderPattern());
    const std::string folder = madeFolder(dir);
    std::printf("%d links in %d folders\n", links, bench::kBookmarkFolders);

    const std::string file = folder + "/bookmarks.html";
    bench::writeBookmarkFile(file, links);
    std::printf("  bookmark file %29.1f MiB\n",
                static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0));

    std::vector<double> readMs;
    for (int run = 0; run < kImportRuns; ++run) {
        const auto start = Clock::now();
        const exchange::BookmarkList list = exchange::BookmarkHtmlReader().readFile(file);
        readMs.push_back(msSince(start));
    }
    std::printf("  reading the file alone %20.0f ms\n", median(readMs));

    const DataFile empty(folder, "empty", 0);
    benchImport("a prepared data file", empty, file, folder);
    const DataFile filled(folder, "filled", links);
    benchImport(("a file of " + std::to_string(links) + " sites").c_str(), filled, file, folder);

    store::Connection c;
    filled.open(c);
    std::vector<long long> inView;
    {
        store::Statement s(c, "SELECT rowid FROM 网站收藏 ORDER BY 网站 COLLATE NOCASE, rowid");
        while (s.step()) inView.push_back(s.columnInt(0));
    }
    std::vector<double> allMs, allCpu, viewMs, viewCpu;
    exchange::ExportResult exported;
    for (int run = 0; run < kExportRuns; ++run) {
        auto start = Clock::now();
        double cpuStart = cpuMs();
        exported = exchange::Exporter(c).exportAll(folder + "/out.html");
        allMs.push_back(msSince(start));
        allCpu.push_back(cpuMs() - cpuStart);
        start = Clock::now();
        cpuStart = cpuMs();
        exchange::Exporter(c).exportSites(folder + "/view.html", inView);
        viewMs.push_back(msSince(start));
        viewCpu.push_back(cpuMs() - cpuStart);
    }
    std::printf("  export of all %-6d sites %18.0f ms (processor %5.0f ms; target %.0f ms)\n",
                exported.exported, median(allMs), median(allCpu), kExportTargetMs);
    std::printf("      %.1f MiB in %d folders\n",
                static_cast<double>(fs::file_size(folder + "/out.html")) / (1024.0 * 1024.0),
                exported.folders);
    std::printf("  export of the sites in view %15.0f ms (processor %5.0f ms; target %.0f ms)\n",
                median(viewMs), median(viewCpu), kExportTargetMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kMeasureOption) {
        try {
            return measureImport(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sites-bench-exchange: %s\n", e.what());
            return 1;
        }
    }
    if (argc == 3 && std::string(argv[1]) == kMeasureReadOption) {
        try {
            return measureRead(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sites-bench-exchange: %s\n", e.what());
            return 1;
        }
    }
    if (argc >= 2 && std::string(argv[1]) == kReadOption) {
        const int mib = argc == 3 ? std::atoi(argv[2]) : 100;
        if (argc > 3 || mib <= 0) {
            std::fprintf(stderr, "usage: sites-bench-exchange --read [MiB]   (default 100)\n");
            return 2;
        }
        try {
            benchmarkReading(static_cast<std::size_t>(mib));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sites-bench-exchange: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    int links = 100'000;
    if (argc > 2 || (argc == 2 && (links = std::atoi(argv[1])) <= 0)) {
        std::fprintf(stderr, "usage: sites-bench-exchange [N]   (N links, default 100000)\n");
        return 2;
    }
    try {
        benchmark(links);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sites-bench-exchange: %s\n", e.what());
        return 1;
    }
    return 0;
}
