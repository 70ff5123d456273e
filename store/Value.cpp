/*
 * Converts a value to the type the caller asks for; asReal and asBool hand what they don't settle
 * themselves to asInt, whose parsing rules therefore apply to them too.
 */
#include "store/Value.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "store/Trim.h"

namespace store {

std::string Value::asText() const {
    if (isNull()) return {};
    if (isInteger()) return std::to_string(std::get<long long>(v_));
    if (isReal()) {
        std::ostringstream os;
        os << std::get<double>(v_);
        return os.str();
    }
    return std::get<std::string>(v_);
}

long long Value::asInt() const {
    if (isNull()) return 0;
    if (isInteger()) return std::get<long long>(v_);
    // Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
    if (isReal()) return static_cast<long long>(std::llround(std::get<double>(v_)));
    const std::string t = trimmed(std::get<std::string>(v_), " \t\r\n");
    if (t == "true" || t == "True" || t == "TRUE") return 1;
    long long out = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole trimmed text must be one integer in range: " 42 " gives 42, while "42a", empty
    // text and an overflowing number give 0.
    if (ec != std::errc() || p != t.data() + t.size()) return 0;
    return out;
}

double Value::asReal() const {
    if (isReal()) return std::get<double>(v_);
    return static_cast<double>(asInt());
}

bool Value::asBool() const {
    if (isText()) {
        const std::string t = trimmed(std::get<std::string>(v_), " \t\r\n");
        if (t == "true" || t == "True" || t == "TRUE") return true;
    }
    return asInt() != 0;
}

}  // namespace store
