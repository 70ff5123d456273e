// sites-prepare: makes a new data file and its installation settings, fills
// a data file with generated sites for trials, imports bookmarks into it,
// exports its sites as a bookmark file and syncs it with a sync place.

#include <QCoreApplication>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Exporter.h"
#include "exchange/Importer.h"
#include "exchange/Source.h"
#include "platform/CommandLine.h"
#include "platform/UserInfo.h"
#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "store/SyncSettings.h"
#include "sync/PlaceFromSettings.h"
#include "sync/SyncEngine.h"
#include "tools/Prepare.h"
#include "tools/SiteGenerator.h"

namespace {

// Status 2 means the command line was refused before any file was touched; status 1 means the
// chosen work threw an exception. Scripts can tell the two apart.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: sites-prepare --base PATH [--user NAME] [--password TEXT]\n"
    "       sites-prepare --base PATH --fill N [--groups G] [--seed S]\n"
    "       sites-prepare --base PATH --import FILE [--duplicates]\n"
    "       sites-prepare --base PATH --export FILE\n"
    "       sites-prepare --base PATH --sync PLACE\n"
    "\n"
    "Prepares a new collection: the data file PATH+\"dat\" and the installation\n"
    "settings file PATH+\"ini\" (for example --base /opt/sites/sites. gives\n"
    "sites.dat and sites.ini). Neither file may exist yet.\n"
    "\n"
    "  --base PATH      the program's path less its last three characters\n"
    "  --user NAME      the account's user name (default: your login name)\n"
    "  --password TEXT  the account's password (default: empty, no sign-in)\n"
    "  --fill N         add N generated sites, preparing the files first\n"
    "                   if the data file does not exist yet\n"
    "  --groups G       spread the generated sites over groups 1..G (default 20)\n"
    "  --seed S         seed of the generated sites (default 1)\n"
    "  --import FILE    import the bookmarks of FILE into the existing data file:\n"
    "                   a bookmark file (HTML) exported by a browser, a Chromium\n"
    "                   \"Bookmarks\" file, a Firefox backup (.jsonlz4 or .json)\n"
    "                   or a Favorites folder; links outside every folder go\n"
    "                   into the group 导入\n"
    "  --duplicates     with --import: also import links whose address is\n"
    "                   already in their group\n"
    "  --export FILE    write all sites of the existing data file to FILE, a\n"
    "                   bookmark file (HTML) every browser imports: one folder\n"
    "                   per group, the notes as descriptions\n"
    "  --sync PLACE     sync the existing data file once with PLACE, a folder or\n"
    "                   an http:// or https:// WebDAV address; the WebDAV user,\n"
    "                   its password and the sync password come from\n"
    "                   SITES_DAV_USER, SITES_DAV_PASSWORD and SITES_SYNC_PASSWORD,\n"
    "                   or, when one is not set, from what the program stored\n"
    "                   in PATH+\"sync.ini\" (the WebDAV account only for the same\n"
    "                   place)\n"
    "  --help           show this text\n";

struct Options {
    std::string base;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<int> fill;
    std::optional<std::string> import;
    std::optional<std::string> exportTo;
    std::optional<std::string> syncPlace;
    bool duplicates = false;
    int groups = 20;
    std::uint64_t seed = 1;
    // The defaults of groups and seed hide whether the user typed them: --groups 20 leaves groups
    // as it was. This flag lets parse refuse such an option when --fill is absent.
    bool fillOptionGiven = false;  // --groups or --seed
};

// Not derived from std::exception, so only the handler around parse in main catches it. Throwing
// it from the later work would escape main's second handler and end the program.
struct UsageError {
    std::string message;
};

// The whole text must be one number within min..max. from_chars skips no blanks and takes no plus
// sign, and for an unsigned type no minus either.
template <typename Number>
Number parseNumber(std::string_view option, std::string_view text, Number min, Number max) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Each test catches a different input: empty text or a value too big for the type sets ec,
    // "12x" stops before the end of the text, and 300 for --groups parses well but exceeds 255.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw UsageError{std::string(option) + " needs a whole number from " + std::to_string(min) +
                         " to " + std::to_string(max) + ", not \"" + std::string(text) + "\""};
    return value;
}

// Returns nothing when --help was asked for.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return std::nullopt;
        if (arg == "--duplicates") {
            o.duplicates = true;
            continue;
        }
        if (i + 1 >= argc) throw UsageError{"unknown option or missing value: " + std::string(arg)};
        const std::string_view value = argv[++i];
        if (arg == "--base") {
            o.base = value;
        } else if (arg == "--user") {
            o.user = std::string(value);
        } else if (arg == "--password") {
            o.password = std::string(value);
        } else if (arg == "--fill") {
            o.fill = parseNumber<int>(arg, value, 0, 10'000'000);
        } else if (arg == "--import") {
            o.import = std::string(value);
        } else if (arg == "--export") {
            o.exportTo = std::string(value);
        } else if (arg == "--sync") {
            o.syncPlace = std::string(value);
        } else if (arg == "--groups") {
            o.groups = parseNumber<int>(arg, value, 1, 255);
            o.fillOptionGiven = true;
        } else if (arg == "--seed") {
            o.seed = parseNumber<std::uint64_t>(arg, value, 0, UINT64_MAX);
            o.fillOptionGiven = true;
        } else {
            throw UsageError{"unknown option: " + std::string(arg)};
        }
    }
    if (o.base.empty()) throw UsageError{"--base PATH is required"};
    if (o.user && o.user->empty()) throw UsageError{"--user needs a name"};
    if (o.fillOptionGiven && !o.fill) throw UsageError{"--groups and --seed go with --fill"};
    if (o.import && o.fill) throw UsageError{"--import and --fill cannot be combined"};
    if (o.exportTo && (o.fill || o.import))
        throw UsageError{"--export cannot be combined with --fill or --import"};
    if (o.exportTo && o.exportTo->empty()) throw UsageError{"--export needs a file"};
    if (o.exportTo && (o.user || o.password))
        throw UsageError{"--user and --password apply only to a new data file, not to --export"};
    if (o.import && o.import->empty()) throw UsageError{"--import needs a file or folder"};
    if (o.import && (o.user || o.password))
        throw UsageError{"--user and --password apply only to a new data file, not to --import"};
    if (o.duplicates && !o.import) throw UsageError{"--duplicates goes with --import"};
    if (o.syncPlace && o.syncPlace->empty())
        throw UsageError{"--sync needs a folder or a WebDAV address"};
    if (o.syncPlace && (o.fill || o.import || o.exportTo || o.user || o.password))
        throw UsageError{"--sync cannot be combined with other options"};
    return o;
}

// Falls back to a fixed name when the platform reports none, so the default account name is never
// empty.
std::string loginName() {
    const std::string name = platform::userName().toStdString();
    return name.empty() ? "用户" : name;
}

// u8path reads the string as UTF-8 on every platform; a path built straight from a std::string
// would use the ANSI code page on Windows and miss files with Chinese names.
bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::u8path(path));
}

// The suffix is joined without a separator, so the base must bring its own dot:
// "/opt/sites/sites." gives sites.dat, but "/opt/sites/sites" gives sitesdat.
void prepare(const Options& o) {
    const std::string dataPath = o.base + "dat";
    const std::string settingsPath = store::InstallSettings::pathFor(o.base);
    tools::prepareDataFile(o.base, store::InstallSettings::generate(), o.user.value_or(loginName()),
                           o.password.value_or(""));
    std::cout << "created " << dataPath << "\n"
              << "created " << settingsPath
              << " (keep it beside the data file, readable by you only)\n";
}

// Opens the data file of the base path with the password of its settings file.
void openExisting(const Options& o, store::Connection& connection) {
    const std::string dataPath = o.base + "dat";
    // The settings must be loaded first, because the connection string needs the database password
    // they hold.
    const store::InstallSettings settings =
        store::InstallSettings::load(store::InstallSettings::pathFor(o.base));
    connection.setConnectionString(
        store::Connection::connectionString(dataPath, settings.databasePassword));
    connection.open();
}

// Needs o.fill to be set. A missing data file is prepared first, so openExisting then reads the
// settings that prepare has just written.
void fill(const Options& o) {
    const std::string dataPath = o.base + "dat";
    if (!exists(dataPath)) {
        prepare(o);
    } else if (o.user || o.password) {
        // Only a warning: the existing account is left alone, the filling goes on and the exit
        // status stays 0.
        std::cerr << "sites-prepare: " << dataPath
                  << " exists; --user and --password apply only to a new data file\n";
    }
    store::Connection connection;
    openExisting(o, connection);
    tools::fillSites(connection, *o.fill, o.groups, o.seed);
    std::cout << "added " << *o.fill << " sites in groups 1.." << o.groups << " to " << dataPath
              << "\n";
}

// Opens the data file of the base path, which must exist: an import or an
// export never makes one, so a mistyped base path is an error.
void openForTransfer(const Options& o, store::Connection& connection) {
    if (!exists(o.base + "dat")) throw std::runtime_error("找不到数据文件 " + o.base + "dat");
    openExisting(o, connection);
}

// Needs o.import to be set, which main checks before calling.
void import(const Options& o) {
    store::Connection connection;
    openForTransfer(o, connection);
    exchange::ImportOptions options;
    options.duplicates = o.duplicates;
    const exchange::ImportResult r =
        exchange::Importer(connection).run(exchange::Source::detect(*o.import), options);
    std::cout << "imported " << r.imported << " sites from " << *o.import << " into " << o.base
              << "dat; new groups: " << r.createdGroups.size()
              << ", duplicates skipped: " << r.duplicates
              << ", unreadable entries: " << r.unreadable;
    // The summary line is still open here; these parts are added only when there is something to
    // tell, and the newline follows last.
    if (r.unreachable > 0) std::cout << ", folders that could not be opened: " << r.unreachable;
    if (r.outsideGroup) std::cout << ", links outside folders: group " << r.outsideGroup->name;
    std::cout << "\n";
}

// Needs o.exportTo to be set. As with import, the summary is printed only after the work has
// returned, so a failure leaves just the error message.
void exportAll(const Options& o) {
    store::Connection connection;
    openForTransfer(o, connection);
    const exchange::ExportResult r = exchange::Exporter(connection).exportAll(*o.exportTo);
    std::cout << "exported " << r.exported << " sites in " << r.folders << " folders from "
              << o.base << "dat to " << *o.exportTo;
    if (r.withoutAddress) std::cout << "; sites without an address left out: " << r.withoutAddress;
    std::cout << "\n";
}

// An environment variable's value; nothing when it is not set.
std::optional<std::string> environment(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name).toStdString();
}

// Whether two settings name the same place, however it was written.
bool samePlace(const store::SyncSettings& a, const store::SyncSettings& b) {
    try {
        return sitesync::placeFromSettings(a)->describe() ==
               sitesync::placeFromSettings(b)->describe();
    } catch (const std::exception&) {
        return false;
    }
}

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Syncs once, as the program's 立即同步 does. The program's account of the
// WebDAV server is taken only for the place it was given for, and the
// outcome is kept for the program to show only when that is the place.
void sync(const Options& o) {
    store::Connection connection;
    openForTransfer(o, connection);
    const std::string settingsPath = store::SyncSettings::pathFor(o.base);
    const store::SyncSettings stored = store::SyncSettings::load(settingsPath);
    store::SyncSettings s;
    s.place = *o.syncPlace;
    const bool storedPlace = samePlace(s, stored);
    s.davUser = environment("SITES_DAV_USER").value_or(storedPlace ? stored.davUser : "");
    s.davPassword =
        environment("SITES_DAV_PASSWORD").value_or(storedPlace ? stored.davPassword : "");
    s.syncPassword = environment("SITES_SYNC_PASSWORD").value_or(stored.syncPassword);
    const auto record = [&](const std::string& line) {
        if (storedPlace) store::SyncSettings::recordOutcome(settingsPath, nowMs(), line);
    };
    std::string line;
    try {
        const std::unique_ptr<sitesync::Place> place = sitesync::placeFromSettings(s);
        line = sitesync::syncCollection(connection, *place, s.syncPassword).line();
    } catch (const std::exception& e) {
        try {
            record(e.what());
        } catch (const std::exception&) {
            // What kept the sync from going through is what the user needs to read.
        }
        throw;
    }
    std::cout << line << "\n";
    record(line);
}

}  // namespace

int main(int argc, char** argv) {
    platform::useUtf8Console();
    std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
    std::vector<char*> argumentPointers;
    argumentPointers.reserve(arguments.size());
    for (std::string& a : arguments) argumentPointers.push_back(a.data());
    std::optional<Options> options;
    try {
        options = parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
    } catch (const UsageError& e) {
        std::cerr << "sites-prepare: " << e.message << "\n\n" << kUsage;
        return kExitUsage;
    }
    if (!options) {
        std::cout << kUsage;
        return EXIT_SUCCESS;
    }
    // The WebDAV place speaks over Qt's network module, which needs one.
    std::optional<QCoreApplication> application;
    if (options->syncPlace) application.emplace(argc, argv);
    try {
        if (options->syncPlace)
            sync(*options);
        else if (options->import)
            import(*options);
        else if (options->exportTo)
            exportAll(*options);
        else if (options->fill)
            fill(*options);
        else
            prepare(*options);
    } catch (const std::exception& e) {
        std::cerr << "sites-prepare: " << e.what() << "\n";
        return kExitFailure;
    }
    return EXIT_SUCCESS;
}
