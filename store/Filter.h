#pragma once

#include <string>
#include <vector>

#include "store/Value.h"

namespace store {

// A row filter as a value: a small tree of conditions that renders a
// canonical filter text (to compare filters) and compiles to SQL with bound
// parameters, so that no text of the user ever becomes SQL text.
class Filter {
  public:
    enum class Kind { None, Equal, NotEqual, Contains, ContainsAsTyped, IsTrue, AllOf, AnyOf };
    // How contains finds its text: as it is written (ASCII case-insensitive),
    // or also the way Chinese users type it, by pinyin and in either script
    // (see HanNeedle).
    enum class Matching { Literal, AsTyped };

    Filter() = default;
    static Filter equal(std::string field, Value value);
    static Filter notEqual(std::string field, Value value);
    // The field holds the text anywhere in it, matched literally, ASCII
    // case-insensitive; or, as typed, also by pinyin and in either script.
    static Filter contains(std::string field, std::string text,
                           Matching matching = Matching::Literal);
    static Filter isTrue(std::string field);
    static Filter allOf(std::vector<Filter> parts);
    static Filter anyOf(std::vector<Filter> parts);

    bool empty() const { return kind_ == Kind::None; }
    Kind kind() const { return kind_; }
    const std::string& field() const { return field_; }
    const Value& value() const { return value_; }
    const std::vector<Filter>& parts() const { return parts_; }

    // Whether it looks for a text in a field, literal or as typed.
    bool searchesText() const;

    // Canonical text, such as 分组='3' or 筛选=true; empty for no filter.
    std::string text() const;
    // Appends a condition to sql and its parameters to params. Field names
    // must be among columns; anything else is an error.
    void compile(const std::vector<std::string>& columns, std::string& sql,
                 std::vector<Value>& params) const;

    bool operator==(const Filter& other) const { return text() == other.text(); }

    // The LIKE pattern that finds text literally, escaped with '\'.
    static std::string likePattern(const std::string& text);
    // A column name quoted for SQL, after checking that it is one of columns.
    static std::string quotedColumn(const std::vector<std::string>& columns,
                                    const std::string& field);

  private:
    Kind kind_ = Kind::None;
    std::string field_;
    Value value_;
    std::vector<Filter> parts_;
};

}  // namespace store
