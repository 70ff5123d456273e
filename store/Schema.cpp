#include "store/Schema.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "store/Connection.h"
#include "store/History.h"
#include "store/SqlText.h"
#include "store/Transaction.h"
#include "store/Value.h"

namespace store {

namespace {

// A column of a table as created: its name, its type and, where it has one,
// the SQL of its default value.
struct Column {
    const char* name;
    const char* type;
    const char* defaultValue = nullptr;
};

void createTable(Connection& c, const char* table, std::initializer_list<Column> columns,
                 bool onlyIfMissing = false) {
    std::string sql = std::string(onlyIfMissing ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ") +
                      quoteIdentifier(table) + " (";
    const char* separator = "";
    for (const Column& column : columns) {
        sql += separator + quoteIdentifier(column.name) + " " + column.type;
        if (column.defaultValue) sql += std::string(" DEFAULT ") + column.defaultValue;
        separator = ", ";
    }
    c.execute(sql + ")");
}

// Inserts one row of these values into these fields.
void insertRow(Connection& c, const char* table,
               std::initializer_list<std::pair<const char*, Value>> fields) {
    std::string names, marks;
    std::vector<Value> values;
    for (const auto& [name, value] : fields) {
        names += (names.empty() ? "" : ", ") + quoteIdentifier(name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(value);
    }
    c.execute("INSERT INTO " + quoteIdentifier(table) + " (" + names + ") VALUES (" + marks + ")",
              values);
}

}  // namespace

void createSchema(Connection& c, const std::string& userName, const std::string& passwordDigest) {
    namespace s = names::settings;
    Transaction t(c);
    createTable(c, names::kAccount, {{names::kUser, "TEXT"}, {names::kPassword, "TEXT"}});
    createTable(c, names::kSettings,
                {{s::kLeft, "INTEGER"},    {s::kTop, "INTEGER"},      {s::kWidth, "INTEGER"},
                 {s::kHeight, "INTEGER"},  {s::kOnTop, "INTEGER"},    {s::kWordWrap, "INTEGER"},
                 {s::kCharset, "INTEGER"}, {s::kColor, "INTEGER"},    {s::kFontHeight, "INTEGER"},
                 {s::kFontName, "TEXT"},   {s::kFontSize, "INTEGER"}, {s::kPitch, "TEXT"},
                 {s::kBold, "TEXT"},       {s::kItalic, "TEXT"},      {s::kUnderline, "TEXT"},
                 {s::kStrikeout, "TEXT"},  {s::kSort, "TEXT"},        {s::kPointer, "INTEGER"},
                 {s::kGroup, "INTEGER"},   {s::kSearchField, "TEXT"}, {s::kSearchText, "TEXT"}});
    // A new site is named "网站" until the user names it.
    createTable(c, names::kSites,
                {{names::kSiteName, "TEXT", "'网站'"},
                 {names::kAddress, "TEXT"},
                 {names::kNotes, "TEXT"},
                 {names::kSiteGroup, "INTEGER"},
                 {names::kMark, "INTEGER", "0"}});
    // Groups are listed in stored row order; fz is deliberately not unique,
    // since reordering exchanges the contents of two rows in two commits.
    createTable(c, names::kGroups, {{names::kGroupId, "INTEGER"}, {names::kGroupName, "TEXT"}});
    // The sorted views of one group and of all groups are read from these indexes.
    const std::string sites = quoteIdentifier(names::kSites);
    const std::string siteName = quoteIdentifier(names::kSiteName) + " COLLATE NOCASE";
    const std::string mark = quoteIdentifier(names::kMark);
    const std::string index = std::string(names::kSites) + "_";
    c.execute("CREATE INDEX " + quoteIdentifier(index + names::kSiteName) + " ON " + sites + " (" +
              siteName + ")");
    c.execute("CREATE INDEX " + quoteIdentifier(index + names::kSiteGroup) + " ON " + sites + " (" +
              quoteIdentifier(names::kSiteGroup) + ", " + siteName + ")");
    c.execute("CREATE INDEX " + quoteIdentifier(index + names::kMark) + " ON " + sites + " (" +
              mark + ") WHERE " + mark + " = 1");

    insertRow(c, names::kGroups,
              {{names::kGroupId, Value(0)}, {names::kGroupName, Value(names::kAllGroups)}});
    insertRow(c, names::kAccount,
              {{names::kUser, Value(userName)}, {names::kPassword, Value(passwordDigest)}});
    insertRow(c, names::kSettings, {{s::kLeft, Value(213)},        {s::kTop, Value(195)},
                                    {s::kWidth, Value(878)},       {s::kHeight, Value(612)},
                                    {s::kOnTop, Value(0)},         {s::kWordWrap, Value(1)},
                                    {s::kCharset, Value(134)},     {s::kColor, Value(0)},
                                    {s::kFontHeight, Value(-15)},  {s::kFontName, Value("宋体")},
                                    {s::kFontSize, Value(11)},     {s::kPitch, Value("fpDefault")},
                                    {s::kBold, Value("")},         {s::kItalic, Value("")},
                                    {s::kUnderline, Value("")},    {s::kStrikeout, Value("")},
                                    {s::kSort, Value("网站 ASC")}, {s::kPointer, Value(0)},
                                    {s::kGroup, Value(0)},         {s::kSearchField, Value("网站")},
                                    {s::kSearchText, Value("")}});
    t.commit();
    history::prepare(c, history::fingerprintOf(c.path()));
}

void createLinkChecksTable(Connection& connection) {
    namespace links = names::links;
    // The site's rowid is the table's own rowid: one row per site. Made the
    // first time results are kept; a table already there stays as it is.
    createTable(connection, links::kTable,
                {{links::kSite, "INTEGER PRIMARY KEY"},
                 {links::kAddress, "TEXT"},
                 {links::kState, "INTEGER"},
                 {links::kStatus, "INTEGER"},
                 {links::kFinalAddress, "TEXT"},
                 {links::kDetail, "TEXT"},
                 {links::kCheckedAt, "TEXT"}},
                true);
}

void createViewOptionsTable(Connection& connection) {
    namespace options = names::viewOptions;
    createTable(connection, options::kTable,
                {{options::kName, "TEXT PRIMARY KEY"}, {options::kValue, ""}}, true);
}

long long siteCount(Connection& connection) {
    return connection.scalar("SELECT count(*) FROM " + quoteIdentifier(names::kSites)).asInt();
}

}  // namespace store
