#include "store/Schema.h"

#include "store/Connection.h"
#include "store/SqlText.h"
#include "store/Transaction.h"

namespace store {

void createSchema(Connection& c, const std::string& userName, const std::string& passwordDigest) {
    Transaction t(c);
    c.execute("CREATE TABLE 用户表 (用户 TEXT, 密码 TEXT)");
    c.execute(
        "CREATE TABLE 初始化 (Left INTEGER, Top INTEGER, W INTEGER, H INTEGER,"
        " 最前面 INTEGER, 自动换行 INTEGER, Charset INTEGER, Color INTEGER, Height INTEGER,"
        " Name TEXT, Size INTEGER, Pitch TEXT, fsBold TEXT, fsItalic TEXT, fsUnderline TEXT,"
        " fsStrikeout TEXT, 索引 TEXT, 指针 INTEGER, 分组 INTEGER, 搜索字段 TEXT, 搜索内容 TEXT)");
    // A new site is named "网站" until the user names it.
    c.execute(
        "CREATE TABLE 网站收藏 (网站 TEXT DEFAULT '网站', 网址 TEXT, 内容 TEXT, 分组 INTEGER,"
        " 筛选 INTEGER DEFAULT 0)");
    // Groups are listed in stored row order; fz is deliberately not unique,
    // since reordering exchanges the contents of two rows in two commits.
    c.execute("CREATE TABLE 分组 (fz INTEGER, 分组 TEXT)");
    // The sorted views of one group and of all groups are read from these indexes.
    c.execute("CREATE INDEX 网站收藏_网站 ON 网站收藏 (网站 COLLATE NOCASE)");
    c.execute("CREATE INDEX 网站收藏_分组 ON 网站收藏 (分组, 网站 COLLATE NOCASE)");
    c.execute("CREATE INDEX 网站收藏_筛选 ON 网站收藏 (筛选) WHERE 筛选 = 1");

    c.execute("INSERT INTO 分组 (fz, 分组) VALUES (0, ?)", {Value(names::kAllGroups)});
    c.execute("INSERT INTO 用户表 (用户, 密码) VALUES (?, ?)",
              {Value(userName), Value(passwordDigest)});
    c.execute(
        "INSERT INTO 初始化 (Left, Top, W, H, 最前面, 自动换行, Charset, Color, Height, Name, Size,"
        " Pitch, fsBold, fsItalic, fsUnderline, fsStrikeout, 索引, 指针, 分组, 搜索字段, 搜索内容)"
        " VALUES (213, 195, 878, 612, 0, 1, 134, 0, -15, '宋体', 11, 'fpDefault', '', '', '', '',"
        " '网站 ASC', 0, 0, '网站', '')");
    t.commit();
}

long long siteCount(Connection& connection) {
    return connection.scalar("SELECT count(*) FROM " + quoteIdentifier(names::kSites)).asInt();
}

}  // namespace store
