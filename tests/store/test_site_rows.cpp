#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "store/Connection.h"
#include "store/SiteChanges.h"
#include "store/SiteRows.h"
#include "store/Value.h"
#include "tests/support/TempDataFile.h"

using store::Value;

namespace {

class SiteRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        c.setConnectionString(f.connectionString());
        c.open();
    }
    // Adds a site with null fields where nothing is given; returns its rowid.
    long long add(const Value& address, const Value& notes, const Value& group) {
        c.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('站', ?, ?, ?)",
                  {address, notes, group});
        return c.scalar("SELECT last_insert_rowid()").asInt();
    }
    std::string notesOf(long long rowid) {
        return c
            .scalar("SELECT coalesce(内容, '<null>') FROM 网站收藏 WHERE rowid = ?", {Value(rowid)})
            .asText();
    }

    TempDataFile f;
    store::Connection c;
};

// A field left out of the read is an error of the caller, not an empty text.
TEST_F(SiteRowsTest, RefusesFieldsItDidNotRead) {
    const long long rowid = add(Value("a.com"), Value("x"), Value(0));
    store::SiteRows row = store::SiteRows::byRowid(c, {.address = true});
    row.restart(rowid);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.rowid(), rowid);
    EXPECT_EQ(row.address(), "a.com");
    EXPECT_THROW(row.name(), std::logic_error);
    EXPECT_THROW(row.notes(), std::logic_error);
    EXPECT_THROW(row.group(), std::logic_error);
}

// Group 0 is a group; a null group is none.
TEST_F(SiteRowsTest, TellsGroupZeroFromNoGroup) {
    const long long inZero = add(Value("a.com"), Value("x"), Value(0));
    const long long inNone = add(Value("b.com"), Value("y"), Value());
    store::SiteRows rows = store::SiteRows::all(c, {.group = true});
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.rowid(), inZero);
    EXPECT_EQ(rows.group(), std::optional<long long>(0));
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.rowid(), inNone);
    EXPECT_EQ(rows.group(), std::nullopt);
    EXPECT_FALSE(rows.step());
}

struct ReplaceCase {
    const char* name;
    Value storedNotes;  // the notes as the site holds them when replaced
    bool deleted;       // the site is gone by then
    bool replaced;
};

class ReplaceSiteText : public SiteRowsTest, public ::testing::WithParamInterface<ReplaceCase> {};

// The site's texts as read, a null read as empty, are what must still be
// there for the replacement to happen.
TEST_P(ReplaceSiteText, ReplacesOnlyTheTextsAsRead) {
    const ReplaceCase& p = GetParam();
    const long long rowid = add(Value("a.com"), p.storedNotes, Value(1));
    if (p.deleted) c.execute("DELETE FROM 网站收藏 WHERE rowid = ?", {Value(rowid)});
    const store::SiteText asRead{"站", "a.com", ""};
    const store::SiteText theirs{"新站", "b.com", "新"};
    EXPECT_EQ(store::replaceSiteText(c, rowid, asRead, theirs), p.replaced);
    if (!p.deleted) {
        EXPECT_EQ(notesOf(rowid), p.replaced ? "新" : p.storedNotes.asText());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceSiteText,
                         ::testing::Values(ReplaceCase{"NullNotes", Value(), false, true},
                                           ReplaceCase{"EmptyNotes", Value(""), false, true},
                                           ReplaceCase{"ChangedNotes", Value("改过"), false, false},
                                           ReplaceCase{"Deleted", Value(""), true, false}),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
