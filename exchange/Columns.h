#pragma once

#include <string>

#include "store/Schema.h"

// The fields of the data file that imports and exports read and write; the
// table names come from store::names.
namespace exchange::columns {

inline constexpr const char* kSiteName = "网站";
inline constexpr const char* kSiteAddress = "网址";
inline constexpr const char* kSiteNotes = "内容";
inline constexpr const char* kSiteGroup = "分组";
inline constexpr const char* kSiteMark = "筛选";
inline constexpr const char* kGroupId = "fz";
inline constexpr const char* kGroupName = "分组";

inline std::string sites() { return store::names::kSites; }
inline std::string groups() { return store::names::kGroups; }

}  // namespace exchange::columns
