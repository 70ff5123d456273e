#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sitesync {

// The names of the sync's files at a place. Each computer writes only files
// named after itself, numbered: "<computer>-<number>.qws" with what it
// changed since its previous file, "<computer>-<number>.full.qws" with all
// it knew; the key file "sync.key" holds what the key is derived with.
// Sync tools that meet two versions of one name keep both, the second under
// a name of their own making with the extension kept ("….sync-conflict-
// 20270103-101010-ABCDEFG.qws", "… (张三's conflicted copy 2027-01-03).qws",
// "… (conflicted copy 2027-01-03 101010).qws", "…-DESKTOP-PC.qws"); such a
// copy is read like any other file of its computer.
inline constexpr const char* kKeyFileName = "sync.key";

struct PlaceFileName {
    std::string device;  // 32 hexadecimal digits
    std::uint64_t sequence = 0;
    bool full = false;
    // A copy a sync tool made: the name carries more than the sync wrote.
    bool copy = false;
};

std::string placeFileName(const std::string& device, std::uint64_t sequence, bool full);
// Nothing for names that are not the sync's files (the key file among them).
std::optional<PlaceFileName> parsePlaceFileName(const std::string& name);

}  // namespace sitesync
