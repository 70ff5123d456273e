#pragma once

#include <string>

#include "store/Connection.h"
#include "tests/support/TempDataFile.h"

// A prepared data file with a connection open on it, filled by the test.
class Collection {
  public:
    Collection() {
        connection.setConnectionString(file.connectionString());
        connection.open();
    }

    void addGroup(long long id, const std::string& name) {
        connection.execute("INSERT INTO 分组 (fz, 分组) VALUES (?, ?)",
                           {store::Value(id), store::Value(name)});
    }
    long long addSite(const std::string& name, const std::string& address, const std::string& notes,
                      long long group) {
        connection.execute(
            "INSERT INTO 网站收藏 (网站, 网址, 内容, 分组, 筛选) VALUES (?, ?, ?, ?, 0)",
            {store::Value(name), store::Value(address), store::Value(notes), store::Value(group)});
        return connection.scalar("SELECT last_insert_rowid()").asInt();
    }
    long long count(const std::string& sql) { return connection.scalar(sql).asInt(); }

    TempDataFile file;
    store::Connection connection;
};
