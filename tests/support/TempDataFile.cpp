/*
 * Prepares a data file with freshly generated settings and keeps them, so connectionString()
 * passes on the password that prepareDataFile was given.
 */
#include "tests/support/TempDataFile.h"

#include "store/Connection.h"
#include "tools/Prepare.h"

TempDataFile::TempDataFile(const std::string& userName, const std::string& accountPassword) {
    settings_ = store::InstallSettings::generate();
    tools::prepareDataFile(basePath(), settings_, userName, accountPassword);
}

std::string TempDataFile::connectionString() const {
    return store::Connection::connectionString(dataPath(), settings_.databasePassword);
}
