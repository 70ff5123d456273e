/*
 * Creates a new collection as a pair of files: the encrypted database and the settings file that
 * holds its password. Both paths are checked first, then the database is created and filled, and
 * the settings are saved last; if filling or saving fails, the database is removed and the error
 * passed on.
 */
#include "tools/Prepare.h"

#include <filesystem>

#include "platform/Ansi.h"
#include "store/Connection.h"
#include "store/Digest.h"
#include "store/Schema.h"
#include "store/StoreError.h"

namespace tools {

void prepareDataFile(const std::string& basePath, const store::InstallSettings& settings,
                     const std::string& userName, const std::string& accountPassword) {
    const std::string dataPath = basePath + "dat";
    const std::string settingsPath = store::InstallSettings::pathFor(basePath);
    if (std::filesystem::exists(std::filesystem::u8path(dataPath)))
        throw store::StoreError("数据文件已经存在: " + dataPath);
    if (std::filesystem::exists(std::filesystem::u8path(settingsPath)))
        throw store::StoreError("安装设置文件已经存在: " + settingsPath);

    // Computed before the database is created, so a failure here leaves no file behind.
    const std::string digest = store::jiami(platform::ansiBytes(accountPassword),
                                            settings.digestKey, settings.digestAlphabet);
    // A data file without its settings file could never be opened again.
    const auto removeDataFile = [&dataPath] {
        // The error code overload keeps a failed removal from throwing and replacing the original
        // exception.
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(std::filesystem::u8path(dataPath + suffix), ec);
    };
    {
        store::Connection c;
        c.setConnectionString(
            store::Connection::connectionString(dataPath, settings.databasePassword));
        c.create();
        try {
            store::createSchema(c, userName, digest);
        } catch (...) {
            // Closed first, because Windows does not delete a file that is still open.
            c.close();
            removeDataFile();
            throw;
        }
    }
    try {
        settings.save(settingsPath);
    } catch (...) {
        removeDataFile();
        throw;
    }
}

}  // namespace tools
