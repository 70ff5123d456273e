#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sitesync {

// Computers and items (sites and groups) are named by ids of 32 lowercase
// hexadecimal digits, the same in every copy of the collection.
using DeviceId = std::string;
using ItemId = std::string;

// One change: the computer that made it and its counter there. A computer's
// counters for one item only grow, and count past every counter the item
// has seen (they are milliseconds since 1970 where the clock allows), so a
// change made after another one has the higher counter.
struct Dot {
    DeviceId device;
    std::int64_t counter = 0;
    bool operator==(const Dot&) const = default;
};

// Whether a is the later change: the higher counter, then the higher
// computer id, so that every computer decides alike.
bool later(const Dot& a, const Dot& b);

// What a copy has seen of one item's changes: per computer the highest
// counter; a change is seen when its counter is at most that.
class VersionVector {
  public:
    VersionVector() = default;
    VersionVector(std::initializer_list<Dot> dots);

    void add(const Dot& dot);
    void join(const VersionVector& other);
    bool knows(const Dot& dot) const;
    // Whether every change other has seen is seen here.
    bool knowsAll(const VersionVector& other) const;
    std::int64_t counterOf(const DeviceId& device) const;
    // The highest counter of all.
    std::int64_t top() const;
    bool empty() const { return entries_.empty(); }
    // By computer id.
    const std::vector<std::pair<DeviceId, std::int64_t>>& entries() const { return entries_; }
    bool operator==(const VersionVector&) const = default;

  private:
    std::vector<std::pair<DeviceId, std::int64_t>> entries_;
};

// A field's value and the change that gave it.
struct Field {
    Dot dot;
    std::string value;
    bool operator==(const Field&) const = default;
};

enum class Kind { Site, Group };

// The fields of each kind, in this order. A site's group is the group's id
// (empty: none); a group's place is a number that sorts like the list.
enum SiteField : std::size_t { kSiteName, kSiteAddress, kSiteNotes, kSiteGroup, kSiteFieldCount };
enum GroupField : std::size_t { kGroupName, kGroupPlace, kGroupFieldCount };

std::size_t fieldCount(Kind kind);

// The state of one site or group as one copy knows it.
struct Record {
    Kind kind = Kind::Site;
    ItemId id;
    // Every change this state has seen, deletions among them.
    VersionVector seen;
    // What the deletions of the item had seen; a field changed since keeps
    // the item.
    VersionVector deletions;
    // The item this one was found to be the same as and merged into.
    ItemId successor;
    // Empty once the item is deleted.
    std::vector<Field> fields;

    // Whether the item is there: it has fields and a change of one of them
    // that no deletion had seen.
    bool live() const;
    bool operator==(const Record&) const = default;
};

// A field changed on both sides without either seeing the other's change:
// the later change was kept, the other one lost.
struct Conflict {
    std::size_t field = 0;
    Field kept;
    Field lost;
    bool lostWasMine = false;
};

struct Merged {
    Record record;
    std::vector<Conflict> conflicts;
    // The item stays although a deletion met it: a change of it that the
    // deletion had not seen keeps it.
    bool keptAfterDelete = false;
};

// The state that follows from both states of one item, the same whichever
// comes first: every field takes its later change, what either side has
// seen is seen, a deletion ends the item unless a change it had not seen is
// left. Merging a state in twice changes nothing.
Merged merge(const Record& mine, const Record& theirs);

}  // namespace sitesync
