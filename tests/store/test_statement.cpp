#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "tests/support/TempDataFile.h"

using store::Statement;
using store::StoreError;
using store::Value;

namespace {

// Text bound without a copy must outlive the statement's step: a temporary
// string is refused where it is written, a named one is taken.
template <typename Text>
concept BindsTextByIndex = requires(Statement& s, Text&& text) {
    s.bindText(1, std::forward<Text>(text));
};
template <typename Text>
concept BindsTextByName = requires(Statement& s, Text&& text) {
    s.bindText(":name", std::forward<Text>(text));
};
static_assert(!BindsTextByIndex<std::string> && !BindsTextByName<std::string>);
static_assert(BindsTextByIndex<std::string&> && BindsTextByName<std::string&>);
static_assert(BindsTextByIndex<const std::string&> && BindsTextByName<const std::string&>);
static_assert(BindsTextByIndex<std::string_view> && BindsTextByName<std::string_view>);

class StatementTest : public ::testing::Test {
  protected:
    StatementTest() {
        c.setConnectionString(f.connectionString());
        c.open();
    }

    TempDataFile f;
    store::Connection c;
};

}  // namespace

TEST_F(StatementTest, ReadingAColumnTheResultLacksThrows) {
    Statement s(c, "SELECT 1, 'a'");
    ASSERT_TRUE(s.step());
    using Reader = std::function<void(const Statement&, int)>;
    const std::pair<const char*, Reader> readers[] = {
        {"column", [](const Statement& s, int i) { s.column(i); }},
        {"columnInt", [](const Statement& s, int i) { s.columnInt(i); }},
        {"isNull", [](const Statement& s, int i) { s.isNull(i); }},
        {"isText", [](const Statement& s, int i) { s.isText(i); }},
        {"text", [](const Statement& s, int i) { s.text(i); }},
    };
    for (const auto& [readerName, read] : readers) {
        SCOPED_TRACE(readerName);
        for (const int index : {0, 1}) EXPECT_NO_THROW(read(s, index)) << index;
        for (const int index : {-1, 2, 1000}) {
            try {
                read(s, index);
                ADD_FAILURE() << "read column " << index;
            } catch (const StoreError& e) {
                EXPECT_EQ(e.code(), SQLITE_RANGE) << index;
            }
        }
    }
    // A statement that gives no result has no column to read.
    Statement update(c, "UPDATE 分组 SET fz = fz WHERE 0");
    EXPECT_FALSE(update.step());
    EXPECT_THROW(update.column(0), StoreError);
}
