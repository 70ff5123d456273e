#include "store/Filter.h"

#include <algorithm>

#include "store/HanSql.h"
#include "store/SqlText.h"
#include "store/StoreError.h"

namespace store {

Filter Filter::equal(std::string field, Value value) {
    Filter f;
    f.kind_ = Kind::Equal;
    f.field_ = std::move(field);
    f.value_ = std::move(value);
    return f;
}

Filter Filter::notEqual(std::string field, Value value) {
    Filter f = equal(std::move(field), std::move(value));
    f.kind_ = Kind::NotEqual;
    return f;
}

Filter Filter::contains(std::string field, std::string text, Matching matching) {
    Filter f = equal(std::move(field), Value(std::move(text)));
    f.kind_ = matching == Matching::Literal ? Kind::Contains : Kind::ContainsAsTyped;
    return f;
}

Filter Filter::isTrue(std::string field) {
    Filter f;
    f.kind_ = Kind::IsTrue;
    f.field_ = std::move(field);
    return f;
}

Filter Filter::allOf(std::vector<Filter> parts) {
    std::erase_if(parts, [](const Filter& p) { return p.empty(); });
    if (parts.empty()) return {};
    // A lone part stands for itself, so it has the same text as the bare condition and compares
    // equal to it.
    if (parts.size() == 1) return parts.front();
    Filter f;
    f.kind_ = Kind::AllOf;
    f.parts_ = std::move(parts);
    return f;
}

Filter Filter::anyOf(std::vector<Filter> parts) {
    Filter f = allOf(std::move(parts));
    if (f.kind_ == Kind::AllOf) f.kind_ = Kind::AnyOf;
    return f;
}

bool Filter::searchesText() const {
    return kind_ == Kind::Contains || kind_ == Kind::ContainsAsTyped ||
           std::any_of(parts_.begin(), parts_.end(),
                       [](const Filter& p) { return p.searchesText(); });
}

std::string Filter::text() const {
    switch (kind_) {
        case Kind::None:
            return {};
        case Kind::Equal:
            return field_ + "=" + quoted(value_.asText(), '\'');
        case Kind::NotEqual:
            return field_ + "<>" + quoted(value_.asText(), '\'');
        case Kind::Contains:
            return field_ + " LIKE " + quoted("%" + value_.asText() + "%", '\'');
        case Kind::ContainsAsTyped:
            return field_ + " FINDS " + quoted(value_.asText(), '\'');
        case Kind::IsTrue:
            return field_ + "=true";
        case Kind::AllOf:
        case Kind::AnyOf: {
            std::string out;
            for (const Filter& p : parts_) {
                if (!out.empty()) out += kind_ == Kind::AllOf ? " AND " : " OR ";
                const bool group = p.kind_ == Kind::AllOf || p.kind_ == Kind::AnyOf;
                out += group ? "(" + p.text() + ")" : p.text();
            }
            return out;
        }
    }
    return {};
}

std::string Filter::likePattern(const std::string& text) {
    std::string out = "%";
    for (char c : text) {
        // The escape character is itself escaped, or it would change the meaning of what follows;
        // 5%_a becomes %5\%\_a%.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

std::string Filter::quotedColumn(const std::vector<std::string>& columns,
                                 const std::string& field) {
    // The name goes into the SQL text, where it cannot be bound as a value, so it must match a
    // known column exactly, case included.
    if (std::find(columns.begin(), columns.end(), field) == columns.end())
        throw StoreError("找不到字段 " + field);
    return quoteIdentifier(field);
}

void Filter::compile(const std::vector<std::string>& columns, std::string& sql,
                     std::vector<Value>& params) const {
    switch (kind_) {
        case Kind::None:
            sql += "1";
            return;
        case Kind::Equal:
            sql += quotedColumn(columns, field_) + " = ?";
            params.push_back(value_);
            return;
        case Kind::NotEqual:
            // A null field differs from every value.
            sql += "coalesce(" + quotedColumn(columns, field_) + " <> ?, 1)";
            params.push_back(value_);
            return;
        case Kind::Contains:
            sql += quotedColumn(columns, field_) + " LIKE ? ESCAPE '\\'";
            params.emplace_back(likePattern(value_.asText()));
            return;
        case Kind::ContainsAsTyped:
            sql +=
                std::string(kFindsAsTypedFunction) + "(" + quotedColumn(columns, field_) + ", ?)";
            params.push_back(value_);
            return;
        case Kind::IsTrue:
            sql += quotedColumn(columns, field_) + " = 1";
            return;
        case Kind::AllOf:
        case Kind::AnyOf: {
            sql += "(";
            bool firstPart = true;
            for (const Filter& p : parts_) {
                if (!firstPart) sql += kind_ == Kind::AllOf ? " AND " : " OR ";
                firstPart = false;
                p.compile(columns, sql, params);
            }
            sql += ")";
            return;
        }
    }
}

}  // namespace store
