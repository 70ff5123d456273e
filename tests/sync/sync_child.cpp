// One sync of an installation with a WebDAV place, in a process of its own,
// for the tests that kill a sync with SIGKILL:
//
//   sync_child BASE ADDRESS FOLDER
//
// BASE is the installation's base path (its data file BASE + "dat", its
// settings file BASE + "ini"); the WebDAV user, its password and the sync
// password come from SITES_DAV_USER, SITES_DAV_PASSWORD and
// SITES_SYNC_PASSWORD. It writes "open" on a line of its own once the data
// file is open and the sync begins, and exits 0 once the sync is done, 3
// with the message on a SyncError, 1 on anything else.

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "store/Connection.h"
#include "store/InstallSettings.h"
#include "sync/SyncEngine.h"
#include "sync/SyncError.h"
#include "sync/WebDavPlace.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: sync_child BASE ADDRESS FOLDER\n");
        return 2;
    }
    const std::string base = argv[1];
    try {
        const store::InstallSettings settings =
            store::InstallSettings::load(store::InstallSettings::pathFor(base));
        store::Connection c;
        c.setConnectionString(
            store::Connection::connectionString(base + "dat", settings.databasePassword));
        c.open();
        sitesync::WebDavPlace place(argv[2], argv[3], environment("SITES_DAV_USER"),
                                    environment("SITES_DAV_PASSWORD"));
        std::printf("open\n");
        std::fflush(stdout);
        sitesync::SyncOptions quick;
        quick.keyLog2N = 10;
        sitesync::syncCollection(c, place, environment("SITES_SYNC_PASSWORD"), {}, quick);
    } catch (const sitesync::SyncError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
