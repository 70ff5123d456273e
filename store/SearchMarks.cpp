#include "store/SearchMarks.h"

#include "store/Filter.h"
#include "store/Query.h"

namespace store {

void markMatches(Query& query, const Value& group, const std::string& text) {
    query.execute("UPDATE 网站收藏 SET 筛选 = 0 WHERE 筛选 = 1");
    const Value pattern(Filter::likePattern(text));
    query.execute(
        "UPDATE 网站收藏 SET 筛选 = 1 WHERE 分组 = ? AND (网站 LIKE ? ESCAPE '\\'"
        " OR 网址 LIKE ? ESCAPE '\\' OR 内容 LIKE ? ESCAPE '\\')",
        {group, pattern, pattern, pattern});
}

}  // namespace store
