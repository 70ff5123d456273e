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
inline constexpr const char* kAllGroups = "全部";
}  // namespace names

// Creates the four tables, their indexes, the 全部 group, the single account
// row and the single settings row in a new, empty data file.
void createSchema(Connection& connection, const std::string& userName,
                  const std::string& passwordDigest);

}  // namespace store
