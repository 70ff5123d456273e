#include "sync/PlaceFiles.h"

#include <cstdio>

namespace sitesync {

namespace {

constexpr std::size_t kDeviceDigits = 32;
constexpr std::size_t kSequenceDigits = 8;
constexpr const char* kExtension = ".qws";
constexpr const char* kFull = ".full";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string placeFileName(const std::string& device, std::uint64_t sequence, bool full) {
    char number[24];
    std::snprintf(number, sizeof number, "%08llu", static_cast<unsigned long long>(sequence));
    return device + "-" + number + (full ? kFull : "") + kExtension;
}

std::optional<PlaceFileName> parsePlaceFileName(const std::string& name) {
    const std::string extension = kExtension;
    if (name.size() < kDeviceDigits + 1 + kSequenceDigits + extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return std::nullopt;
    PlaceFileName out;
    for (std::size_t i = 0; i < kDeviceDigits; ++i)
        if (!isHex(name[i])) return std::nullopt;
    out.device = name.substr(0, kDeviceDigits);
    std::size_t at = kDeviceDigits;
    if (name[at++] != '-') return std::nullopt;
    std::size_t digits = 0;
    while (at < name.size() && isDigit(name[at]) && digits < 19) {
        out.sequence = out.sequence * 10 + static_cast<std::uint64_t>(name[at] - '0');
        ++at;
        ++digits;
    }
    if (digits < kSequenceDigits) return std::nullopt;
    std::string rest = name.substr(at, name.size() - extension.size() - at);
    const std::string full = kFull;
    if (rest.compare(0, full.size(), full) == 0) {
        out.full = true;
        rest.erase(0, full.size());
    }
    out.copy = !rest.empty();
    return out;
}

}  // namespace sitesync
