#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace store {
class Connection;
}

namespace tools {

struct GeneratedSite {
    std::string name, address, notes;
    int group;
};

// Made-up sites for trials and measurements. The same seed gives the same
// sites on every platform and library: only the raw 64-bit draws of
// mt19937_64 are used, mapped to choices by integer arithmetic of our own.
// Names mix Chinese and English, addresses come bare or with a scheme, notes
// have a median near 300 bytes and about one in a hundred is 10 to 50 KiB.
class SiteGenerator {
  public:
    SiteGenerator(std::uint64_t seed, int groups);
    GeneratedSite next();

  private:
    // A draw in 0..n-1; n is small, so the modulo bias is far below notice.
    std::uint64_t below(std::uint64_t n) { return rng_() % n; }
    bool chance(unsigned percent) { return below(100) < percent; }
    std::string name(std::uint64_t serial);
    std::string address(std::uint64_t serial);
    std::string notes();
    std::size_t notesSize();

    std::mt19937_64 rng_;
    int groups_;
    std::uint64_t serial_ = 0;
};

// Adds the groups "分组1".."分组G" with fz 1..G to 分组, leaving out ids that
// are already there, and N generated sites, all in one transaction, through a
// connection open on the data file.
void fillSites(store::Connection& connection, int sites, int groups, std::uint64_t seed);

}  // namespace tools
