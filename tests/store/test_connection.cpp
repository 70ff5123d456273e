/*
 * Exercises a connection to an encrypted data file: building and parsing its connection string,
 * opening and creating, passing the open file on, and grouping writes in transactions and
 * savepoints. Tests that need a file make a fresh TempDataFile, and openError turns a failed open
 * into text that can be searched. The handover tests check that the giver ends up closed while the
 * file itself stays open for its new holder. The guards tested last undo their work at the end of
 * their scope unless commit or release was called first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "store/Connection.h"
#include "store/Savepoint.h"
#include "store/StoreError.h"
#include "store/Transaction.h"
#include "tests/support/TempDataFile.h"

using store::Connection;
using store::StoreError;
using store::Value;

namespace {

// Returns the text of a failed open, or an empty string when the open succeeds, so a search for
// the expected text also fails on an unexpected success.
std::string openError(const std::string& connectionString) {
    Connection c;
    c.setConnectionString(connectionString);
    try {
        c.open();
    } catch (const StoreError& e) {
        return e.what();
    }
    return {};
}

// Opens c on the data file of f.
void openOn(Connection& c, const TempDataFile& f) {
    c.setConnectionString(f.connectionString());
    c.open();
}

}  // namespace

TEST(ConnectionString, BuildsTheProviderTemplateAndReadsItsKeysBack) {
    const std::string s = Connection::connectionString("/tmp/a b/sites.dat", "abcdefghijklmnopqr");
    EXPECT_EQ(s,
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/tmp/a b/sites.dat;Persist Security "
              "Info=False;Jet OLEDB:Database Password=abcdefghijklmnopqr");
    EXPECT_EQ(Connection::connectionValue(s, "Data Source"), "/tmp/a b/sites.dat");
    // The key is asked for in lower case but was written in mixed case, so the lookup has to
    // ignore case.
    EXPECT_EQ(Connection::connectionValue(s, "jet oledb:database password"), "abcdefghijklmnopqr");
    // An absent key yields an empty string rather than an error.
    EXPECT_EQ(Connection::connectionValue(s, "Missing"), "");
}

TEST(ConnectionString, QuotesAPathThatHoldsASemicolon) {
    // Left unquoted, the semicolon would end the value at "/tmp/x", and the double quote inside
    // the path must survive the quoting as well. Reading back both keys shows that neither runs
    // into the other.
    const std::string s = Connection::connectionString("/tmp/x;y\"z/sites.dat", "pw");
    EXPECT_EQ(Connection::connectionValue(s, "Data Source"), "/tmp/x;y\"z/sites.dat");
    EXPECT_EQ(Connection::connectionValue(s, "Jet OLEDB:Database Password"), "pw");
}

TEST(ConnectionOpen, OpensAPreparedFileWithItsPassword) {
    TempDataFile f;
    Connection c;
    openOn(c, f);
    EXPECT_TRUE(c.connected());
    // A count of 1 shows that the prepared contents were decrypted, not merely that a file was
    // opened.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 分组").asInt(), 1);
    c.close();
    EXPECT_FALSE(c.connected());
}

TEST(ConnectionTakeOver, TakesOverTheFileAWorkerOpened) {
    TempDataFile f;
    Connection opened;
    // The join comes before the handover, so the worker is done with the connection by the time
    // this thread touches it.
    std::thread([&opened, &f] { openOn(opened, f); }).join();

    Connection c;
    c.takeOver(opened);

    EXPECT_FALSE(opened.connected());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.currentConnectionString(), f.connectionString());
    EXPECT_EQ(c.path(), f.dataPath());
    c.execute("INSERT INTO 分组 (fz) VALUES ('taken over')");
    // Read straight after the insert and on the same connection, because SQLite keeps this value
    // per connection and a later insert would replace it.
    const std::int64_t rowid = c.scalar("SELECT last_insert_rowid()").asInt();
    std::set<std::int64_t> seen;
    // The callback has to report the row updated below, which shows that change notices work on
    // the connection that took the file over.
    const int watch =
        c.watchRows("分组", {"fz"}, [&seen](std::int64_t changed) { seen.insert(changed); });
    c.execute("UPDATE 分组 SET fz = 'changed' WHERE fz = 'taken over'");
    c.unwatchRows(watch);
    EXPECT_EQ(seen, std::set<std::int64_t>{rowid});
    // Reopening without setting the connection string again shows that the string came along with
    // the file, and that the update was stored.
    c.close();
    c.open();
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 分组 WHERE fz = 'changed'").asInt(), 1);
}

TEST(ConnectionRelease, ClosesTheTablesAndHandsTheFileToWhoeverClosesIt) {
    TempDataFile f;
    Connection c;
    openOn(c, f);
    bool tableClosed = false;
    c.addCloseListener([&tableClosed] { tableClosed = true; });
    // Only the last connection to the file may leave the write-ahead log.
    const auto aloneWithTheFile = [&f] {
        Connection other;
        openOn(other, f);
        try {
            return other.scalar("PRAGMA journal_mode = DELETE").asText() == "delete";
        } catch (const StoreError&) {
            return false;
        }
    };

    Connection::Handle file = c.release();

    EXPECT_TRUE(tableClosed);
    EXPECT_FALSE(c.connected());
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(aloneWithTheFile()) << "the handle keeps the file open";
    // The file closes when the handle is reset, here on another thread than the one that opened
    // it.
    std::thread([&file] { file.reset(); }).join();
    EXPECT_TRUE(aloneWithTheFile());
    // A connection that was never opened has no file to give, so the handle is null.
    EXPECT_EQ(Connection().release(), nullptr);
}

TEST(ConnectionTakeOver, RefusesAnOpenTakerAndAClosedOrBusyGiver) {
    TempDataFile f;
    // Each obstacle is cleared before the next one is set up, so each throw has a single cause.
    // The giver still being connected at the end shows that a refusal leaves its file alone.
    Connection taker, giver;
    EXPECT_THROW(taker.takeOver(giver), StoreError) << "a closed giver";
    openOn(giver, f);
    const int watch = giver.watchRows("分组", {"fz"}, [](std::int64_t) {});
    EXPECT_THROW(taker.takeOver(giver), StoreError) << "a giver watching rows";
    giver.unwatchRows(watch);
    giver.setProgress([] { return true; });
    EXPECT_THROW(taker.takeOver(giver), StoreError) << "a giver asking progress";
    // An empty function takes the progress callback away again.
    giver.setProgress({});
    const int listener = giver.addCloseListener([] {});
    EXPECT_THROW(taker.takeOver(giver), StoreError) << "a giver serving a table";
    giver.removeCloseListener(listener);
    openOn(taker, f);
    EXPECT_THROW(taker.takeOver(giver), StoreError) << "an open taker";
    EXPECT_TRUE(giver.connected());
}

TEST(ConnectionOpen, BadInputGivesAClearErrorThatNeverShowsThePassword) {
    TempDataFile f;
    const std::string wrong = "zzzzzzzzzzzzzzzzzz";
    const std::string notADatabase = f.folder() + "/text.dat";
    std::ofstream(notADatabase) << "this is not a database file, just some text\n";

    struct Case {
        const char* what;
        std::string connectionString;
        std::string expected;
    };
    const Case cases[] = {
        {"missing file", Connection::connectionString(f.folder() + "/none.dat", wrong),
         "找不到数据文件"},
        {"wrong password", Connection::connectionString(f.dataPath(), wrong), "密码错误"},
        {"no password on an encrypted file", Connection::connectionString(f.dataPath(), ""),
         "密码错误"},
        {"not a database", Connection::connectionString(notADatabase, wrong), "不是数据文件"},
    };
    for (const Case& c : cases) {
        const std::string message = openError(c.connectionString);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        // Neither the password tried nor the file's real one may appear. An open that succeeded
        // would give an empty message and pass these two checks, but it fails the one above.
        EXPECT_EQ(message.find(wrong), std::string::npos) << c.what;
        EXPECT_EQ(message.find(f.settings().databasePassword), std::string::npos) << c.what;
    }
}

TEST(ConnectionOpen, TheFileIsEncrypted) {
    TempDataFile f;
    std::ifstream in(f.dataPath(), std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), 16);
    // An unencrypted SQLite file starts with these 16 bytes, the last of which is a NUL. The
    // explicit length keeps that NUL in the string, where a plain literal would stop at 15.
    EXPECT_NE(head, std::string("SQLite format 3\0", 16));
}

TEST(ConnectionCreate, RefusesAnExistingFile) {
    TempDataFile f;
    const auto size = std::filesystem::file_size(f.dataPath());
    Connection c;
    c.setConnectionString(f.connectionString());
    EXPECT_THROW(c.create(), StoreError);
    // An unchanged size shows that the refused create did not truncate the file on its way to the
    // error.
    EXPECT_EQ(std::filesystem::file_size(f.dataPath()), size);
}

TEST(Transaction, RollsBackUnlessCommitted) {
    TempDataFile f;
    Connection c;
    openOn(c, f);
    {
        store::Transaction t(c);
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (5, 'x')");
    }
    // The guard went out of scope without a commit, so the count is still the one prepared group.
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 分组").asInt(), 1);
    {
        store::Transaction t(c);
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (5, 'x')");
        t.commit();
    }
    EXPECT_EQ(c.scalar("SELECT count(*) FROM 分组").asInt(), 2);
}

// A piece of work that must be undone on its own can run inside a larger one.
TEST(Savepoint, UndoesItsOwnChangesOrKeepsThemForTheTransaction) {
    TempDataFile f;
    Connection c;
    openOn(c, f);
    const auto groups = [&] {
        // The subquery sorts the ids before they are joined, so the result can be compared as
        // plain text.
        return c.scalar("SELECT group_concat(fz) FROM (SELECT fz FROM 分组 ORDER BY fz)").asText();
    };
    const std::string before = groups();
    const auto add = [&](int id) {
        c.execute("INSERT INTO 分组 (fz, 分组) VALUES (?, 'g')", {Value(id)});
    };
    {
        store::Transaction outer(c);
        add(10);
        {
            // Its rollback takes 12 along with 11, although the savepoint around 12 was released:
            // a release hands changes to the enclosing savepoint and does not make them final.
            store::Savepoint undone(c);
            add(11);
            {
                store::Savepoint kept(c);
                add(12);
                kept.release();
            }
        }
        {
            store::Savepoint kept(c);
            add(13);
            kept.release();
        }
        // The transaction goes on after the savepoint rolled back: it commits,
        // and the next savepoint is undone alone.
        add(15);
        {
            store::Savepoint undone(c);
            add(16);
        }
        outer.commit();
    }
    // 11, 12 and 16 went with the savepoints that were not released; the rest was committed by the
    // outer transaction.
    EXPECT_EQ(groups(), before + ",10,13,15");
    {
        // The reverse case: the savepoint is released but the transaction is not committed, so 14
        // is lost too.
        store::Transaction outer(c);
        {
            store::Savepoint kept(c);
            add(14);
            kept.release();
        }
    }
    EXPECT_EQ(groups(), before + ",10,13,15");
    EXPECT_FALSE(c.inTransaction());
}

// A transaction in a transaction would not have the locks it asks for, and a
// savepoint outside one would be a transaction its release commits; both are
// refused, and whatever was open goes on unharmed.
TEST(Transaction, NotBegunInsideAnotherOneNorASavepointOutsideOne) {
    using Behavior = store::Transaction::Behavior;
    TempDataFile f;
    Connection c;
    openOn(c, f);
    for (const Behavior behavior : {Behavior::Deferred, Behavior::Immediate, Behavior::Exclusive}) {
        SCOPED_TRACE(static_cast<int>(behavior));
        // Counted anew in each round, since a round commits two rows: the count goes from 1 to 3,
        // then to 5, then to 7.
        const long long before = c.scalar("SELECT count(*) FROM 分组").asInt();
        {
            store::Transaction outer(c, behavior);
            c.execute("INSERT INTO 分组 (fz, 分组) VALUES (20, 'g')");
            // The refused guard must not roll back a transaction it did not begin. Rows 20 and 21
            // both being there after the outer commit shows that it did not.
            EXPECT_THROW(store::Transaction(c, behavior), StoreError);
            {
                store::Savepoint inner(c);
                EXPECT_THROW(store::Transaction(c, behavior), StoreError);
                c.execute("INSERT INTO 分组 (fz, 分组) VALUES (21, 'g')");
                inner.release();
            }
            outer.commit();
        }
        EXPECT_EQ(c.scalar("SELECT count(*) FROM 分组").asInt(), before + 2);
        EXPECT_FALSE(c.inTransaction());
        {
            // Begun by a statement rather than a guard, it is a transaction all the same.
            c.execute("BEGIN");
            EXPECT_THROW(store::Transaction(c, behavior), StoreError);
            c.execute("ROLLBACK");
        }
    }
    // The braces matter: as a statement, store::Savepoint(c) in parentheses would declare a new
    // variable c instead of using the connection. The two-argument Transaction above cannot be
    // read that way.
    EXPECT_THROW(store::Savepoint{c}, StoreError);
    EXPECT_FALSE(c.inTransaction());
}
