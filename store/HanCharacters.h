#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// What is known of Han characters for finding Chinese text the way it is
// typed: the toneless pinyin readings of each character (every reading, so
// that a character with several is found by each), and the characters that
// are its Traditional or Simplified form. Made from Unicode's Unihan
// database and OpenCC's tables by scripts/make-han-tables.py.
namespace store::han {

// Consecutive characters with readings.
struct Run {
    char32_t first;
    std::uint16_t count;
    // One set of readings per character, an index into readingSet.
    const std::uint16_t* sets;
};

// The syllables readings are made of, lowercase ASCII (ü written v, and u).
size_t syllableCount();
std::string_view syllable(size_t id);
size_t longestSyllable();
// The syllables of one set of readings.
size_t readingSetCount();
std::span<const std::uint16_t> readingSet(size_t set);
// Every character with readings, in the order of their code points.
std::span<const Run> runs();

// The readings of a character; none for a character that has none.
std::vector<std::string_view> readingsOf(char32_t c);
// The characters that are its other form, in either script or as a regional
// variant of the Traditional one, in the order of their code points.
std::span<const char32_t> variantsOf(char32_t c);

}  // namespace store::han
