#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "health/Duplicates.h"
#include "tests/health/HealthTesting.h"

namespace {

std::vector<std::string> namesOf(const std::vector<health::ListedSite>& sites) {
    std::vector<std::string> names;
    for (const auto& s : sites) names.push_back(s.name);
    return names;
}

class DuplicatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c.addGroup(1, "新闻");
        c.addGroup(2, "工具");
        sina = c.addSite("新浪", "www.sina.com", "新闻网站\r\n第二行", 1);
        c.addSite("百度", "baidu.com", "", 2);
        sina2 = c.addSite("新浪首页", "https://SINA.com/", "", 2);
        c.addSite("无地址", "", "", 1);
        c.addSite("也无地址", "  ", "", 2);
        c.addSite("淘宝", "taobao.com/a", "", 1);
        sina3 = c.addSite("新浪三", "http://sina.com:80#top", "", 7);
        c.addSite("淘宝 b", "taobao.com/b", "", 1);
    }

    Collection c;
    long long sina = 0, sina2 = 0, sina3 = 0;
};

// One set across groups, in stored order, with group names and the first
// line of the notes; sites without an address and different paths are in none.
TEST_F(DuplicatesTest, FindsSetsAcrossGroups) {
    const auto sets = health::findDuplicates(c.connection);
    ASSERT_EQ(sets.size(), 1u);
    const auto& set = sets[0];
    EXPECT_EQ(namesOf(set), (std::vector<std::string>{"新浪", "新浪首页", "新浪三"}));
    EXPECT_EQ(set[0].rowid, sina);
    EXPECT_EQ(set[0].groupName, "新闻");
    EXPECT_EQ(set[0].notesLine, "新闻网站");
    EXPECT_EQ(set[0].address, "www.sina.com");
    EXPECT_EQ(set[1].groupName, "工具");
    // Group 7 has no row: the site still counts, without a group name.
    EXPECT_EQ(set[2].group, 7);
    EXPECT_EQ(set[2].groupName, "");
}

TEST_F(DuplicatesTest, FindsTheOthersWithAnAddress) {
    EXPECT_EQ(namesOf(health::sitesWithAddress(c.connection, "http://www.sina.com/", sina)),
              (std::vector<std::string>{"新浪首页", "新浪三"}));
    EXPECT_TRUE(health::sitesWithAddress(c.connection, "taobao.com/c", 0).empty());
    EXPECT_TRUE(health::sitesWithAddress(c.connection, "", 0).empty());
}

TEST_F(DuplicatesTest, DeletesAndMovesTheChosenSites) {
    EXPECT_EQ(health::moveSites(c.connection, {sina2, sina3}, 1), 2);
    EXPECT_EQ(c.count("SELECT count(*) FROM 网站收藏 WHERE 分组 = 1 AND 网站 LIKE '新浪%'"), 3);
    // A site deleted meanwhile is left out of the count.
    EXPECT_EQ(health::deleteSites(c.connection, {sina2, sina3, 9999}), 2);
    EXPECT_TRUE(health::findDuplicates(c.connection).empty());
    EXPECT_EQ(c.count("SELECT count(*) FROM 网站收藏"), 6);
}

}  // namespace
