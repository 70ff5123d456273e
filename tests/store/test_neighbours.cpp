#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <ostream>

#include "store/Compaction.h"
#include "store/Connection.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What stands at a name beside the data file: a symbolic link to another
// file of the user's, or a folder.
struct NeighbourCase {
    const char* name;
    const char* suffix;  // appended to the base path
    bool link;           // else a folder
    const char* expected;
    bool compacting;  // the name matters when compacting, not when opening
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class Neighbours : public ::testing::TestWithParam<NeighbourCase> {
  protected:
    TempDataFile f;
};

TEST_P(Neighbours, AreRefusedAndNothingIsWrittenThroughThem) {
    const NeighbourCase& c = GetParam();
    const std::string victim = f.folder() + "/victim.txt";
    const std::string victimBytes = "someone else's file\n";
    std::ofstream(victim, std::ios::binary) << victimBytes;
    const std::string at = f.basePath() + c.suffix;
    if (c.link) {
        std::error_code ec;
        fs::create_symlink(victim, at, ec);
        // Windows lets only privileged users make links.
        if (ec) GTEST_SKIP() << "this system does not let the test make a link: " << ec.message();
    } else
        fs::create_directory(at);
    const std::string dataBefore = bytesOf(f.dataPath());

    const std::string message = errorOf([&] {
        if (c.compacting) {
            store::compactInPlace(f.dataPath(), f.basePath() + "da_",
                                  f.settings().databasePassword);
        } else {
            store::Connection conn;
            conn.setConnectionString(f.connectionString());
            conn.open();
            conn.execute("UPDATE 初始化 SET 指针 = 5");
        }
    });
    EXPECT_NE(message.find(at), std::string::npos) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_EQ(bytesOf(victim), victimBytes);
    EXPECT_EQ(bytesOf(f.dataPath()), dataBefore);
    EXPECT_EQ(c.link ? fs::is_symlink(at) : fs::is_directory(at), true);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Neighbours,
    ::testing::Values(NeighbourCase{"LogLink", "dat-wal", true, "符号链接", false},
                      NeighbourCase{"LogIndexLink", "dat-shm", true, "符号链接", false},
                      NeighbourCase{"LogFolder", "dat-wal", false, "不是一个普通文件", false},
                      NeighbourCase{"CompactionLogIndexLink", "dat-shm", true, "符号链接", true},
                      NeighbourCase{"CompactionTempLink", "da_", true, "符号链接", true},
                      NeighbourCase{"CompactionTempFolder", "da_", false, "不是一个普通文件",
                                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// The files the engine keeps beside the data file are made by the program,
// and a failed open leaves none behind.
TEST(NeighbourFiles, AFailedOpenLeavesNoLogBehind) {
    TempDataFile f;
    store::Connection c;
    c.setConnectionString(store::Connection::connectionString(f.dataPath(), "wrongwrongwrong"));
    EXPECT_FALSE(errorOf([&] { c.open(); }).empty());
    EXPECT_FALSE(fs::exists(f.dataPath() + "-wal"));
    EXPECT_FALSE(fs::exists(f.dataPath() + "-shm"));
}

}  // namespace
