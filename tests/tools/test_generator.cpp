/*
 * Checks that the site generator gives repeatable, well-formed sites in the expected mix, and that
 * fillSites writes those sites into a data file. The generator tests draw a few thousand sites
 * through generate() and measure counts, sizes and encoding against wide bounds rather than exact
 * values. The fillSites tests each prepare a data file of their own, fill it through an open
 * connection and read the tables back with SQL. generate() links the two halves: with the same
 * seed and group count it supplies the rows that a filled table must hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/Statement.h"
#include "tests/support/TempDataFile.h"
#include "tools/SiteGenerator.h"

using tools::GeneratedSite;
using tools::SiteGenerator;

namespace {

// Starts a new generator on each call, so equal arguments replay the sequence from its first site
// and nothing carries over between tests.
std::vector<GeneratedSite> generate(std::uint64_t seed, int groups, int n) {
    SiteGenerator g(seed, groups);
    std::vector<GeneratedSite> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.push_back(g.next());
    return out;
}

bool sameSite(const GeneratedSite& a, const GeneratedSite& b) {
    return a.name == b.name && a.address == b.address && a.notes == b.notes && a.group == b.group;
}

// Strict UTF-8: no stray continuation bytes, no cut characters, no overlong forms.
bool validUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        // The smallest code point that needs this many bytes; a smaller decoded value means an
        // overlong form.
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read: a lead byte E4 at the end of the text
        // has n = 2, so i + n lies past the last byte and the character counts as cut.
        if (i + n >= s.size()) return false;
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes.
        unsigned code = c & (0x3F >> n);
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is refused here.
        if (code < min) return false;
        i += n + 1;
    }
    return true;
}

bool hasNonAscii(const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The file's folder goes away with f, so f must outlive the connection; the tests declare f first,
// which closes the connection before the folder is removed.
std::unique_ptr<store::Connection> openPrepared(const TempDataFile& f) {
    auto c = std::make_unique<store::Connection>();
    c->setConnectionString(f.connectionString());
    c->open();
    return c;
}

}  // namespace

// ---- the generator ----------------------------------------------------------------

TEST(SiteGenerator, GivesTheSameSitesForTheSameSeed) {
    const auto a = generate(42, 20, 2000);
    const auto b = generate(42, 20, 2000);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(sameSite(a[i], b[i])) << "site " << i;
}

TEST(SiteGenerator, GivesOtherSitesForAnotherSeed) {
    const auto a = generate(1, 20, 200);
    const auto b = generate(2, 20, 200);
    int same = 0;
    // A match adds 1, so a single site equal at the same position in both runs fails the test.
    for (size_t i = 0; i < a.size(); ++i) same += sameSite(a[i], b[i]);
    EXPECT_EQ(same, 0);
}

TEST(SiteGenerator, RefusesZeroGroups) { EXPECT_THROW(SiteGenerator(1, 0), std::invalid_argument); }

class GeneratorGroups : public ::testing::TestWithParam<int> {};

TEST_P(GeneratorGroups, FilesEverySiteInOneOfTheGroupsAndUsesThemAll) {
    const int groups = GetParam();
    std::set<int> used;
    // Spread evenly, 5000 sites give about 19 to each of 255 groups, enough to expect every group
    // to be used.
    for (const auto& s : generate(7, groups, 5000)) {
        ASSERT_GE(s.group, 1);
        ASSERT_LE(s.group, groups);
        used.insert(s.group);
    }
    EXPECT_EQ(static_cast<int>(used.size()), groups);
}

INSTANTIATE_TEST_SUITE_P(Counts, GeneratorGroups, ::testing::Values(1, 2, 20, 255),
                         [](const auto& info) { return "Groups" + std::to_string(info.param); });

TEST(SiteGenerator, MixesChineseAndEnglishNamesAndKindsOfAddress) {
    int chineseNames = 0, asciiNames = 0, http = 0, ftp = 0, bare = 0;
    std::set<std::string> names;
    for (const auto& s : generate(3, 20, 5000)) {
        SCOPED_TRACE(s.name + " | " + s.address);
        ASSERT_FALSE(s.name.empty());
        ASSERT_TRUE(validUtf8(s.name));
        ASSERT_TRUE(validUtf8(s.notes));
        ASSERT_FALSE(s.address.empty());
        ASSERT_EQ(s.address.find_first_of(" \t\r\n"), std::string::npos);
        ASSERT_FALSE(hasNonAscii(s.address));
        (hasNonAscii(s.name) ? chineseNames : asciiNames)++;
        names.insert(s.name);
        if (s.address.rfind("http://", 0) == 0 || s.address.rfind("https://", 0) == 0)
            ++http;
        else if (s.address.rfind("ftp://", 0) == 0)
            ++ftp;
        else if (s.address.find("://") == std::string::npos)
            ++bare;
    }
    EXPECT_GT(chineseNames, 2500);
    EXPECT_GT(asciiNames, 250);
    EXPECT_GT(names.size(), 2500u);
    EXPECT_GT(http, 500);
    EXPECT_GT(ftp, 50);
    EXPECT_GT(bare, 500);
    // An address with some other scheme before "://" is counted in none of the three, so the sum
    // would fall short of 5000.
    EXPECT_EQ(http + ftp + bare, 5000);
}

TEST(SiteGenerator, NotesHaveAMedianNear300BytesAndOneInAHundredIsLarge) {
    constexpr size_t kLargeMin = 10 * 1024, kLargeMax = 50 * 1024;
    std::vector<size_t> sizes;
    for (const auto& s : generate(11, 20, 5000)) sizes.push_back(s.notes.size());
    std::sort(sizes.begin(), sizes.end());
    // Sorting comes first: the median is read by position, and back() and front() below stand for
    // the largest and smallest notes.
    const size_t median = sizes[sizes.size() / 2];
    EXPECT_GE(median, 250u);
    EXPECT_LE(median, 350u);
    const auto large =
        std::count_if(sizes.begin(), sizes.end(), [](size_t n) { return n >= kLargeMin; });
    EXPECT_GE(large, 25);  // 0.5 %
    EXPECT_LE(large, 90);  // 1.8 %
    EXPECT_LE(sizes.back(), kLargeMax);
    // Between the ordinary notes and the large ones there is a gap.
    const auto middling = std::count_if(sizes.begin(), sizes.end(),
                                        [](size_t n) { return n > 4096 && n < kLargeMin; });
    EXPECT_EQ(middling, 0);
    EXPECT_GT(sizes.front(), 0u);
}

// ---- filling a data file --------------------------------------------------------------

TEST(FillSites, AddsTheGroupsAndTheGeneratorsSitesInOrder) {
    TempDataFile f;
    auto c = openPrepared(f);
    tools::fillSites(*c, 500, 7, 5);

    // The seven new groups and the one a prepared file already has, 全部, which must still be there
    // once.
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 分组").asInt(), 8);
    for (int g = 1; g <= 7; ++g)
        EXPECT_EQ(c->scalar("SELECT 分组 FROM 分组 WHERE fz = ?", {g}).asText(),
                  "分组" + std::to_string(g));
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 分组 WHERE 分组 = '全部'").asInt(), 1);

    // The same seed, groups and count as in the fillSites call above, which takes them in the
    // order count, groups, seed.
    const auto expected = generate(5, 7, 500);
    store::Statement st(*c,
                        "SELECT 网站, 网址, 内容, 分组, 筛选 FROM 网站收藏 ORDER BY rowid");
    size_t i = 0;
    while (st.step()) {
        // Stops before reading past the expected sites if the table holds too many rows; the count
        // after the loop catches too few.
        ASSERT_LT(i, expected.size());
        SCOPED_TRACE("site " + std::to_string(i));
        EXPECT_EQ(st.column(0).asText(), expected[i].name);
        EXPECT_EQ(st.column(1).asText(), expected[i].address);
        EXPECT_EQ(st.column(2).asText(), expected[i].notes);
        EXPECT_EQ(st.column(3).asInt(), expected[i].group);
        EXPECT_FALSE(st.column(4).asBool());
        ++i;
    }
    EXPECT_EQ(i, expected.size());
}

TEST(FillSites, LeavesGroupIdsThatAreAlreadyThereAlone) {
    TempDataFile f;
    auto c = openPrepared(f);
    c->execute("INSERT INTO 分组 (fz, 分组) VALUES (3, '我的分组')");
    tools::fillSites(*c, 100, 5, 1);
    tools::fillSites(*c, 50, 6, 2);

    // Id 3 is taken beforehand, so the first fill needs only 1, 2, 4 and 5 and the second only 6;
    // with 全部 that makes seven rows, all with different ids.
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 分组").asInt(), 1 + 6);
    EXPECT_EQ(c->scalar("SELECT count(DISTINCT fz) FROM 分组").asInt(), 1 + 6);
    EXPECT_EQ(c->scalar("SELECT 分组 FROM 分组 WHERE fz = 3").asText(), "我的分组");
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 网站收藏").asInt(), 150);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 网站收藏 WHERE 分组 NOT BETWEEN 1 AND 6").asInt(), 0);
}

TEST(FillSites, RefusesBadCountsAndAddsNothing) {
    TempDataFile f;
    auto c = openPrepared(f);
    // Group counts on both sides of 1 to 255, and a negative number of sites; zero sites is
    // allowed, as the last test shows.
    for (const auto& [sites, groups] :
         std::vector<std::pair<int, int>>{{10, 0}, {10, 256}, {-1, 5}}) {
        SCOPED_TRACE(std::to_string(sites) + " sites in " + std::to_string(groups) + " groups");
        EXPECT_THROW(tools::fillSites(*c, sites, groups, 1), std::invalid_argument);
    }
    // Only the row of the prepared file is left, so a refused call must not leave groups behind
    // either.
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 分组").asInt(), 1);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 网站收藏").asInt(), 0);
}

TEST(FillSites, ZeroSitesStillAddsTheGroups) {
    TempDataFile f;
    auto c = openPrepared(f);
    tools::fillSites(*c, 0, 4, 1);
    // Four new groups beside 全部: the groups are added even when no site refers to them.
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 分组").asInt(), 5);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM 网站收藏").asInt(), 0);
}
