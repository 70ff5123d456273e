#pragma once

#include <string>

namespace store {

// How this installation syncs its collection: the sync place, the WebDAV
// account, the sync password and whether to sync at start and at exit, and
// when this installation last synced and how that went. Kept
// like the database password, in a small file beside the program that only
// its owner may read (base path + "sync.ini"), never in the data file: the
// data file travels, these secrets stay on the computer they were given to.
struct SyncSettings {
    std::string place;  // a folder, or an http:// or https:// WebDAV address; empty: none chosen
    std::string davUser;
    std::string davPassword;
    std::string syncPassword;
    bool atStartAndExit = false;
    long long lastSyncAt = 0;  // ms since 1970; 0: never synced
    std::string lastOutcome;   // the line the last sync ended with

    bool operator==(const SyncSettings&) const = default;

    // The settings in the file, or none chosen when there is no file; a file
    // that cannot be read is an error naming it.
    static SyncSettings load(const std::string& path);
    // Writes the file readable by its owner only, in place of the one there.
    void save(const std::string& path) const;
    // Keeps when a sync ended and its line in the file, leaving the rest as
    // the file has it now (another program may have changed it meanwhile).
    static void recordOutcome(const std::string& path, long long at, const std::string& outcome);
    static std::string pathFor(const std::string& basePath) { return basePath + "sync.ini"; }
};

}  // namespace store
