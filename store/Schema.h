#pragma once

#include <string>

namespace store {

class Connection;

// Table and field names of the data file.
namespace names {
inline constexpr const char* kAccount = "用户表";
inline constexpr const char* kSettings = "初始化";
inline constexpr const char* kSites = "网站收藏";
inline constexpr const char* kGroups = "分组";

// 用户表: the one account.
inline constexpr const char* kUser = "用户";
inline constexpr const char* kPassword = "密码";

// 网站收藏: the sites.
inline constexpr const char* kSiteName = "网站";
inline constexpr const char* kAddress = "网址";
inline constexpr const char* kNotes = "内容";
inline constexpr const char* kSiteGroup = "分组";
inline constexpr const char* kMark = "筛选";

// 分组: the groups, and the name of the group that stands for all of them.
inline constexpr const char* kGroupId = "fz";
inline constexpr const char* kGroupName = "分组";
inline constexpr const char* kAllGroups = "全部";

// 链接检查: the result of the last link check of each site, made the first
// time results are kept.
namespace links {
inline constexpr const char* kTable = "链接检查";
inline constexpr const char* kSite = "网站";  // the site's rowid
inline constexpr const char* kAddress = "网址";
inline constexpr const char* kState = "结果";
inline constexpr const char* kStatus = "状态码";
inline constexpr const char* kFinalAddress = "最终网址";
inline constexpr const char* kDetail = "说明";
inline constexpr const char* kCheckedAt = "检查时间";
}  // namespace links

// 视图选项: the view's settings beyond the settings row, one row each by
// name, made the first time one is kept; the settings row keeps its fields.
namespace viewOptions {
inline constexpr const char* kTable = "视图选项";
inline constexpr const char* kName = "名称";
inline constexpr const char* kValue = "值";
// Whether a search also finds what was typed by pinyin and in either script.
inline constexpr const char* kFindAsTyped = "拼音和繁简";
}  // namespace viewOptions

// 初始化: the settings row.
namespace settings {
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kWidth = "W";
inline constexpr const char* kHeight = "H";
inline constexpr const char* kOnTop = "最前面";
inline constexpr const char* kWordWrap = "自动换行";
inline constexpr const char* kCharset = "Charset";
inline constexpr const char* kColor = "Color";
inline constexpr const char* kFontHeight = "Height";
inline constexpr const char* kFontName = "Name";
inline constexpr const char* kFontSize = "Size";
inline constexpr const char* kPitch = "Pitch";
inline constexpr const char* kBold = "fsBold";
inline constexpr const char* kItalic = "fsItalic";
inline constexpr const char* kUnderline = "fsUnderline";
inline constexpr const char* kStrikeout = "fsStrikeout";
inline constexpr const char* kSort = "索引";
inline constexpr const char* kPointer = "指针";
inline constexpr const char* kGroup = "分组";
inline constexpr const char* kSearchField = "搜索字段";
inline constexpr const char* kSearchText = "搜索内容";
}  // namespace settings
}  // namespace names

// Creates the four tables, their indexes, the 全部 group, the single account
// row and the single settings row in a new, empty data file.
void createSchema(Connection& connection, const std::string& userName,
                  const std::string& passwordDigest);

// Makes the link checks' table when the data file does not have it yet.
void createLinkChecksTable(Connection& connection);

// Makes the view options' table when the data file does not have it yet.
void createViewOptionsTable(Connection& connection);

// How many sites the data file holds.
long long siteCount(Connection& connection);

}  // namespace store
