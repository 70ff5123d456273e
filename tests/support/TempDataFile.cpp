#include "tests/support/TempDataFile.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "store/Connection.h"
#include "tools/Prepare.h"

TempDataFile::TempDataFile(const std::string& userName, const std::string& accountPassword) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sites-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    settings_ = store::InstallSettings::generate();
    tools::prepareDataFile(basePath(), settings_, userName, accountPassword);
}

TempDataFile::~TempDataFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::string TempDataFile::connectionString() const {
    return store::Connection::connectionString(dataPath(), settings_.databasePassword);
}
