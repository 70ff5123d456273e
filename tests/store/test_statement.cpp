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

using namespace std::string_literals;
using namespace std::string_view_literals;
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

TEST_F(StatementTest, BindsByNameWithEachPrefixTheEngineKnows) {
    for (const std::string prefix : {":", "@", "$"}) {
        SCOPED_TRACE(prefix);
        const std::string name = prefix + "v";
        // The same name twice in a statement is one parameter.
        Statement s(c, "SELECT " + name + ", " + name + " || 'x', " + prefix + "w");
        s.bind(name, Value(7));
        const std::string text = "文本";
        s.bindText(prefix + "w", text);
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnInt(0), 7);
        EXPECT_EQ(s.text(1), "7x");
        EXPECT_EQ(s.text(2), text);
        s.reset();
        // A name is given as the statement spells it, prefix and all.
        EXPECT_THROW(s.bind("v", Value(1)), StoreError);
        EXPECT_THROW(s.bindText("w", "x"sv), StoreError);
        EXPECT_THROW(s.bind(name + "x", Value(1)), StoreError);
    }
}

// Every byte of the text reaches the engine, as UTF-8 text: a NUL inside it
// does not end it, and a character outside ASCII counts as one.
TEST_F(StatementTest, BoundTextKeepsEveryByte) {
    struct Case {
        std::string text;
        long long characters;  // as the engine counts them, up to a NUL
    };
    const Case cases[] = {
        {"", 0},         {"plain", 5},     {"a\0b"s, 1},   {"\0"s, 0},
        {"网站收藏", 4}, {"é😀\0尾部"s, 2}, {"tail\0"s, 4},
    };
    using Binder = std::function<void(Statement&, const std::string&)>;
    const std::pair<const char*, Binder> binders[] = {
        {"bindText by index", [](Statement& s, const std::string& t) { s.bindText(1, t); }},
        {"bindText by name", [](Statement& s, const std::string& t) { s.bindText(":t", t); }},
        {"bind by index", [](Statement& s, const std::string& t) { s.bind(1, Value(t)); }},
        {"bind by name", [](Statement& s, const std::string& t) { s.bind(":t", Value(t)); }},
    };
    for (const auto& [binderName, bindWith] : binders) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(binderName) + ": " + k.text);
            Statement s(c, "SELECT :t, typeof(:t), length(CAST(:t AS BLOB)), length(:t)");
            bindWith(s, k.text);
            ASSERT_TRUE(s.step());
            EXPECT_EQ(s.text(0), k.text);
            EXPECT_EQ(s.column(0).asText(), k.text);
            EXPECT_EQ(s.text(1), "text");
            EXPECT_EQ(s.columnInt(2), static_cast<long long>(k.text.size()));
            EXPECT_EQ(s.columnInt(3), k.characters);
        }
    }
}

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
