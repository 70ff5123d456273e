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

    const std::string digest = store::jiami(platform::ansiBytes(accountPassword),
                                            settings.digestKey, settings.digestAlphabet);
    {
        store::Connection c;
        c.setConnectionString(store::Connection::connectionString(dataPath, settings.databasePassword));
        c.create();
        try {
            store::createSchema(c, userName, digest);
        } catch (...) {
            c.close();
            std::filesystem::remove(std::filesystem::u8path(dataPath));
            throw;
        }
    }
    settings.save(settingsPath);
}

}  // namespace tools
