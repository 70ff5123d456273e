/*
 * Checks the message and error code an open gives when the data file cannot be used: held by
 * another process, empty, a folder, read-only, or closed to the user by its rights. openOutcome
 * turns the exception into a value, and openAsOrdinaryUser does the same under an ordinary user's
 * rights. LockingProcess supplies the rival holder, a forked child on POSIX and a second
 * connection on Windows. Where a file must stay untouched, the tests compare its size and look for
 * log files left beside it.
 */
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <ostream>

#include "store/Connection.h"
#include "store/StoreError.h"
#include "tests/support/TempDataFile.h"
#ifndef _WIN32
#include "tests/support/OrdinaryUser.h"
#endif

using store::Connection;
using store::StoreError;

namespace {

namespace fs = std::filesystem;

// What an open came to; an empty message with code 0 means that it succeeded.
struct Outcome {
    std::string message;
    int code = 0;
};

Outcome openOutcome(const std::string& connectionString) {
    Connection c;
    c.setConnectionString(connectionString);
    try {
        c.open();
    } catch (const StoreError& e) {
        return {e.what(), e.code()};
    }
    return {};
}

#ifdef _WIN32
// Windows locks a file per handle, so a connection of this process that takes
// the file's exclusive lock holds it against every other connection, as a
// second copy of the program would.
class LockingProcess {
  public:
    explicit LockingProcess(const std::string& connectionString) {
        c_.setConnectionString(connectionString);
        c_.open();
        c_.execute("PRAGMA locking_mode = EXCLUSIVE");
        // The transaction is left open on purpose of the test: the lock lasts as long as it does.
        c_.execute("BEGIN EXCLUSIVE");
        c_.execute("UPDATE 初始化 SET 指针 = 1");
    }
    bool locked() const { return true; }

  private:
    Connection c_;
};
#else
// Another process holding the data file: it takes the file's exclusive lock
// and keeps it until it is killed.
class LockingProcess {
  public:
    explicit LockingProcess(const std::string& connectionString) {
        // The child writes one byte into this pipe once it holds the lock, and the parent waits
        // for that byte, so no test starts before the file is locked.
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // Opened after the fork, because an SQLite connection must not be carried from one
            // process into another.
            Connection c;
            c.setConnectionString(connectionString);
            c.open();
            c.execute("PRAGMA locking_mode = EXCLUSIVE");
            c.execute("BEGIN EXCLUSIVE");
            c.execute("UPDATE 初始化 SET 指针 = 1");
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            // The child must not leave this loop: returning would let it go on running the
            // parent's tests as a second process.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // If the child ends before writing, its end of the pipe closes and read returns 0, so
        // locked_ becomes false instead of the parent waiting forever. This needs the parent's own
        // write end closed first.
        locked_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockingProcess() {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process this user
        // may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and wait for the same child a second time.
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

// The outcome of an open made as an ordinary user.
Outcome openAsOrdinaryUser(const std::string& connectionString) {
    // The result comes back as one string: the code, a newline, then the message, so code 14 with
    // the text "x" travels as "14\nx". The split is made at the first newline, so the message may
    // contain others.
    const std::string reply = asOrdinaryUser([&] {
        const Outcome o = openOutcome(connectionString);
        return std::to_string(o.code) + "\n" + o.message;
    });
    const auto nl = reply.find('\n');
    return {reply.substr(nl + 1), std::stoi(reply.substr(0, nl))};
}

void setMode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0); }
void giveToNobody(const std::string& path) {
    // Changing the owner takes root. Without root, the file already belongs to the user running
    // the test.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
}
#endif

bool hasNeighbours(const std::string& dataPath) {
    return fs::exists(dataPath + "-wal") || fs::exists(dataPath + "-shm");
}

}  // namespace

TEST(OpenErrors, AFileAnotherProcessHoldsIsReportedAsInUse) {
    TempDataFile f;
    const LockingProcess other(f.connectionString());
    ASSERT_TRUE(other.locked());
    const Outcome o = openOutcome(f.connectionString());
    EXPECT_EQ(o.code, SQLITE_BUSY) << o.message;
    EXPECT_NE(o.message.find("正被其他程序使用"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find(f.dataPath()), std::string::npos) << o.message;
    // The password is right here, so the message must not send the user looking for a mistake in
    // it.
    EXPECT_EQ(o.message.find("密码"), std::string::npos) << o.message;
}

TEST(OpenErrors, AnEmptyFileIsNotADataFileAndStaysAsItIs) {
    TempDataFile f;
    // SQLite itself takes a zero-length file for a new database and would accept it, so the
    // connection has to refuse it on its own. The unchanged size and the absent log files show
    // that nothing was written first.
    fs::resize_file(f.dataPath(), 0);
    const Outcome o = openOutcome(f.connectionString());
    EXPECT_EQ(o.code, SQLITE_NOTADB);
    EXPECT_NE(o.message.find("不是数据文件"), std::string::npos) << o.message;
    EXPECT_EQ(fs::file_size(f.dataPath()), 0u);
    EXPECT_FALSE(hasNeighbours(f.dataPath()));
}

TEST(OpenErrors, AFolderInPlaceOfTheFileIsNotADataFile) {
    TempDataFile f;
    const std::string folder = f.folder() + "/folder.dat";
    fs::create_directory(folder);
    const Outcome o = openOutcome(Connection::connectionString(folder, "x"));
    EXPECT_NE(o.message.find("不是数据文件"), std::string::npos) << o.message;
    EXPECT_NE(o.message.find(folder), std::string::npos) << o.message;
}

#ifdef _WIN32
// The read-only attribute is what Windows users set to keep a file unchanged.
TEST(OpenErrors, AReadOnlyFileSaysSoAndWritesNothing) {
    TempDataFile f;
    const auto before = fs::file_size(f.dataPath());
    fs::permissions(f.dataPath(), fs::perms::owner_write, fs::perm_options::remove);
    const Outcome o = openOutcome(f.connectionString());
    // Made writable again before the checks, since Windows does not delete a file that has the
    // read-only attribute.
    fs::permissions(f.dataPath(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(o.code, SQLITE_READONLY) << o.message;
    EXPECT_NE(o.message.find("是只读的"), std::string::npos) << o.message;
    EXPECT_EQ(fs::file_size(f.dataPath()), before);
    EXPECT_FALSE(hasNeighbours(f.dataPath()));
}
#else
// Files and folders the user may not read or write: each is reported as
// such, naming the file or its folder, and the engine leaves nothing behind.
struct RightsCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    // When the tests run as root, hands the file to another owner, so that the owner bits of
    // fileMode apply to the ordinary user.
    bool fileIsTheUsers;
    const char* expected;
    int code;
};

// GoogleTest finds this function by its argument type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }

class OpenWithoutRights : public ::testing::TestWithParam<RightsCase> {};

TEST_P(OpenWithoutRights, SaysWhatIsWrongAndWritesNothing) {
    const RightsCase& c = GetParam();
    TempDataFile f;
    const auto before = fs::file_size(f.dataPath());
    setMode(f.folder(), c.folderMode);
    setMode(f.dataPath(), c.fileMode);
    if (c.fileIsTheUsers) giveToNobody(f.dataPath());
    const Outcome o = openAsOrdinaryUser(f.connectionString());
    // The owner's full rights come back before the checks, so that the folder can be read and
    // removed whatever mode a case gave it.
    setMode(f.folder(), 0700);
    EXPECT_EQ(o.code, c.code) << o.message;
    EXPECT_NE(o.message.find(c.expected), std::string::npos) << o.message;
    EXPECT_EQ(o.message.find("密码错误"), std::string::npos) << o.message;
    EXPECT_EQ(fs::file_size(f.dataPath()), before);
    EXPECT_FALSE(hasNeighbours(f.dataPath()));
}

// In the last case the file itself may be read and written, but mode 0755 lets just the folder's
// owner create files in it. Write-ahead logging needs its files beside the data file, so the
// message is about the folder.
const RightsCase kRightsCases[] = {
    {"UnreadableFile", 0755, 0000, true, "没有权限读取数据文件", SQLITE_PERM},
    {"ReadOnlyFile", 0755, 0444, true, "是只读的", SQLITE_READONLY},
    {"FolderNotWritable", 0755, 0600, true, "所在的文件夹", SQLITE_CANTOPEN},
};

INSTANTIATE_TEST_SUITE_P(Cases, OpenWithoutRights, ::testing::ValuesIn(kRightsCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif
