#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/Connection.h"
#include "store/ViewOptions.h"
#include "tests/support/TempDataFile.h"

using store::Value;

TEST(ViewOptions, KeptByNameBesideTheSettingsRowWhichStaysAsItWas) {
    TempDataFile f;
    store::Connection c;
    c.setConnectionString(f.connectionString());
    c.open();
    const std::vector<std::string> settingsRow = c.columns("初始化");
    const long long settingsRows = c.scalar("SELECT count(*) FROM 初始化").asInt();

    EXPECT_EQ(store::readViewOption(c, "拼音和繁简"), std::nullopt) << "before the table is made";
    store::saveViewOption(c, "拼音和繁简", Value(true));
    store::saveViewOption(c, "other", Value("text"));
    EXPECT_EQ(store::readViewOption(c, "拼音和繁简").value().asInt(), 1);
    store::saveViewOption(c, "拼音和繁简", Value(false));
    EXPECT_EQ(store::readViewOption(c, "拼音和繁简").value().asInt(), 0);
    EXPECT_EQ(store::readViewOption(c, "other").value().asText(), "text");
    EXPECT_EQ(store::readViewOption(c, "none"), std::nullopt);

    // Read back from the file by another connection.
    store::Connection other;
    other.setConnectionString(f.connectionString());
    other.open();
    EXPECT_EQ(store::readViewOption(other, "拼音和繁简").value().asInt(), 0);
    EXPECT_EQ(other.columns("初始化"), settingsRow);
    EXPECT_EQ(other.scalar("SELECT count(*) FROM 初始化").asInt(), settingsRows);
}
