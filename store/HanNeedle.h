#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

// A search text made ready to be found the way Chinese users type, besides
// as it is written. Latin letters also find Chinese characters by their
// pinyin: each character by a whole syllable of any of its readings or by
// its initial (zh, ch and sh as well as their first letter), whole syllables
// and initials mixed, beside Latin letters and digits written in the text.
// A Chinese character also finds its Traditional or Simplified form.
// Full-width letters, digits and signs count as the plain ones, and ASCII
// letters match whatever their case. What was typed must match a run of
// consecutive characters, as the literal search's text does; whatever the
// literal search finds, this finds too.
//
// It runs over the text's bytes: each Chinese character is one step, looked
// up in a table made for this search text of what it can match where, and
// the search's partial matches are kept as bits, one per byte of the text
// typed, so that every reading of every character is followed at once.
class HanNeedle {
  public:
    explicit HanNeedle(std::string_view typed);

    // The text typed with full-width forms made plain and ASCII letters lowercase.
    const std::string& typed() const { return typed_; }
    // Whether text holds the needle; a text ends at its first NUL byte, as
    // it does for the engine's pattern match.
    bool foundIn(std::string_view text) const;
    // Texts lie one after another from begin, each ended by a NUL byte; a
    // match never runs from one into the next. Returns a pointer into the
    // first text that holds the needle (the last byte of what matched), or
    // nullptr. An empty needle is found at begin.
    const char* findIn(const char* begin, size_t length) const;

    // The longest piece of the text typed that one character matches: a
    // syllable, or a character of four bytes.
    static constexpr size_t kPieces = 6;

  private:
    class Narrow;
    class Wide;
    template <class Bits>
    const char* scan(const char* text, size_t length) const;
    [[gnu::always_inline]] bool startsAt(const char* text, size_t length, size_t i,
                                         size_t& step) const;
    // Whether a match beginning at i ends, unmatched, with the character
    // after the first: the first two steps of a run, without its loop (most
    // starts go no further). step is then the first character's length.
    // Only for a text typed of up to 63 bytes.
    [[gnu::always_inline]] bool diesAtOnce(const char* text, size_t length, size_t i,
                                           size_t& step) const;
    // The class of the character at text when it is one step (a Chinese
    // character or a full-width form), with its bytes in step; -1 for a byte
    // matched on its own.
    [[gnu::always_inline]] int classAt(const char* text, size_t length, size_t& step) const;
    const std::uint64_t* classMasks(int c) const {
        return classMasks_.data() + static_cast<size_t>(c) * kPieces * words_;
    }
    const std::uint64_t* byteMask(unsigned char b) const {
        return byteMasks_.data() + static_cast<size_t>(b) * words_;
    }

    class Classes;
    void build();
    std::uint16_t classOf(char32_t c) const;
    void setClassOf(char32_t c, std::uint16_t k);
    // The classes of the characters by their readings, of the characters
    // typed and their other forms, and of the full-width forms.
    void addReadings(Classes& classes);
    void addCharactersTyped(Classes& classes);
    void addWideForms(Classes& classes);
    // Keeps the classes made, those that can begin a match first.
    void keep(const Classes& classes);
    void findStarts();
    void findFirstSteps();

    std::string typed_;
    size_t words_ = 1;  // 64-bit words of a state: one bit per byte typed, and one more
    // Per byte value: the positions j of the text typed holding it.
    std::vector<std::uint64_t> byteMasks_;
    // Per class of characters and piece length n: the positions j from which
    // such a character matches the n bytes typed there. Classes 1 up to
    // startingClasses_ can begin a match; class 0 matches nothing.
    std::vector<std::uint64_t> classMasks_;
    size_t startingClasses_ = 0;
    // Per class, in the first word of the partial matches: those after a
    // character of the class from the start, and the positions from which
    // such a character matches a piece of any length.
    std::vector<std::uint64_t> afterFirst_;
    std::vector<std::uint64_t> reach_;
    // The class of each character: the Chinese characters of three bytes,
    // the compatibility ideographs, the full-width forms and the characters
    // of four bytes (only those of a class other than 0, sorted).
    std::vector<std::uint16_t> hanClass_;
    std::vector<std::uint16_t> compatClass_;
    std::array<std::uint16_t, 95> wideClass_{};
    std::vector<std::pair<char32_t, std::uint16_t>> farClass_;
    // For each character of three bytes from U+1000 on (the lead bytes E1
    // to EF: most of Chinese text, its signs and full-width forms), one
    // entry for every value of 16 bits, so that sixteen are looked up
    // without a branch: whether a match can begin with it, whether it
    // matches all that was typed alone, and whether it can follow the first
    // character of a match. Each fact is a bit eight apart from the next.
    static constexpr int kStartsFact = 0, kMatchesAloneFact = 1, kFollowsFirstFact = 2;
    static constexpr std::uint32_t factBit(int fact) { return std::uint32_t{1} << (8 * fact); }
    std::vector<std::uint32_t> threeByteSteps_;
    // Whether the scan keeps only the starts whose next character can follow
    // them (a text typed of two bytes or more, beginning with an ASCII
    // byte); and the ASCII bytes that can follow, with the bit of case set
    // (all of them when there are more than four).
    bool checksSecond_ = false;
    bool allAsciiSecond_ = false;
    std::array<char, 4> asciiSeconds_{};
    // The bytes a match can begin with when they stand alone; and whether
    // one of them is a byte inside a character, so that every byte beyond
    // ASCII may begin a match.
    unsigned char firstLower_ = 0, firstUpper_ = 0;
    bool startsInsideCharacter_ = false;
};

}  // namespace store
