#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/Compaction.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/SqlText.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tools/SiteGenerator.h"

using store::Connection;
using store::Value;
namespace fs = std::filesystem;

namespace {

// One row as text, with the type of each value, so that rows compare exactly
// and a difference prints readably.
std::string rowText(const store::Statement& st) {
    std::string row;
    for (int i = 0; i < st.columnCount(); ++i) {
        const Value v = st.column(i);
        row += v.isNull() ? "N:" : v.isInteger() ? "I:" : v.isReal() ? "R:" : "T:";
        row += v.asText() + "|";
    }
    return row;
}

std::vector<std::string> rowsOf(Connection& c, const std::string& sql) {
    store::Statement st(c, sql);
    std::vector<std::string> rows;
    while (st.step()) rows.push_back(rowText(st));
    return rows;
}

// Everything a compaction must keep: the schema, every row of every table
// with its rowid, in rowid order, and the user version.
struct Content {
    std::vector<std::string> schema;
    std::map<std::string, std::vector<std::string>> tables;
    std::string userVersion;
};

Content contentOf(const std::string& path, const std::string& password) {
    Connection c;
    c.setConnectionString(Connection::connectionString(path, password));
    c.open();
    Content out;
    out.schema = rowsOf(c, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
    for (const std::string& table :
         rowsOf(c, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
        const std::string name = table.substr(2, table.size() - 3);
        out.tables[name] =
            rowsOf(c, "SELECT rowid, * FROM " + store::quoteIdentifier(name) + " ORDER BY rowid");
    }
    out.userVersion = rowsOf(c, "PRAGMA user_version").at(0);
    EXPECT_EQ(c.scalar("PRAGMA integrity_check").asText(), "ok");
    return out;
}

void expectSameRows(const std::string& what, const std::vector<std::string>& before,
                    const std::vector<std::string>& after) {
    ASSERT_EQ(before.size(), after.size()) << what;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            ADD_FAILURE() << what << ", row " << i << ": " << before[i] << " became " << after[i];
            return;
        }
}

void expectSameContent(const Content& before, const Content& after) {
    expectSameRows("schema", before.schema, after.schema);
    ASSERT_EQ(before.tables.size(), after.tables.size());
    for (const auto& [name, rows] : before.tables) {
        ASSERT_TRUE(after.tables.count(name)) << name;
        expectSameRows(name, rows, after.tables.at(name));
    }
    EXPECT_EQ(before.userVersion, after.userVersion);
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool opensWith(const std::string& path, const std::string& password) {
    Connection c;
    c.setConnectionString(Connection::connectionString(path, password));
    return errorOf([&] { c.open(); }).empty();
}

// A data file holding generated sites, of which many were deleted again so
// that the file has free pages, and groups deleted from the middle of the
// group list so that the rowids of 分组 have gaps.
class CompactionFile {
  public:
    explicit CompactionFile(bool encrypted, int sites = 3000)
        : data_(encrypted ? f_.dataPath() : f_.folder() + "/plain.dat"),
          temp_(f_.folder() + "/sites.da_"),
          password_(encrypted ? f_.settings().databasePassword : "") {
        Connection c;
        c.setConnectionString(Connection::connectionString(data_, password_));
        if (encrypted) {
            c.open();
        } else {
            c.create();
            store::createSchema(c, "tester", "");
        }
        tools::fillSites(c, sites, 20, 7);
        c.execute("DELETE FROM 分组 WHERE fz IN (3, 8, 9, 15)");
        c.execute("DELETE FROM 网站收藏 WHERE rowid % 4 <> 0");
    }

    const std::string& data() const { return data_; }
    const std::string& temp() const { return temp_; }
    const std::string& password() const { return password_; }
    std::string folder() const { return f_.folder(); }
    Content content() const { return contentOf(data_, password_); }
    void compact() const { store::compactInPlace(data_, temp_, password_); }

  private:
    TempDataFile f_;
    std::string data_, temp_, password_;
};

class CompactionKeepsContent : public ::testing::TestWithParam<bool> {};

TEST_P(CompactionKeepsContent, EveryRowWithItsRowidTheSchemaAndThePasswordSurviveInASmallerFile) {
    const CompactionFile file(GetParam());
    const Content before = file.content();
    const auto sizeBefore = fs::file_size(file.data());

    file.compact();

    expectSameContent(before, file.content());
    EXPECT_LT(fs::file_size(file.data()), sizeBefore * 2 / 3);
    EXPECT_FALSE(fs::exists(file.temp()));
    const std::string header = bytesOf(file.data()).substr(0, 16);
    if (GetParam()) {
        EXPECT_NE(header, std::string("SQLite format 3\0", 16));
        EXPECT_FALSE(opensWith(file.data(), ""));
        EXPECT_FALSE(opensWith(file.data(), "wrongpasswordxxxxx"));
    } else {
        EXPECT_EQ(header, std::string("SQLite format 3\0", 16));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CompactionKeepsContent, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

TEST(Compaction, KeepsOtherSchemaObjectsAndFiresNoTriggerWhileCopying) {
    const CompactionFile file(true, 200);
    {
        Connection c;
        c.setConnectionString(Connection::connectionString(file.data(), file.password()));
        c.open();
        c.execute("CREATE TABLE 记录 (id INTEGER PRIMARY KEY AUTOINCREMENT, 网站 TEXT)");
        c.execute(
            "CREATE TRIGGER 记下 AFTER INSERT ON 网站收藏 BEGIN INSERT INTO 记录 (网站) VALUES "
            "(new.网站); END");
        c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES ('x', 1), ('y', 1)");
        c.execute("DELETE FROM 记录 WHERE 网站 = 'y'");
        c.execute("CREATE VIEW 有地址 AS SELECT 网站 FROM 网站收藏 WHERE 网址 <> ''");
        c.execute("CREATE UNIQUE INDEX 分组_唯一 ON 分组 (分组)");
        c.execute("PRAGMA user_version = 7");
    }
    const Content before = file.content();
    ASSERT_TRUE(before.tables.count("sqlite_sequence"));

    file.compact();

    expectSameContent(before, file.content());
    Connection c;
    c.setConnectionString(Connection::connectionString(file.data(), file.password()));
    c.open();
    c.execute("INSERT INTO 网站收藏 (网站, 分组) VALUES ('z', 1)");
    // The counter kept its place past the deleted row.
    EXPECT_EQ(c.scalar("SELECT id FROM 记录 WHERE 网站 = 'z'").asInt(), 3);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 有地址").asInt(),
              c.scalar("SELECT count(*) FROM 网站收藏 WHERE 网址 <> ''").asInt());
    EXPECT_NE(errorOf([&] { c.execute("INSERT INTO 分组 (fz, 分组) VALUES (99, '全部')"); }), "");
}

// Each case makes one step of the compaction fail; the data file must keep
// its content, the temporary file must be gone (or untouched when it was
// there before), and the message must say why without the password.
struct FailureCase {
    const char* name;
    // Sets up the fault; returns the action that must fail.
    std::function<std::function<void()>(const CompactionFile&)> arrange;
    const char* message;
    bool tempKept;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    {"TempFileExists",
     [](const CompactionFile& file) {
         std::ofstream(file.temp()) << "left over";
         return [&file] { file.compact(); };
     },
     "已经存在", true},
    {"FileOpenElsewhere",
     [](const CompactionFile& file) {
         auto other = std::make_shared<Connection>();
         other->setConnectionString(Connection::connectionString(file.data(), file.password()));
         other->open();
         return std::function<void()>([&file, other] { file.compact(); });
     },
     "正被其他程序使用", false},
    {"WrongPassword",
     [](const CompactionFile& file) {
         return [&file] { store::compactInPlace(file.data(), file.temp(), "abcdefghijklmnopqr"); };
     },
     "密码错误", false},
    {"LogOfTheOldFileAppearsBeforeTheRename",
     [](const CompactionFile& file) {
         return [&file] {
             store::compactDatabase(file.data(), file.temp(), file.password());
             std::ofstream(file.data() + "-wal") << "someone else's log";
             store::replaceDataFile(file.temp(), file.data());
         };
     },
     "正被其他程序使用", false},
    {"RenameFails",
     [](const CompactionFile& file) {
         const std::string target = file.folder() + "/occupied";
         fs::create_directory(target);
         std::ofstream(target + "/inside") << "x";
         return [&file, target] {
             store::compactDatabase(file.data(), file.temp(), file.password());
             store::replaceDataFile(file.temp(), target);
         };
     },
     "无法用", false},
#ifdef _WIN32
    // Windows renames nothing over a file another program holds open, as a
    // backup or a virus scanner may while the program runs.
    {"DataFileHeldOpenByAnotherProgram",
     [](const CompactionFile& file) {
         return [&file] {
             store::compactDatabase(file.data(), file.temp(), file.password());
             const std::ifstream reader(fs::u8path(file.data()), std::ios::binary);
             store::replaceDataFile(file.temp(), file.data());
         };
     },
     "无法用", false},
#endif
};

class CompactionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CompactionFailure, LeavesTheDataFileAsItWasAndNamesTheCause) {
    const CompactionFile file(true, 300);
    const Content before = file.content();
    const std::string bytesBefore = bytesOf(file.data());
    {
        const std::function<void()> action = GetParam().arrange(file);
        const std::string tempArranged = fs::exists(file.temp()) ? bytesOf(file.temp()) : "";

        const std::string error = errorOf(action);

        EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
        EXPECT_EQ(error.find(file.password()), std::string::npos) << error;
        EXPECT_EQ(fs::exists(file.temp()), GetParam().tempKept);
        if (GetParam().tempKept) {
            EXPECT_EQ(bytesOf(file.temp()), tempArranged);
            EXPECT_EQ(bytesOf(file.data()), bytesBefore) << "the data file was touched";
        }
    }
    fs::remove(file.data() + "-wal");
    expectSameContent(before, file.content());
}

INSTANTIATE_TEST_SUITE_P(Steps, CompactionFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A compaction killed at any moment leaves a data file that opens with the
// password and holds every row. The compaction runs in a forked child that is
// killed after a delay drawn from a seeded generator, spread over the time
// one compaction takes. The test program runs on one thread, so the forked
// child may use the store freely.
TEST(CompactionKilled, AtAnyMomentLeavesACompleteDataFile) {
    const CompactionFile file(true, 4000);
    const Content before = file.content();

    const auto start = std::chrono::steady_clock::now();
    file.compact();
    const auto oneRun = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    expectSameContent(before, file.content());

    std::mt19937_64 rng(20240611);
    const auto span = static_cast<std::uint64_t>(oneRun.count()) * 5 / 4 + 1;
    for (int run = 0; run < 15; ++run) {
        const std::chrono::microseconds delay(rng() % span);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " +
                     std::to_string(delay.count()) + " us");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                file.compact();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0);

        EXPECT_TRUE(opensWith(file.data(), file.password()));
        expectSameContent(before, file.content());
        // A copy cut short stays behind, as it would after a power cut, and
        // would refuse the next compaction.
        fs::remove(file.temp());
    }
}
#endif

}  // namespace
