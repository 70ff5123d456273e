#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sync/Record.h"

namespace sitesync {

// What one file at a place holds, before it is sealed: the states of some
// items (groups before sites) and what its writer had read at the place.
struct Batch {
    // Per computer, the number of its last file the writer had read; 0 for
    // the ids the writer's data file had before it was copied.
    std::vector<std::pair<DeviceId, std::uint64_t>> read;
    std::vector<Record> records;
    bool operator==(const Batch&) const = default;
};

std::string encodeBatch(const Batch& batch);

// A group's place in the list as its field holds it: the shortest text that
// reads back as the same number, the same on every computer.
std::string placeText(double place);
std::optional<double> placeValue(const std::string& text);
// Throws SyncError Damaged, naming the file, for contents that are not a
// batch (which the seal's authentication makes a fault of the writer).
Batch decodeBatch(const std::string& bytes, const std::string& name);

}  // namespace sitesync
