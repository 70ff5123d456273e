#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <aclapi.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Ansi.h"
#include "store/Connection.h"
#include "store/Digest.h"
#include "store/InstallSettings.h"
#include "store/StoreError.h"
#include "store/SyncSettings.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wine.h"
#include "tools/Prepare.h"
#ifndef _WIN32
#include "tests/support/DavServer.h"
#endif

using store::Connection;
using store::InstallSettings;
using store::StoreError;

namespace {

namespace fs = std::filesystem;

// Reads in binary so that line endings are compared as they are. A file that can't be opened gives
// nullopt, not an empty string, so comparing a before and an after value also proves that an
// absent file stayed absent.
std::optional<std::string> contents(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and the code under test sees the whole text.
void write(const std::string& path, const std::string& text) {
    std::ofstream(fs::u8path(path), std::ios::binary) << text;
}

// The caller owns the connection and decides by scope how long it lives. This matters in tests
// that let another process work on the same file.
std::unique_ptr<Connection> openPrepared(const TempDataFile& f) {
    auto c = std::make_unique<Connection>();
    c->setConnectionString(f.connectionString());
    c->open();
    return c;
}

// The table name goes into the SQL text as a quoted identifier, so pass only fixed names without a
// double quote in them.
long long count(Connection& c, const std::string& table) {
    return c.scalar("SELECT count(*) FROM \"" + table + "\"").asInt();
}

// Builds the file text by hand and checks nothing, so a test can put invalid settings on disk and
// leave it to InstallSettings::load to refuse them. The key names must match those that load looks
// for.
std::string settingsText(const InstallSettings& s) {
    return "[installation]\ndatabase_password=" + s.databasePassword +
           "\ndigest_key=" + s.digestKey + "\ndigest_alphabet=" + s.digestAlphabet +
           "\nhomepage=" + s.homepage + "\nemail=" + s.email + "\ntelephone=" + s.telephone + "\n";
}

}  // namespace

// ---- refusing to overwrite ---------------------------------------------------

struct ExistingFiles {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters and digits.
    const char* name;
    bool data;
    bool settings;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const ExistingFiles& c, std::ostream* os) { *os << c.name; }

class PrepareRefuses : public ::testing::TestWithParam<ExistingFiles> {};

// Starts with one or both files in place and expects prepareDataFile to throw before it writes
// anything. Both files are read before and after the call, which also shows that the one missing
// at the start was not created.
TEST_P(PrepareRefuses, AndLeavesWhatIsThereUntouched) {
    const ExistingFiles& c = GetParam();
    TempFolder folder;
    const std::string dataPath = folder.base() + "dat";
    const std::string settingsPath = InstallSettings::pathFor(folder.base());
    if (c.data) write(dataPath, "data that must survive");
    if (c.settings) write(settingsPath, settingsText(InstallSettings::generate()));
    const auto dataBefore = contents(dataPath);
    const auto settingsBefore = contents(settingsPath);

    try {
        tools::prepareDataFile(folder.base(), InstallSettings::generate(), "someone");
        // FAIL returns from the test at once, so the comparisons below run only after the expected
        // exception was caught.
        FAIL() << "prepared over an existing file";
    } catch (const StoreError& e) {
        // The data file is checked first, so in the Both case the message names the data path; the
        // settings path is expected only when that file stands alone.
        EXPECT_NE(std::string(e.what()).find(c.data ? dataPath : settingsPath), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(contents(dataPath), dataBefore);
    EXPECT_EQ(contents(settingsPath), settingsBefore);
    // A -wal file would show that a database connection had been opened on the path before the
    // refusal.
    EXPECT_FALSE(fs::exists(dataPath + "-wal"));
}

INSTANTIATE_TEST_SUITE_P(Existing, PrepareRefuses,
                         ::testing::Values(ExistingFiles{"DataFile", true, false},
                                           ExistingFiles{"SettingsFile", false, true},
                                           ExistingFiles{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Repeats the refusal on a real collection instead of placeholder text. The settings passed in
// carry a newly generated password, so if the file had been re-created, the final open with the
// old password would fail.
TEST(PrepareRefusesAPreparedCollection, KeepsBothFilesByteForByte) {
    TempDataFile f;
    const auto dataBefore = contents(f.dataPath());
    const auto settingsBefore = contents(f.settingsPath());
    EXPECT_THROW(tools::prepareDataFile(f.basePath(), InstallSettings::generate(), "other"),
                 StoreError);
    EXPECT_EQ(contents(f.dataPath()), dataBefore);
    EXPECT_EQ(contents(f.settingsPath()), settingsBefore);
    // The old password still opens the file.
    EXPECT_NO_THROW(openPrepared(f));
}

// ---- what a prepared file holds ------------------------------------------------

TEST(PreparedFile, OpensWithThePasswordOfItsSettingsFile) {
    // Takes the password from the settings file on disk, not from the fixture's memory, because
    // that file is what a later program start has to rely on.
    TempDataFile f;
    const InstallSettings loaded = InstallSettings::load(f.settingsPath());
    Connection c;
    c.setConnectionString(Connection::connectionString(f.dataPath(), loaded.databasePassword));
    ASSERT_NO_THROW(c.open());
    EXPECT_TRUE(c.connected());
}

TEST(PreparedFile, RefusesEveryOtherPasswordWithAnErrorThatDoesNotShowIt) {
    TempDataFile f;
    std::string oneLetterOff = f.settings().databasePassword;
    // Swaps the last character for one sure to differ: an 'a' becomes 'b', and anything else
    // becomes 'a'. The password must not be empty here, since back() needs a character.
    oneLetterOff.back() = oneLetterOff.back() == 'a' ? 'b' : 'a';
    for (const std::string& wrong :
         {oneLetterOff, std::string(""), InstallSettings::generate().databasePassword}) {
        SCOPED_TRACE("password \"" + wrong + "\"");
        Connection c;
        c.setConnectionString(Connection::connectionString(f.dataPath(), wrong));
        try {
            c.open();
            // ADD_FAILURE records the fault without returning, so the remaining passwords are
            // still tried.
            ADD_FAILURE() << "opened with a wrong password";
        } catch (const StoreError& e) {
            const std::string message = e.what();
            EXPECT_FALSE(message.empty());
            // Searching for an empty string succeeds at position 0 in any message, so this check
            // makes sense only for a non-empty password.
            if (!wrong.empty()) {
                EXPECT_EQ(message.find(wrong), std::string::npos) << message;
            }
            EXPECT_EQ(message.find(f.settings().databasePassword), std::string::npos) << message;
        }
        // A failed open must not leave the object claiming to be connected.
        EXPECT_FALSE(c.connected());
    }
}

TEST(PreparedFile, HasTheFourTablesWithTheirFields) {
    TempDataFile f;
    auto c = openPrepared(f);
    using Fields = std::vector<std::string>;
    // The names are compared as sorted lists, so column order is free, but a missing, extra or
    // renamed column fails the test. A change to the schema has to be repeated here.
    const std::vector<std::pair<std::string, Fields>> expected{
        {"用户表", {"用户", "密码"}},
        {"初始化",
         {"Left",        "Top",         "W",    "H",    "最前面", "自动换行", "Charset",
          "Color",       "Height",      "Name", "Size", "Pitch",  "fsBold",   "fsItalic",
          "fsUnderline", "fsStrikeout", "索引", "指针", "分组",   "搜索字段", "搜索内容"}},
        {"网站收藏", {"网站", "网址", "内容", "分组", "筛选"}},
        {"分组", {"fz", "分组"}},
    };
    for (const auto& [table, fields] : expected) {
        SCOPED_TRACE(table);
        Fields actual = c->columns(table);
        Fields sortedExpected = fields;
        std::sort(actual.begin(), actual.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(actual, sortedExpected);
    }
}

// Pins down the starting rows. The join matches the group number in the settings row against
// 分组.fz; a count of 1 means that the number points to exactly one existing group, while 0 would
// mean a dangling reference.
TEST(PreparedFile, HoldsTheAllGroupOneAccountOneSettingsRowAndNoSites) {
    TempDataFile f("tester");
    auto c = openPrepared(f);
    EXPECT_EQ(count(*c, "分组"), 1);
    EXPECT_EQ(c->scalar("SELECT 分组 FROM 分组").asText(), "全部");
    EXPECT_EQ(count(*c, "用户表"), 1);
    EXPECT_EQ(count(*c, "初始化"), 1);
    EXPECT_EQ(count(*c, "网站收藏"), 0);
    // The settings row starts on a group that exists: 全部.
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 初始化 JOIN 分组 ON 初始化.分组 = 分组.fz").asInt(),
              1);
}

// One account to prepare a collection with; the name labels the test case, and the other two
// fields go to TempDataFile.
struct Account {
    const char* name;
    const char* user;
    const char* password;
};

void PrintTo(const Account& c, std::ostream* os) { *os << c.name; }

class PreparedAccount : public ::testing::TestWithParam<Account> {};

// Recomputes the digest from the password, key and alphabet and compares it with the stored
// column. The non-ASCII passwords matter because the digest is taken over ANSI bytes, which differ
// from the UTF-8 bytes of the same text.
TEST_P(PreparedAccount, HoldsTheUserAndTheDigestOfThePassword) {
    const Account& a = GetParam();
    TempDataFile f(a.user, a.password);
    auto c = openPrepared(f);
    const InstallSettings& s = f.settings();
    EXPECT_EQ(c->scalar("SELECT 用户 FROM 用户表").asText(), a.user);
    const std::string digest = c->scalar("SELECT 密码 FROM 用户表").asText();
    EXPECT_EQ(digest.size(), 20u);
    // The sign-in dialog digests the typed text's ANSI bytes with the same key.
    EXPECT_EQ(digest, store::jiami(platform::ansiBytes(a.password), s.digestKey, s.digestAlphabet));
    const bool emptyPassword = std::string(a.password).empty();
    EXPECT_EQ(digest == store::jiami("", s.digestKey, s.digestAlphabet), emptyPassword);
}

INSTANTIATE_TEST_SUITE_P(Accounts, PreparedAccount,
                         ::testing::Values(Account{"NoPassword", "tester", ""},
                                           Account{"AsciiPassword", "张三", "secret"},
                                           Account{"ChinesePassword", "用户", "中文密码"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the installation settings file --------------------------------------------

#ifdef _WIN32
// On Windows the file's access list grants the current user alone and takes
// nothing over from the folder's.
TEST(SettingsFile, IsReadableByItsOwnerOnly) {
    TempDataFile f;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring path = fs::u8path(f.settingsPath()).wstring();
    // On success, acl points into the memory block that descriptor owns. It must not be freed by
    // itself and is valid only as long as the descriptor is.
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &acl, nullptr, &descriptor),
              ERROR_SUCCESS);
    // Frees the descriptor on every way out, including the early returns made by the ASSERT macros
    // and GTEST_SKIP.
    const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
    // A null list is different from an empty one: Windows grants everyone full access for null and
    // nobody any access for empty.
    ASSERT_NE(acl, nullptr) << "no access list: everyone may read the file";
    // Wine keeps an access list only where the file system holds it, and
    // otherwise reports one it makes from the file's POSIX mode.
    if (testing_support::runningUnderWine())
        GTEST_SKIP() << "Wine reports an access list of its own making";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    // The protected flag stops entries of the parent folder from being inherited. Without it,
    // later changes to the folder's rights could add readers to this file.
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the folder's rights flow into the file";
    // Has to be an ASSERT, because GetAce below reads entry 0. A count of exactly one also rules
    // out further users or groups.
    ASSERT_EQ(acl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The entry must be of the allowing kind; a deny entry would also carry a SID and could
    // otherwise pass the comparison at the end.
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // The first call has no buffer and is expected to fail; it only reports the size needed,
    // because a SID varies in length. The second call fills a buffer of that size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    // SidStart is the first part of a SID stored inline in the entry, so its address serves as the
    // SID pointer. The token's SID points into the user buffer, which therefore has to outlive
    // this comparison.
    EXPECT_TRUE(EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &allowed->SidStart))
        << "the one entry is not the current user's";
}
#else
TEST(SettingsFile, IsReadableByItsOwnerOnly) {
    TempDataFile f;
    struct stat st {};
    ASSERT_EQ(::stat(f.settingsPath().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be exactly 0600: reading and writing
    // for the owner, nothing for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

// Compares every field, so a setting that is generated but not saved, or saved under a key that
// load does not read, shows up here.
TEST(SettingsFile, ReadsBackWhatWasGenerated) {
    TempDataFile f;
    const InstallSettings& s = f.settings();
    const InstallSettings loaded = InstallSettings::load(f.settingsPath());
    EXPECT_EQ(loaded.databasePassword, s.databasePassword);
    EXPECT_EQ(loaded.digestKey, s.digestKey);
    EXPECT_EQ(loaded.digestAlphabet, s.digestAlphabet);
    EXPECT_EQ(loaded.homepage, s.homepage);
    EXPECT_EQ(loaded.email, s.email);
    EXPECT_EQ(loaded.telephone, s.telephone);
    EXPECT_EQ(loaded.databasePassword.size(), 18u);
}

// Two calls must not share a password, key or alphabet. A constant or a repeated random seed
// inside generate would make the two results equal.
TEST(SettingsFile, GeneratedSettingsDifferBetweenInstallations) {
    const InstallSettings a = InstallSettings::generate();
    const InstallSettings b = InstallSettings::generate();
    EXPECT_NE(a.databasePassword, b.databasePassword);
    EXPECT_NE(a.digestKey, b.digestKey);
    EXPECT_NE(a.digestAlphabet, b.digestAlphabet);
}

TEST(SettingsFile, AcceptsCommentsAndBlanksAroundValues) {
    TempFolder folder;
    const std::string path = folder.path() + "/hand.ini";
    const InstallSettings s = InstallSettings::generate();
    // Covers the liberties of a hand-edited file: both comment signs, blank lines, spaces around
    // the equals sign, trailing blanks before a CRLF ending, and a tab before a value. The key and
    // alphabet must come back without the blanks. Email and telephone are left out, so the load
    // must also succeed without them.
    write(path, "# written by hand\n[installation]\n\n; the password\ndatabase_password = " +
                    s.databasePassword + "  \r\ndigest_key=" + s.digestKey +
                    "\ndigest_alphabet=\t" + s.digestAlphabet + "\nhomepage=www.example.org\n");
    const InstallSettings loaded = InstallSettings::load(path);
    EXPECT_EQ(loaded.databasePassword, s.databasePassword);
    EXPECT_EQ(loaded.digestKey, s.digestKey);
    EXPECT_EQ(loaded.digestAlphabet, s.digestAlphabet);
    EXPECT_EQ(loaded.homepage, "www.example.org");
    EXPECT_EQ(loaded.email, "");
}

// One way to break a settings file, together with a word that the error must contain. The function
// is a plain pointer, so the lambdas that fill it cannot capture anything.
struct BadSettings {
    const char* name;
    // Changes a valid file's settings; nothing to change means no file at all.
    void (*spoil)(InstallSettings&);
    const char* wordInMessage;
};

void PrintTo(const BadSettings& c, std::ostream* os) { *os << c.name; }

class SettingsFileRejects : public ::testing::TestWithParam<BadSettings> {};

// Starts from valid generated settings and spoils one field, so the rejection can only come from
// that field. The message must name both the file and the faulty key, which tells the user where
// to look.
TEST_P(SettingsFileRejects, WithAMessageNamingTheFile) {
    const BadSettings& c = GetParam();
    TempFolder folder;
    const std::string path = folder.path() + "/sites.ini";
    // With no function given, nothing is written and load meets a path that does not exist.
    if (c.spoil) {
        InstallSettings s = InstallSettings::generate();
        c.spoil(s);
        write(path, settingsText(s));
    }
    try {
        InstallSettings::load(path);
        FAIL() << "accepted a bad settings file";
    } catch (const StoreError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.wordInMessage), std::string::npos) << message;
    }
}

// The cases sit next to the limits: a key one character too short or too long, one uppercase
// letter in an otherwise valid key, and an alphabet that keeps its length but repeats its first
// character. In MissingFile no key can be blamed, so the expected word is the file's own name.
INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsFileRejects,
    ::testing::Values(
        BadSettings{"MissingFile", nullptr, "sites.ini"},
        BadSettings{"EmptyDatabasePassword", [](InstallSettings& s) { s.databasePassword.clear(); },
                    "database_password"},
        BadSettings{"ShortKey", [](InstallSettings& s) { s.digestKey.pop_back(); }, "digest_key"},
        BadSettings{"LongKey", [](InstallSettings& s) { s.digestKey += 'a'; }, "digest_key"},
        BadSettings{"UppercaseKey", [](InstallSettings& s) { s.digestKey[3] = 'Q'; }, "digest_key"},
        BadSettings{"EmptyKey", [](InstallSettings& s) { s.digestKey.clear(); }, "digest_key"},
        BadSettings{"AlphabetWithARepeat",
                    [](InstallSettings& s) { s.digestAlphabet[1] = s.digestAlphabet[0]; },
                    "digest_alphabet"},
        BadSettings{"ShortAlphabet", [](InstallSettings& s) { s.digestAlphabet.pop_back(); },
                    "digest_alphabet"},
        BadSettings{"AlphabetWithAForeignCharacter",
                    [](InstallSettings& s) { s.digestAlphabet[5] = '+'; }, "digest_alphabet"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the password line is absent altogether, whereas EmptyDatabasePassword above keeps the line
// without a value. The message must name the missing key and must not call it a wrong password,
// which would send the user looking in the wrong place.
TEST(SettingsFile, WithoutTheDatabasePasswordNamesTheFileAndTheKey) {
    TempFolder folder;
    const std::string path = folder.path() + "/sites.ini";
    const InstallSettings s = InstallSettings::generate();
    write(path, "[installation]\ndigest_key=" + s.digestKey +
                    "\ndigest_alphabet=" + s.digestAlphabet + "\n");
    const std::string message = errorOf([&] { InstallSettings::load(path); });
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("database_password"), std::string::npos) << message;
    EXPECT_EQ(message.find("密码错误"), std::string::npos) << message;
}

// ---- the command-line tool ---------------------------------------------------------

// Runs the tool built beside this test program; tests skip when it was not built.
class PrepareTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tool is looked up in a bin folder beside the test program's own folder: a test in
        // build/tests looks for build/bin/sites-prepare. The lookup needs a QCoreApplication to
        // exist. Skipping in SetUp also keeps the test body from running.
        const fs::path self = fs::u8path(QCoreApplication::applicationDirPath().toStdString());
        tool_ = self.parent_path() / "bin" / "sites-prepare";
#ifdef _WIN32
        tool_ += ".exe";
#endif
        if (!fs::exists(tool_)) GTEST_SKIP() << "sites-prepare is not built at " << tool_;
    }

    // The result of one finished run. An exit code of -1 is set by run itself and means that the
    // tool did not start, crashed or ran out of time.
    struct Run {
        int exitCode;
        std::string out, err;
    };

    using Environment = std::vector<std::pair<std::string, std::string>>;

    // The arguments go to the tool as they are, with no shell between; of
    // the variables the sync reads, only those given are set.
    Run run(const std::vector<std::string>& args, const Environment& environment = {}) const {
        QStringList arguments;
        for (const auto& a : args) arguments << QString::fromStdString(a);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"SITES_DAV_USER", "SITES_DAV_PASSWORD", "SITES_SYNC_PASSWORD"})
            e.remove(QString::fromLatin1(name));
        for (const auto& [name, value] : environment)
            e.insert(QString::fromStdString(name), QString::fromStdString(value));
        QProcess tool;
        tool.setProcessEnvironment(e);
        tool.start(QString::fromStdU16String(tool_.u16string()), arguments);
        if (!tool.waitForFinished(120'000)) return {-1, "", "the tool did not finish"};
        const int code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        return {code, tool.readAllStandardOutput().toStdString(),
                tool.readAllStandardError().toStdString()};
    }

    // GoogleTest builds a new fixture for each test, so folder_ starts without a collection every
    // time.
    fs::path tool_;
    TempFolder folder_;
};

// Checks the whole path from command line to stored row, including a user name in Chinese. The
// database password must appear in neither output stream, where a terminal or log would keep it.
TEST_F(PrepareTool, PreparesACollectionThatOpensWithItsSettings) {
    const std::string base = folder_.base();
    const Run r = run({"--base", base, "--user", "王五"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const InstallSettings s = InstallSettings::load(InstallSettings::pathFor(base));
    EXPECT_EQ(r.out.find(s.databasePassword), std::string::npos);
    EXPECT_EQ(r.err.find(s.databasePassword), std::string::npos);
    Connection c;
    c.setConnectionString(Connection::connectionString(base + "dat", s.databasePassword));
    c.open();
    EXPECT_EQ(c.scalar("SELECT 用户 FROM 用户表").asText(), "王五");
    EXPECT_EQ(c.scalar("SELECT 密码 FROM 用户表").asText(),
              store::jiami("", s.digestKey, s.digestAlphabet));
}

// Without an option such as --fill or --import, --base asks for a new collection, so an existing
// one is refused. Code 1 stands for a failed operation, as opposed to 2 for wrong use.
TEST_F(PrepareTool, RefusesAnExistingCollectionWithExitCodeOne) {
    TempDataFile f;
    const auto dataBefore = contents(f.dataPath());
    const auto settingsBefore = contents(f.settingsPath());
    const Run r = run({"--base", f.basePath()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(f.dataPath()), std::string::npos) << r.err;
    EXPECT_EQ(contents(f.dataPath()), dataBefore);
    EXPECT_EQ(contents(f.settingsPath()), settingsBefore);
}

// The first run creates the collection, the second adds to it: 300 + 200 = 500 sites. Groups 1 to
// 5 already exist in the second run, so only 6 and 7 are added, which gives seven groups besides
// 全部.
TEST_F(PrepareTool, FillsANewCollectionAndAddsToAnExistingOne) {
    const std::string base = folder_.base();
    ASSERT_EQ(run({"--base", base, "--fill", "300", "--groups", "5", "--seed", "9"}).exitCode, 0);
    ASSERT_EQ(run({"--base", base, "--fill", "200", "--groups", "7"}).exitCode, 0);
    const InstallSettings s = InstallSettings::load(InstallSettings::pathFor(base));
    Connection c;
    c.setConnectionString(Connection::connectionString(base + "dat", s.databasePassword));
    c.open();
    EXPECT_EQ(count(c, "网站收藏"), 500);
    EXPECT_EQ(count(c, "分组"), 1 + 7);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 网站收藏 WHERE 分组 NOT BETWEEN 1 AND 7").asInt(), 0);
}

TEST_F(PrepareTool, ExplainsWrongUseWithExitCodeTwoAndChangesNothing) {
    const std::string base = folder_.base();
    const std::vector<std::vector<std::string>> wrongUses{
        {},
        {"--user", "x"},
        {"--base", base, "--fill", "many"},
        {"--base", base, "--fill", "-3"},
        {"--base", base, "--fill", "10", "--groups", "0"},
        {"--base", base, "--fill", "10", "--groups", "256"},
        {"--base", base, "--seed", "4"},
        {"--base", base, "--colour", "red"},
        {"--base"},
        {"--base", base, "--duplicates"},
        {"--base", base, "--import", "b.html", "--fill", "3"},
        {"--base", base, "--import", "b.html", "--user", "x"},
        {"--base", base, "--export", "b.html", "--import", "c.html"},
        {"--base", base, "--export", "b.html", "--fill", "3"},
        {"--base", base, "--export", "b.html", "--password", "x"},
        {"--base", base, "--export", ""},
        {"--base", base, "--export"},
        {"--base", base, "--sync", ""},
        {"--base", base, "--sync"},
        {"--base", base, "--sync", "place", "--fill", "3"},
        {"--base", base, "--sync", "place", "--export", "b.html"},
    };
    for (const auto& args : wrongUses) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const Run r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(base + "dat"));
    EXPECT_FALSE(fs::exists(base + "ini"));
}

TEST_F(PrepareTool, ImportsBookmarksIntoAnExistingCollection) {
    TempDataFile f;
    const std::string bookmarks = folder_.path() + "/bookmarks.html";
    // One bookmark lies inside a folder and one outside. The folder becomes the group 工具, and the
    // loose bookmark goes to the group 导入.
    write(bookmarks,
          "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
          "<DT><H3>工具</H3>\n<DL><p>\n<DT><A HREF=\"http://git/\">Git</A>\n</DL><p>\n"
          "<DT><A HREF=\"http://loose/\">Loose</A>\n</DL><p>\n");

    const Run first = run({"--base", f.basePath(), "--import", bookmarks});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("imported 2 sites"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("导入"), std::string::npos) << first.out;
    // Position 0 means that the output begins with this text. Importing the same file again adds
    // nothing, because both sites are already there.
    EXPECT_EQ(run({"--base", f.basePath(), "--import", bookmarks}).out.find("imported 0 sites"),
              0u);
    EXPECT_EQ(run({"--base", f.basePath(), "--import", bookmarks, "--duplicates"}).exitCode, 0);

    const auto c = openPrepared(f);
    // The first import adds two sites, the second none and the one with --duplicates two more, so
    // 2 + 0 + 2 = 4. The groups are reused, not created again.
    EXPECT_EQ(count(*c, "网站收藏"), 4);
    EXPECT_EQ(c->scalar("SELECT group_concat(分组, ',') FROM 分组").asText(), "全部,工具,导入");
}

// Two failures with code 1. The first has a good collection and a file that is not a bookmark
// file, and the message names that file. The second has no collection, and the message names the
// data path; an import must not create the collection on its own.
TEST_F(PrepareTool, RefusesBadBookmarksWithExitCodeOneAndChangesNothing) {
    TempDataFile f;
    const std::string notes = folder_.path() + "/notes.txt";
    write(notes, "not bookmarks");
    const auto before = contents(f.dataPath());

    const Run bad = run({"--base", f.basePath(), "--import", notes});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find(notes), std::string::npos) << bad.err;
    const Run missing = run({"--base", folder_.base(), "--import", notes});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(folder_.base() + "dat"), std::string::npos) << missing.err;
    EXPECT_EQ(contents(f.dataPath()), before);
    EXPECT_FALSE(fs::exists(folder_.base() + "dat"));
}

TEST_F(PrepareTool, ExportsAllSitesAsABookmarkFileBrowsersRead) {
    TempDataFile f;
    {
        // The inner block ends this connection before the tool opens the same file from its own
        // process.
        const auto c = openPrepared(f);
        c->execute("INSERT INTO 分组 (fz, 分组) VALUES (1, '工具')");
        // The rows cover an address without a scheme and with an ampersand, a complete address,
        // and a site whose group number 9 has no row in 分组.
        c->execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES"
            " ('Git', 'www.c.example/path?q=1&r=2', '代码', 1),"
            " ('Kernel', 'https://kernel.org/', '', 1), ('Loose', 'ftp://f.example/', '', 9),"
            " ('Empty', '', '', 1)");
    }
    const std::string html = folder_.path() + "/网站收藏.html";
    const Run r = run({"--base", f.basePath(), "--export", html});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Four rows went in: three are exported and one is counted as left out. Only 工具 counts as a
    // folder, since Loose stands outside any.
    EXPECT_EQ(r.out.find("exported 3 sites in 1 folders"), 0u) << r.out;
    EXPECT_NE(r.out.find("left out: 1"), std::string::npos) << r.out;

    // If the file is missing, the fallback text fails the next check with a readable message.
    const std::string text = contents(html).value_or("");
    EXPECT_TRUE(text.starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>")) << text;
    for (const char* part :
         {"<DT><A HREF=\"ftp://f.example/\">Loose</A>", "<DT><H3>工具</H3>",
          "<DT><A HREF=\"http://www.c.example/path?q=1&amp;r=2\">Git</A>\n        <DD>代码\n",
          "<DT><A HREF=\"https://kernel.org/\">Kernel</A>"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // Exporting from a base path without a collection must fail and must not leave a new, empty
    // data file behind.
    const Run missing = run({"--base", folder_.base(), "--export", html});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(folder_.base() + "dat"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(folder_.base() + "dat"));
}

TEST_F(PrepareTool, PrintsItsUsageOnHelp) {
    const Run r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--fill"), std::string::npos);
    EXPECT_NE(r.out.find("--import"), std::string::npos);
    EXPECT_NE(r.out.find("--export"), std::string::npos);
    EXPECT_NE(r.out.find("--sync"), std::string::npos);
}

// ---- syncing from the command line ---------------------------------------------------

namespace {

const std::string kSyncPassword = "同步 密码 7";

void addSite(const TempDataFile& f, const std::string& name, const std::string& address) {
    const auto c = openPrepared(f);
    c->execute(
        "INSERT INTO 分组 (fz, 分组) SELECT 1, '工具' WHERE NOT EXISTS "
        "(SELECT 1 FROM 分组 WHERE fz = 1)");
    c->execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES (?, ?, '', 1)",
               {store::Value(name), store::Value(address)});
}

std::string sitesOf(const TempDataFile& f) {
    return openPrepared(f)
        ->scalar(
            "SELECT coalesce(group_concat(网站, ','), '') FROM "
            "(SELECT 网站 FROM 网站收藏 ORDER BY 网站)")
        .asText();
}

// The one line the tool printed, without its line end; empty unless it printed exactly one.
std::string oneLine(const std::string& text) {
    if (text.empty() || text.back() != '\n') return {};
    std::string line = text.substr(0, text.size() - 1);
    // A Windows console's line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.find('\n') == std::string::npos ? line : std::string();
}

}  // namespace

TEST_F(PrepareTool, SyncsTwoCollectionsThroughAFolderAndPrintsOneLine) {
    TempDataFile a, b;
    addSite(a, "Git", "https://git.example/");
    addSite(b, "Kernel", "https://kernel.org/");
    const std::string place = folder_.path();
    const Environment password{{"SITES_SYNC_PASSWORD", kSyncPassword}};

    const Run first = run({"--base", a.basePath(), "--sync", place}, password);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(first.err.empty()) << first.err;
    EXPECT_EQ(oneLine(first.out).rfind("同步完成: 收到 0 处更改, 发出 ", 0), 0u) << first.out;
    EXPECT_NE(first.out.find("第一次同步"), std::string::npos) << first.out;
    const Run second = run({"--base", b.basePath(), "--sync", place}, password);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(oneLine(second.out).find("收到 "), std::string::npos) << second.out;
    ASSERT_EQ(run({"--base", a.basePath(), "--sync", place + "/."}, password).exitCode, 0);
    EXPECT_EQ(sitesOf(a), "Git,Kernel");
    EXPECT_EQ(sitesOf(b), "Git,Kernel");
    EXPECT_TRUE(fs::is_directory(fs::u8path(place) / fs::u8path("青梧网站收藏同步")));
    // Neither password nor outcome goes into a settings file the program never wrote.
    EXPECT_FALSE(fs::exists(fs::u8path(store::SyncSettings::pathFor(a.basePath()))));
}

TEST_F(PrepareTool, TakesWhatTheProgramStoredWhenTheEnvironmentSaysNothing) {
    TempDataFile a;
    addSite(a, "Git", "https://git.example/");
    const std::string settingsPath = store::SyncSettings::pathFor(a.basePath());
    store::SyncSettings stored;
    stored.place = folder_.path() + "/";
    stored.syncPassword = kSyncPassword;
    stored.atStartAndExit = true;
    stored.save(settingsPath);

    // The same place, written otherwise: the program's sync password, and
    // the outcome kept for the program to show.
    const Run r = run({"--base", a.basePath(), "--sync", folder_.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    store::SyncSettings after = store::SyncSettings::load(settingsPath);
    EXPECT_EQ(after.lastOutcome, oneLine(r.out));
    EXPECT_GT(after.lastSyncAt, 0);
    after.lastSyncAt = 0;
    after.lastOutcome.clear();
    EXPECT_EQ(after, stored);

    // A variable that is set comes first.
    const Run wrong =
        run({"--base", a.basePath(), "--sync", folder_.path()}, {{"SITES_SYNC_PASSWORD", "别的"}});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.out.empty()) << wrong.out;
    EXPECT_NE(wrong.err.find("同步密码不对"), std::string::npos) << wrong.err;
    EXPECT_EQ("sites-prepare: " + store::SyncSettings::load(settingsPath).lastOutcome,
              oneLine(wrong.err));
}

TEST_F(PrepareTool, SaysWhatKeptTheSyncFromGoingThroughWithExitCodeOne) {
    TempDataFile a;
    addSite(a, "Git", "https://git.example/");
    const auto before = contents(a.dataPath());
    struct Case {
        const char* name;
        std::string base, place;
        Environment environment;
        std::string said;
    };
    const Environment password{{"SITES_SYNC_PASSWORD", kSyncPassword}};
    const std::vector<Case> cases{
        {"a folder that is not there", a.basePath(), folder_.path() + "/U盘", password, "不存在"},
        {"no sync password", a.basePath(), folder_.path(), {}, "还没有设置同步密码"},
        {"an address of another kind", a.basePath(), "ftp://files.example/", password,
         "既不是文件夹"},
        {"no data file", folder_.base(), folder_.path(), password, "找不到数据文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run r = run({"--base", c.base, "--sync", c.place}, c.environment);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(oneLine(r.err).rfind("sites-prepare: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(fs::u8path(folder_.base() + "dat")));
    EXPECT_EQ(sitesOf(a), "Git");
    EXPECT_TRUE(before.has_value());
}

#ifndef _WIN32
TEST_F(PrepareTool, SyncsThroughAWebDavServer) {
    testing_dav::DavServer server;
    using testing_dav::DavServer;
    TempDataFile a, b;
    addSite(a, "Git", "https://git.example/");
    const std::string collection = server.collection();
    const Environment account{{"SITES_DAV_USER", DavServer::kUser},
                              {"SITES_DAV_PASSWORD", DavServer::kPassword},
                              {"SITES_SYNC_PASSWORD", kSyncPassword}};
    const Run first = run({"--base", a.basePath(), "--sync", collection}, account);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(oneLine(first.out).rfind("同步完成", 0), 0u) << first.out;

    Environment wrongPassword = account;
    wrongPassword[1].second = "not the app password";
    const Run refused = run({"--base", b.basePath(), "--sync", collection}, wrongPassword);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("HTTP 401"), std::string::npos) << refused.err;

    // The account the program stored, for this server's address only.
    store::SyncSettings stored;
    stored.place = collection.substr(0, collection.size() - 1);
    stored.davUser = DavServer::kUser;
    stored.davPassword = DavServer::kPassword;
    stored.syncPassword = kSyncPassword;
    stored.save(store::SyncSettings::pathFor(b.basePath()));
    const Run second = run({"--base", b.basePath(), "--sync", collection});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(sitesOf(b), "Git");
    // Another address on the same server gets no password it was not given for.
    const Run elsewhere = run({"--base", b.basePath(), "--sync", collection + "青梧网站收藏同步/"});
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_NE(elsewhere.err.find("HTTP 401"), std::string::npos) << elsewhere.err;
}
#endif
