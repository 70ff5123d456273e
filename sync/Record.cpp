#include "sync/Record.h"

#include <algorithm>
#include <stdexcept>

namespace sitesync {

bool later(const Dot& a, const Dot& b) {
    if (a.counter != b.counter) return a.counter > b.counter;
    return a.device > b.device;
}

VersionVector::VersionVector(std::initializer_list<Dot> dots) {
    for (const Dot& d : dots) add(d);
}

void VersionVector::add(const Dot& dot) {
    const auto at = std::lower_bound(
        entries_.begin(), entries_.end(), dot.device,
        [](const std::pair<DeviceId, std::int64_t>& e, const DeviceId& d) { return e.first < d; });
    if (at != entries_.end() && at->first == dot.device)
        at->second = std::max(at->second, dot.counter);
    else
        entries_.insert(at, {dot.device, dot.counter});
}

void VersionVector::join(const VersionVector& other) {
    for (const auto& [device, counter] : other.entries_) add({device, counter});
}

std::int64_t VersionVector::counterOf(const DeviceId& device) const {
    const auto at = std::lower_bound(
        entries_.begin(), entries_.end(), device,
        [](const std::pair<DeviceId, std::int64_t>& e, const DeviceId& d) { return e.first < d; });
    return at != entries_.end() && at->first == device ? at->second : 0;
}

bool VersionVector::knows(const Dot& dot) const { return counterOf(dot.device) >= dot.counter; }

bool VersionVector::knowsAll(const VersionVector& other) const {
    return std::all_of(other.entries_.begin(), other.entries_.end(),
                       [this](const auto& e) { return counterOf(e.first) >= e.second; });
}

std::int64_t VersionVector::top() const {
    std::int64_t top = 0;
    for (const auto& e : entries_) top = std::max(top, e.second);
    return top;
}

std::size_t fieldCount(Kind kind) {
    return kind == Kind::Site ? std::size_t{kSiteFieldCount} : std::size_t{kGroupFieldCount};
}

bool Record::live() const {
    return std::any_of(fields.begin(), fields.end(),
                       [this](const Field& f) { return !deletions.knows(f.dot); });
}

Merged merge(const Record& mine, const Record& theirs) {
    if (mine.kind != theirs.kind || mine.id != theirs.id)
        throw std::logic_error("merging the states of two items");
    Merged out;
    Record& r = out.record;
    r.kind = mine.kind;
    r.id = mine.id;
    r.seen = mine.seen;
    r.seen.join(theirs.seen);
    r.deletions = mine.deletions;
    r.deletions.join(theirs.deletions);
    r.successor = mine.successor.empty()     ? theirs.successor
                  : theirs.successor.empty() ? mine.successor
                                             : std::min(mine.successor, theirs.successor);
    if (!mine.fields.empty() && !theirs.fields.empty()) {
        if (mine.fields.size() != theirs.fields.size())
            throw std::logic_error("merging states with different fields");
        for (std::size_t i = 0; i < mine.fields.size(); ++i) {
            const Field& a = mine.fields[i];
            const Field& b = theirs.fields[i];
            if (a.dot == b.dot) {
                // One change has one value; should two copies disagree, both
                // still settle on the same one.
                r.fields.push_back(a.value >= b.value ? a : b);
                continue;
            }
            const bool mineLater = later(a.dot, b.dot);
            r.fields.push_back(mineLater ? a : b);
            const bool concurrent = !theirs.seen.knows(a.dot) && !mine.seen.knows(b.dot);
            if (concurrent && a.value != b.value)
                out.conflicts.push_back({i, mineLater ? a : b, mineLater ? b : a, !mineLater});
        }
    } else {
        r.fields = mine.fields.empty() ? theirs.fields : mine.fields;
    }
    out.keptAfterDelete =
        r.live() &&
        (!mine.live() || (!theirs.live() && !mine.deletions.knowsAll(theirs.deletions)));
    return out;
}

}  // namespace sitesync
