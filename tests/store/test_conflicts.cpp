/*
 * Checks what happens when two connections to one data file change the same site through their own
 * tables. The fixture opens both tables on the same row, so a write through one leaves the other
 * with an outdated copy. With checked fields set, post and remove raise a conflict when the stored
 * row differs in those fields, and typed text stays in the table until cancel. The last test sets
 * no checked fields, and there the later commit replaces the earlier one.
 */
#include <gtest/gtest.h>

#include <string>

#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDataFile.h"

using store::ConflictError;
using store::TableState;
using store::Value;

namespace {

// Two copies of the program on one data file: each its own connection and
// sites table, both showing the one site "a".
class TwoCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        for (store::Connection* c : {&c1, &c2}) {
            c->setConnectionString(f.connectionString());
            c->open();
        }
        // The row is stored before either table opens, so both tables read it and start with the
        // same copy.
        c1.execute("INSERT INTO 网站收藏 (网站, 网址, 内容, 分组) VALUES ('a', 'a.com', 'x', 1)");
        for (store::Table* t : {&t1, &t2}) {
            t->setCheckedFields({"网站", "网址", "内容", "分组"}, "网站");
            t->open();
        }
    }
    void editNotes(store::Table& t, const std::string& notes) {
        t.edit();
        t.setField("内容", Value(notes));
    }
    std::string storedNotes() { return c1.scalar("SELECT 内容 FROM 网站收藏").asText(); }
    long long storedCount() { return c1.scalar("SELECT count(*) FROM 网站收藏").asInt(); }

    TempDataFile f;
    store::Connection c1, c2;
    store::Table t1{c1, "ADOTable_sites", "网站收藏"};
    store::Table t2{c2, "ADOTable_sites", "网站收藏"};
};

TEST_F(TwoCopies, TheLaterCommitDoesNotOverwriteAndKeepsWhatWasTyped) {
    editNotes(t1, "from the first");
    t1.post();
    editNotes(t2, "from the second");

    const std::string message = errorOf([&] { t2.post(); });
    EXPECT_NE(message.find("另一个窗口已经修改了这个网站"), std::string::npos) << message;
    // Posting again fails the same way: a refused commit does not count as having seen the stored
    // version.
    EXPECT_THROW(t2.post(), ConflictError);
    EXPECT_EQ(storedNotes(), "from the first");
    EXPECT_EQ(t2.state(), TableState::Edit);
    EXPECT_TRUE(t2.conflicted());
    EXPECT_EQ(t2.text("内容"), "from the second");

    // A move does not commit it unseen either.
    EXPECT_THROW(t2.next(), ConflictError);
    EXPECT_EQ(storedNotes(), "from the first");

    // cancel drops the typed text and shows the stored row, so the next edit starts from current
    // values and its post goes through.
    t2.cancel();
    EXPECT_EQ(t2.state(), TableState::Browse);
    EXPECT_FALSE(t2.conflicted());
    EXPECT_EQ(t2.text("内容"), "from the first");
    editNotes(t2, "now on top of it");
    t2.post();
    EXPECT_EQ(storedNotes(), "now on top of it");
}

TEST_F(TwoCopies, ACommitToASiteDeletedElsewhereDoesNotBringItBack) {
    t1.remove();
    editNotes(t2, "typed");
    const std::string message = errorOf([&] { t2.post(); });
    EXPECT_NE(message.find("另一个窗口已经删除了这个网站"), std::string::npos) << message;
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(t2.text("内容"), "typed");
    t2.cancel();
    // The row is gone from the file, so cancel has nothing to show again and the view goes from
    // one row to none.
    EXPECT_EQ(t2.recordCount(), 0);
}

TEST_F(TwoCopies, DeletingASiteChangedElsewhereKeepsItAndShowsTheStoredVersion) {
    editNotes(t1, "changed");
    t1.post();
    // The refused remove also brings the row up to date, which is why the notes read "changed"
    // below without a refresh.
    const std::string message = errorOf([&] { t2.remove(); });
    EXPECT_NE(message.find("没有删除"), std::string::npos) << message;
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(t2.text("内容"), "changed");
    t2.remove();  // seen now, so it goes
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(TwoCopies, DeletingASiteDeletedElsewhereDropsItFromView) {
    t1.remove();
    const std::string message = errorOf([&] { t2.remove(); });
    EXPECT_NE(message.find("另一个窗口已经删除了这个网站"), std::string::npos) << message;
    EXPECT_EQ(t2.recordCount(), 0);
}

TEST_F(TwoCopies, FieldsThatAreNotCheckedDoNotStandInTheWay) {
    // 筛选 is not in the list given to setCheckedFields, so an outdated copy of it is no conflict.
    c1.execute("UPDATE 网站收藏 SET 筛选 = 1");
    editNotes(t2, "typed");
    t2.post();
    EXPECT_EQ(storedNotes(), "typed");
}

TEST(OneCopy, WithoutCheckedFieldsTheLastCommitWins) {
    TempDataFile f;
    store::Connection c1, c2;
    for (store::Connection* c : {&c1, &c2}) {
        c->setConnectionString(f.connectionString());
        c->open();
    }
    store::Table a{c1, "ADOTable_chshh", "初始化"}, b{c2, "ADOTable_chshh", "初始化"};
    a.open();
    b.open();
    a.edit();
    a.setField("指针", Value(5));
    a.post();
    b.edit();
    // b was opened before a stored 5, so its copy is outdated here, yet its 7 is what ends up in
    // the file.
    b.setField("指针", Value(7));
    b.post();
    EXPECT_EQ(c1.scalar("SELECT 指针 FROM 初始化").asInt(), 7);
}

}  // namespace
