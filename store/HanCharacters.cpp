#include "store/HanCharacters.h"

#include <algorithm>
#include <cstring>

namespace store::han {

namespace {

struct HanRun {
    char32_t first;
    std::uint16_t count;
};

#include "store/HanTables.inc"

// The next character of valid UTF-8 text, which the table is.
char32_t decode(const char*& p) {
    const auto b = [&p](int i) { return static_cast<unsigned char>(p[i]); };
    char32_t c = 0;
    int length = 1;
    if (b(0) < 0x80) {
        c = b(0);
    } else if (b(0) < 0xE0) {
        c = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        length = 2;
    } else if (b(0) < 0xF0) {
        c = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        length = 3;
    } else {
        c = ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
            (b(3) & 0x3Fu);
        length = 4;
    }
    p += length;
    return c;
}

struct Tables {
    std::vector<Run> runs;
    std::vector<char32_t> variantFrom, variantTo;
    size_t longest = 0;

    Tables() {
        runs.reserve(std::size(kRuns));
        const std::uint16_t* sets = kCharSets;
        for (const HanRun& r : kRuns) {
            runs.push_back({r.first, r.count, sets});
            sets += r.count;
        }
        for (const char* s : kSyllables) longest = std::max(longest, std::strlen(s));
        const char* p = kVariantPairs;
        const char* end = kVariantPairs + sizeof kVariantPairs - 1;
        while (p < end) {
            variantFrom.push_back(decode(p));
            variantTo.push_back(decode(p));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

size_t syllableCount() { return std::size(kSyllables); }
std::string_view syllable(size_t id) { return kSyllables[id]; }
size_t longestSyllable() { return tables().longest; }

size_t readingSetCount() { return std::size(kSetStarts) - 1; }

std::span<const std::uint16_t> readingSet(size_t set) {
    return {kSetSyllables + kSetStarts[set], kSetSyllables + kSetStarts[set + 1]};
}

std::span<const Run> runs() { return tables().runs; }

std::vector<std::string_view> readingsOf(char32_t c) {
    const std::vector<Run>& all = tables().runs;
    const auto after = std::upper_bound(all.begin(), all.end(), c,
                                        [](char32_t c, const Run& r) { return c < r.first; });
    std::vector<std::string_view> out;
    if (after == all.begin()) return out;
    const Run& run = *(after - 1);
    if (c - run.first >= run.count) return out;
    for (const std::uint16_t s : readingSet(run.sets[c - run.first])) out.push_back(syllable(s));
    return out;
}

std::span<const char32_t> variantsOf(char32_t c) {
    const Tables& t = tables();
    const auto [from, to] = std::equal_range(t.variantFrom.begin(), t.variantFrom.end(), c);
    return {t.variantTo.data() + (from - t.variantFrom.begin()), static_cast<size_t>(to - from)};
}

}  // namespace store::han
