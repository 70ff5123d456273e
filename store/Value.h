#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace store {

// A field value as the windows read and write it: null, integer, real or text.
class Value {
  public:
    Value() = default;
    Value(long long v) : v_(v) {}
    Value(int v) : v_(static_cast<long long>(v)) {}
    Value(long v) : v_(static_cast<long long>(v)) {}
    Value(bool v) : v_(static_cast<long long>(v ? 1 : 0)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInteger() const { return std::holds_alternative<long long>(v_); }
    bool isReal() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<std::string>(v_); }

    // Null reads as empty text, 0 and false.
    std::string asText() const;
    long long asInt() const;
    bool asBool() const;
    double asReal() const;

    bool operator==(const Value& other) const = default;

    const std::variant<std::monostate, long long, double, std::string>& raw() const { return v_; }

  private:
    std::variant<std::monostate, long long, double, std::string> v_;
};

}  // namespace store
