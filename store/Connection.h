#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/Value.h"

struct sqlite3;

namespace store {

// The one connection to the data file. It is opened from a connection string
// in the provider's form; only the keys "Data Source" and
// "Jet OLEDB:Database Password" are read from it.
class PrivateCopy;

class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The template the program formats with the data file path, followed by the password.
    static std::string connectionString(const std::string& path, const std::string& password);

    void setConnectionString(std::string text);
    const std::string& currentConnectionString() const { return connectionString_; }
    // Opens the existing data file named by the connection string. The error
    // says what kept it from opening: a missing file, a file that is not a
    // data file under this password, a file another program holds, a file or
    // folder that cannot be read or written.
    void open();
    // Creates a new, empty data file (refusing an existing one) and opens it.
    void create();
    // Opens the existing data file for reading only, with a small page cache:
    // a second connection that reads the file on a thread of its own while
    // the first one goes on serving the windows. It is used by one thread at
    // a time; the engine does not lock it on every call.
    void openForReading();
    // Opens another copy of a data file, one that this program does not
    // keep, for reading only, writing nothing beside it: no log, no index
    // of the log, no journal, so that a copy in a sync folder or on a
    // read-only medium stays byte for byte and entry for entry as it was.
    // A copy whose write-ahead log still holds changes is read from a
    // private copy of both (store::PrivateCopy), so that those changes count.
    void openOtherCopy();
    // Takes over the file that opened has open, on whichever thread it was
    // opened, together with its connection string; opened is closed after.
    // The opening derives the key from the password, which takes a while:
    // a worker opens, the window's thread takes over. This connection must
    // be closed, and opened must watch no rows, ask no progress and serve
    // no table.
    void takeOver(Connection& opened);
    // What opens the data file of this connection again on another thread,
    // as a value to hand to it: a connection serves one thread at a time, so
    // a worker opens one of its own. Taken on the thread that uses this one.
    struct Alike {
        std::string connectionString;
    };
    Alike alike() const { return {connectionString_}; }
    enum class Use { Writing, Reading };
    // Opens the data file another connection had open, with the same
    // connection string: for Writing as open() does, for Reading as
    // openForReading() does.
    void openAlike(const Alike& other, Use use);
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    // An open file, closed when the handle goes.
    using Handle = std::unique_ptr<sqlite3, Closer>;

    // Closes every table opened on this connection, then the file.
    void close() noexcept;
    // Closes every table opened on this connection and hands the file over
    // instead of closing it: the closing frees and wipes the page cache and
    // copies the write-ahead log into the file, which takes a while with a
    // large cache, so that whoever holds the handle may close it on a thread
    // of its own. Nothing may use the handle but its closing.
    Handle release() noexcept;
    bool connected() const { return db_ != nullptr; }

    const std::string& path() const { return path_; }

    // Runs one statement with bound parameters; returns the number of rows changed.
    int execute(const std::string& sql, const std::vector<Value>& params = {});
    // Runs a query whose first column of its first row is returned (null when no row).
    Value scalar(const std::string& sql, const std::vector<Value>& params = {});
    // Column names of a table, in their stored order; empty when the table does not exist.
    std::vector<std::string> columns(const std::string& table);

    // While set on an open connection, goOn is asked every few thousand
    // steps of the engine; when it answers false, the statement running
    // stops with an error of code SQLITE_INTERRUPT. An empty one clears it.
    // goOn runs on the thread running the statement.
    void setProgress(std::function<bool()> goOn);

    // Whether a transaction is open on the connection.
    bool inTransaction() const;

    // Where the file's contents stand: the rows changed through this
    // connection, and a number that moves whenever another connection
    // commits. The same values taken at two moments mean that no row
    // changed in between, whichever code or connection wrote.
    struct Changes {
        std::int64_t own = 0;
        std::int64_t others = 0;
        bool operator==(const Changes&) const = default;
    };
    Changes changes();

    // Has changed(rowid) called for every row of the table that a statement
    // on this connection inserts or deletes, or whose given columns or rowid
    // it changes, whichever code runs the statement. It runs inside the
    // statement and must not use the connection. Nothing is stored in the
    // file; the watch ends with unwatchRows or when the connection closes.
    int watchRows(const std::string& table, const std::vector<std::string>& columns,
                  std::function<void(std::int64_t rowid)> changed);
    void unwatchRows(int id) noexcept;

    // Tables register here so that a disconnect closes them.
    int addCloseListener(std::function<void()> listener);
    void removeCloseListener(int id) noexcept;

    // Parses "key=value;..." as the provider does (values may be double-quoted).
    static std::string connectionValue(const std::string& connectionString, const std::string& key);

  private:
    friend class Statement;
    sqlite3* handle() const;

    enum class Mode { Existing, New, Reading, OtherCopy };
    void openFile(Mode mode);
    void openOtherFile();
    // Opens the engine on a file name or URI and proves the key.
    void openEngine(const std::string& name, int flags, Mode mode);
    void keyAndCheck(Mode mode);

    Handle db_;
    // The private copy an other copy is read from, while it is open.
    std::unique_ptr<PrivateCopy> privateCopy_;
    std::string connectionString_;
    std::string path_;
    std::vector<std::pair<int, std::function<void()>>> closeListeners_;
    std::function<bool()> goOn_;
    int nextListener_ = 1;
    std::map<int, std::function<void(std::int64_t)>> watches_;
    int nextWatch_ = 1;
};

}  // namespace store
