#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/UserInfo.h"

namespace {

class UserInfoTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::setHomeFolderForTests({}); }
};

TEST_F(UserInfoTest, UserNameIsTheLoginName) {
    const passwd* entry = getpwuid(geteuid());
    if (!entry) GTEST_SKIP() << "the user id has no entry in the password database";
    EXPECT_EQ(platform::userName(), QString::fromLocal8Bit(entry->pw_name));
}

TEST_F(UserInfoTest, FavoritesIsAFolderInTheHomeWithTrailingSlash) {
    if (platform::userName().isEmpty()) GTEST_SKIP() << "no user name on this system";
    EXPECT_EQ(platform::favoritesFolder(), QDir::homePath() + QStringLiteral("/Favorites/"));
}

TEST_F(UserInfoTest, TestsCanPutTheHomeElsewhere) {
    if (platform::userName().isEmpty()) GTEST_SKIP() << "no user name on this system";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const QString& given : {home.path(), home.path() + u'/'}) {
        platform::setHomeFolderForTests(given);
        EXPECT_EQ(platform::favoritesFolder(), home.path() + QStringLiteral("/Favorites/"));
    }
    platform::setHomeFolderForTests({});
    EXPECT_EQ(platform::favoritesFolder(), QDir::homePath() + QStringLiteral("/Favorites/"));
}

}  // namespace
