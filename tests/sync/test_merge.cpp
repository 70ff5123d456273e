#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sync/Record.h"

using sitesync::Dot;
using sitesync::Kind;
using sitesync::Merged;
using sitesync::Record;
using sitesync::VersionVector;

namespace {

const sitesync::DeviceId kHere = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const sitesync::DeviceId kThere = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const sitesync::DeviceId kThird = "cccccccccccccccccccccccccccccccc";

// One computer's copy of one item, changed as the triggers change it: a
// change counts past everything the item has seen.
class Copy {
  public:
    Copy(sitesync::DeviceId device, Record record, std::int64_t clock)
        : device_(std::move(device)), record_(std::move(record)), clock_(clock) {}

    void edit(std::size_t field, const std::string& value) {
        const Dot dot = next();
        record_.fields[field] = {dot, value};
        record_.seen.add(dot);
    }
    void remove() {
        record_.seen.add(next());
        record_.deletions = record_.seen;
    }
    void receive(const Record& other) { record_ = sitesync::merge(record_, other).record; }
    const Record& record() const { return record_; }

  private:
    Dot next() {
        const Dot dot{device_, std::max(clock_, record_.seen.top() + 1)};
        clock_ = dot.counter + 1;
        return dot;
    }

    sitesync::DeviceId device_;
    Record record_;
    std::int64_t clock_;
};

Record site(const std::string& name, const std::string& address, const std::string& group) {
    const Dot made{kThird, 1000};
    Record r;
    r.kind = Kind::Site;
    r.id = "11111111111111111111111111111111";
    r.seen.add(made);
    r.fields = {{made, name}, {made, address}, {made, ""}, {made, group}};
    return r;
}

std::vector<std::string> valuesOf(const Record& r) {
    std::vector<std::string> out;
    for (const sitesync::Field& f : r.fields) out.push_back(f.value);
    return out;
}

struct Case {
    const char* what;
    std::function<void(Copy&)> here;
    std::function<void(Copy&)> there;
    bool live;
    std::vector<std::string> values;  // name, address, notes, group
    int conflicts;
    bool keptAfterDelete;
    bool lostWasMine = false;
};

void nothing(Copy&) {}

// Both sides start from the state they last agreed on; here the clock runs
// behind there's, so that "later" is there's change unless here waits.
TEST(Merge, ThreeWayCasesOfOneSite) {
    const Case cases[] = {
        {"edited there only",
         nothing,
         [](Copy& c) { c.edit(sitesync::kSiteName, "新浪新闻"); },
         true,
         {"新浪新闻", "sina.com.cn", "", "g1"},
         0,
         false},
        {"edited here only",
         [](Copy& c) { c.edit(sitesync::kSiteNotes, "每天看"); },
         nothing,
         true,
         {"新浪", "sina.com.cn", "每天看", "g1"},
         0,
         false},
        {"moved to another group there",
         nothing,
         [](Copy& c) { c.edit(sitesync::kSiteGroup, "g2"); },
         true,
         {"新浪", "sina.com.cn", "", "g2"},
         0,
         false},
        {"different fields on each side",
         [](Copy& c) { c.edit(sitesync::kSiteNotes, "备注"); },
         [](Copy& c) { c.edit(sitesync::kSiteAddress, "news.sina.com.cn"); },
         true,
         {"新浪", "news.sina.com.cn", "备注", "g1"},
         0,
         false},
        {"the same field alike on both sides",
         [](Copy& c) { c.edit(sitesync::kSiteName, "新浪网"); },
         [](Copy& c) { c.edit(sitesync::kSiteName, "新浪网"); },
         true,
         {"新浪网", "sina.com.cn", "", "g1"},
         0,
         false},
        {"the same field differently: the later change wins",
         [](Copy& c) { c.edit(sitesync::kSiteName, "本机改的"); },
         [](Copy& c) { c.edit(sitesync::kSiteName, "那边改的"); },
         true,
         {"那边改的", "sina.com.cn", "", "g1"},
         1,
         false,
         true},
        {"moved to different groups on each side",
         [](Copy& c) { c.edit(sitesync::kSiteGroup, "g3"); },
         [](Copy& c) { c.edit(sitesync::kSiteGroup, "g2"); },
         true,
         {"新浪", "sina.com.cn", "", "g2"},
         1,
         false,
         true},
        {"deleted there only", nothing, [](Copy& c) { c.remove(); }, false, {}, 0, false},
        {"deleted here only", [](Copy& c) { c.remove(); }, nothing, false, {}, 0, false},
        {"deleted on both sides",
         [](Copy& c) { c.remove(); },
         [](Copy& c) { c.remove(); },
         false,
         {},
         0,
         false},
        {"deleted there, edited here: kept",
         [](Copy& c) { c.edit(sitesync::kSiteNotes, "还要"); },
         [](Copy& c) { c.remove(); },
         true,
         {"新浪", "sina.com.cn", "还要", "g1"},
         0,
         true},
        {"deleted here, edited there: kept",
         [](Copy& c) { c.remove(); },
         [](Copy& c) { c.edit(sitesync::kSiteAddress, "sina.cn"); },
         true,
         {"新浪", "sina.cn", "", "g1"},
         0,
         true},
        {"edited there, then deleted there",
         nothing,
         [](Copy& c) {
             c.edit(sitesync::kSiteName, "改了再删");
             c.remove();
         },
         false,
         {},
         0,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Record base = site("新浪", "sina.com.cn", "g1");
        Copy here(kHere, base, 2000), there(kThere, base, 3000);
        k.here(here);
        k.there(there);
        const Merged m = sitesync::merge(here.record(), there.record());
        EXPECT_EQ(m.record.live(), k.live);
        if (k.live) {
            EXPECT_EQ(valuesOf(m.record), k.values);
        }
        ASSERT_EQ(static_cast<int>(m.conflicts.size()), k.conflicts);
        if (k.conflicts == 1) {
            EXPECT_EQ(m.conflicts[0].lostWasMine, k.lostWasMine);
            EXPECT_EQ(m.conflicts[0].kept.value, k.values[m.conflicts[0].field]);
            EXPECT_NE(m.conflicts[0].lost.value, m.conflicts[0].kept.value);
        }
        EXPECT_EQ(m.keptAfterDelete, k.keptAfterDelete);
        // The other side comes to the same state, and finds the same conflicts.
        const Merged back = sitesync::merge(there.record(), here.record());
        EXPECT_EQ(back.record, m.record);
        EXPECT_EQ(back.conflicts.size(), m.conflicts.size());
        // Reading the same state again changes nothing and reports nothing.
        const Merged again = sitesync::merge(m.record, there.record());
        EXPECT_EQ(again.record, m.record);
        EXPECT_TRUE(again.conflicts.empty());
        EXPECT_FALSE(again.keptAfterDelete);
    }
}

// A change made after seeing another one is no conflict, even when the
// clock of the later computer runs behind.
TEST(Merge, AChangeMadeAfterSeeingAnotherIsNoConflict) {
    const Record base = site("新浪", "sina.com.cn", "g1");
    Copy fast(kThere, base, 900'000), slow(kHere, base, 2000);
    fast.edit(sitesync::kSiteName, "先改");
    slow.receive(fast.record());
    slow.edit(sitesync::kSiteName, "后改");
    const Merged m = sitesync::merge(fast.record(), slow.record());
    EXPECT_EQ(m.record.fields[sitesync::kSiteName].value, "后改");
    EXPECT_TRUE(m.conflicts.empty());
    // A deletion that had seen every change ends the item for good.
    fast.receive(slow.record());
    fast.remove();
    const Merged d = sitesync::merge(slow.record(), fast.record());
    EXPECT_FALSE(d.record.live());
    EXPECT_FALSE(d.keptAfterDelete);
}

TEST(Merge, TheSuccessorIsTheSameWhicheverSideNamedIt) {
    Record a = site("新浪", "sina.com.cn", "g1"), b = a;
    a.successor = "22222222222222222222222222222222";
    b.successor = "33333333333333333333333333333333";
    EXPECT_EQ(sitesync::merge(a, b).record.successor, a.successor);
    EXPECT_EQ(sitesync::merge(b, a).record.successor, a.successor);
    b.successor.clear();
    EXPECT_EQ(sitesync::merge(b, a).record.successor, a.successor);
}

// Three computers change the same items and sync pairwise in random
// orders; once each has received every other's state, all hold the same.
TEST(Merge, ThreeComputersSyncingInAnyOrderEndAlike) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::vector<sitesync::DeviceId> devices{kHere, kThere, kThird};
        std::vector<std::vector<Copy>> copies(3);
        constexpr int kItems = 4;
        for (int d = 0; d < 3; ++d)
            for (int i = 0; i < kItems; ++i) {
                Record r = site("站" + std::to_string(i), "a" + std::to_string(i), "g");
                r.id = std::string(31, '0') + std::to_string(i);
                copies[d].emplace_back(devices[d], r, 5000 + 1000 * d);
            }
        for (int step = 0; step < 30; ++step) {
            const int d = static_cast<int>(rng() % 3);
            const int i = static_cast<int>(rng() % kItems);
            switch (rng() % 4) {
                case 0:
                    copies[d][i].remove();
                    break;
                case 1: {
                    const int other = static_cast<int>(rng() % 3);
                    copies[d][i].receive(copies[other][i].record());
                    break;
                }
                default:
                    copies[d][i].edit(rng() % sitesync::kSiteFieldCount,
                                      "v" + std::to_string(rng() % 3));
            }
        }
        // Everyone hears from everyone, in an order of its own.
        for (int d = 0; d < 3; ++d)
            for (int k = 0; k < 3; ++k) {
                const int from = (d + k + static_cast<int>(seed)) % 3;
                for (int i = 0; i < kItems; ++i) copies[d][i].receive(copies[from][i].record());
            }
        for (int d = 1; d < 3; ++d)
            for (int i = 0; i < kItems; ++i) {
                // Two rounds settle it: the first copy heard from the others
                // before they heard from each other.
                copies[0][i].receive(copies[d][i].record());
            }
        for (int d = 1; d < 3; ++d)
            for (int i = 0; i < kItems; ++i) copies[d][i].receive(copies[0][i].record());
        for (int i = 0; i < kItems; ++i) {
            EXPECT_EQ(copies[1][i].record(), copies[0][i].record()) << "item " << i;
            EXPECT_EQ(copies[2][i].record(), copies[0][i].record()) << "item " << i;
        }
    }
}

}  // namespace
