/*
 * Checks the login name and the Favorites folder against what the operating system reports.
 * Windows and the other systems each have their own pair of tests, as the folder is built
 * differently there, while the test that moves the home folder runs on both. That override
 * outlasts a single call, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/UserInfo.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

class UserInfoTest : public ::testing::Test {
  protected:
    // An empty path takes the override off. This runs even after a failed ASSERT, so later tests
    // see the real home.
    void TearDown() override { platform::setHomeFolderForTests({}); }
};

#ifdef _WIN32
TEST_F(UserInfoTest, UserNameIsTheLoginName) {
    wchar_t name[257];
    // The call takes the size in characters, not bytes.
    DWORD size = sizeof name / sizeof name[0];
    ASSERT_TRUE(GetUserNameW(name, &size));
    EXPECT_EQ(platform::userName(), QString::fromWCharArray(name));
}

// The system drive's root, "Documents and Settings", the user's name and
// "Favorites", whether or not the folder is there.
TEST_F(UserInfoTest, FavoritesIsBuiltFromTheSystemDriveAndTheUserName) {
    wchar_t system[MAX_PATH + 1];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH + 1), 3u);
    // Keeps the drive letter and colon: "C:\Windows\system32" gives "C:".
    const QString drive = QString::fromWCharArray(system, 2);
    EXPECT_EQ(platform::favoritesFolder(), drive + QStringLiteral("/Documents and Settings/") +
                                               platform::userName() +
                                               QStringLiteral("/Favorites/"));
}
#else
TEST_F(UserInfoTest, UserNameIsTheLoginName) {
    // Looks up the effective user, which can differ from the real one.
    const passwd* entry = getpwuid(geteuid());
    if (!entry) GTEST_SKIP() << "the user id has no entry in the password database";
    EXPECT_EQ(platform::userName(), QString::fromLocal8Bit(entry->pw_name));
}

TEST_F(UserInfoTest, FavoritesIsAFolderInTheHomeWithTrailingSlash) {
    if (platform::userName().isEmpty()) GTEST_SKIP() << "no user name on this system";
    EXPECT_EQ(platform::favoritesFolder(), QDir::homePath() + QStringLiteral("/Favorites/"));
}
#endif

TEST_F(UserInfoTest, TestsCanPutTheHomeElsewhere) {
    if (platform::userName().isEmpty()) GTEST_SKIP() << "no user name on this system";
    const QString own = platform::favoritesFolder();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // With or without its own trailing slash, the given folder must lead to the same path, with no
    // doubled slash.
    for (const QString& given : {home.path(), home.path() + u'/'}) {
        platform::setHomeFolderForTests(given);
        EXPECT_EQ(platform::favoritesFolder(), home.path() + QStringLiteral("/Favorites/"));
    }
    platform::setHomeFolderForTests({});
    EXPECT_EQ(platform::favoritesFolder(), own);
}

}  // namespace
