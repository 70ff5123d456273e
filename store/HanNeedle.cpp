#include "store/HanNeedle.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/AsciiText.h"
#include "store/HanCharacters.h"

namespace store {

namespace {

// The characters each matched as one step: the Chinese characters of three
// bytes (Extension A and the unified ideographs), the compatibility
// ideographs, and those of four bytes (Extensions B to H).
constexpr char32_t kHanFirst = 0x3400, kHanEnd = 0xA000;
constexpr char32_t kCompatFirst = 0xF900, kCompatEnd = 0xFB00;
constexpr char32_t kFarFirst = 0x20000, kFarEnd = 0x32400;
// Full-width forms of the ASCII signs, letters and digits; and the
// ideographic space, the full-width form of a blank.
constexpr char32_t kWideFirst = 0xFF01, kWideLast = 0xFF5E, kWideOffset = 0xFEE0;
constexpr char32_t kIdeographicSpace = 0x3000;
constexpr size_t kIdeographicSpaceSlot = kWideLast - kWideFirst + 1;
// The characters of three bytes with the lead bytes E1 to EF.
constexpr char32_t kThreeByteFirst = 0x1000, kThreeByteEnd = 0x10000;

bool isStep(char32_t c) {
    return (c >= kHanFirst && c < kHanEnd) || (c >= kCompatFirst && c < kCompatEnd) ||
           (c >= kFarFirst && c < kFarEnd);
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One character of the text typed: where it starts, its bytes, its code
// point (0 for a byte that starts no valid character).
struct Typed {
    size_t at;
    size_t bytes;
    char32_t c;
};

std::vector<Typed> characters(std::string_view s) {
    std::vector<Typed> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
        const size_t left = s.size() - i;
        Typed t{i, 1, b(0)};
        if (b(0) >= 0x80) {
            t.c = 0;
            if (b(0) >= 0xC2 && b(0) < 0xE0 && left >= 2 && continuation(b(1))) {
                t = {i, 2, ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu)};
            } else if (b(0) >= 0xE0 && b(0) < 0xF0 && left >= 3 && continuation(b(1)) &&
                       continuation(b(2))) {
                t = {i, 3, ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu)};
            } else if (b(0) >= 0xF0 && b(0) < 0xF5 && left >= 4 && continuation(b(1)) &&
                       continuation(b(2)) && continuation(b(3))) {
                t = {i, 4,
                     ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
                         (b(3) & 0x3Fu)};
            }
        }
        out.push_back(t);
        i += t.bytes;
    }
    return out;
}

// Full-width forms made plain, ASCII letters lowercase; bytes that start no
// valid character stay as they are.
std::string plainLowercase(std::string_view typed) {
    std::string out;
    for (const Typed& t : characters(typed)) {
        char32_t c = t.c;
        if (c >= kWideFirst && c <= kWideLast) c -= kWideOffset;
        if (c == kIdeographicSpace) c = ' ';
        if (c < 0x80 && t.c != 0)
            out += platform::lowerAscii(static_cast<char>(c));
        else
            out += typed.substr(t.at, t.bytes);
    }
    return out;
}

#if defined(__SSE2__)
// Looks up the eight codes of a vector in a table whose entries hold their
// facts at bits 0, 8 and 16: in the result, bits 0 to 7 hold the first fact
// of the eight lanes, bits 8 to 15 the second, bits 16 to 23 the third.
template <int... K>
[[gnu::always_inline]] inline std::uint32_t lookedUp(const std::uint32_t* table, __m128i codes,
                                                     std::integer_sequence<int, K...>) {
    return ((table[_mm_extract_epi16(codes, K)] << K) | ...);
}
#endif

bool isInitialOfTwo(std::string_view syllable) {
    return syllable.size() > 2 && syllable[1] == 'h' &&
           (syllable[0] == 'z' || syllable[0] == 'c' || syllable[0] == 's');
}

}  // namespace

// The partial matches as one word: a text typed of up to 63 bytes.
class HanNeedle::Narrow {
  public:
    explicit Narrow(const HanNeedle& needle) : accept_(std::uint64_t{1} << needle.typed_.size()) {}
    void reset() { d_ = 1; }
    bool idle() const { return d_ == 1; }
    bool accepted() const { return (d_ & accept_) != 0; }
    void byte(const std::uint64_t* mask) { d_ = ((d_ & *mask) << 1) | 1; }
    void step(const std::uint64_t* masks) {
        static_assert(kPieces == 6);
        d_ = 1 | ((d_ & masks[0]) << 1) | ((d_ & masks[1]) << 2) | ((d_ & masks[2]) << 3) |
             ((d_ & masks[3]) << 4) | ((d_ & masks[4]) << 5) | ((d_ & masks[5]) << 6);
    }

  private:
    std::uint64_t d_ = 1;
    std::uint64_t accept_;
};

// The partial matches of a longer text typed, in several words.
class HanNeedle::Wide {
  public:
    explicit Wide(const HanNeedle& needle)
        : words_(needle.words_),
          acceptWord_(needle.typed_.size() / 64),
          acceptBit_(std::uint64_t{1} << (needle.typed_.size() % 64)),
          d_(words_),
          next_(words_) {}
    void reset() {
        std::fill(d_.begin(), d_.end(), 0);
        d_[0] = 1;
    }
    bool idle() const {
        return d_[0] == 1 && std::all_of(d_.begin() + 1, d_.end(), [](auto w) { return w == 0; });
    }
    bool accepted() const { return (d_[acceptWord_] & acceptBit_) != 0; }
    void byte(const std::uint64_t* mask) {
        std::fill(next_.begin(), next_.end(), 0);
        shiftIn(mask, 1);
        finish();
    }
    void step(const std::uint64_t* masks) {
        std::fill(next_.begin(), next_.end(), 0);
        for (size_t n = 0; n < kPieces; ++n) shiftIn(masks + n * words_, n + 1);
        finish();
    }

  private:
    void shiftIn(const std::uint64_t* mask, size_t by) {
        for (size_t w = 0; w < words_; ++w) {
            const std::uint64_t x = d_[w] & mask[w];
            next_[w] |= x << by;
            if (w + 1 < words_) next_[w + 1] |= x >> (64 - by);
        }
    }
    void finish() {
        next_[0] |= 1;
        d_.swap(next_);
    }
    size_t words_, acceptWord_;
    std::uint64_t acceptBit_;
    std::vector<std::uint64_t> d_, next_;
};

HanNeedle::HanNeedle(std::string_view typed) : typed_(plainLowercase(typed)) {
    if (han::longestSyllable() > kPieces) throw std::logic_error("a syllable longer than a piece");
    build();
}

// The classes of characters as they are made, each once: for each piece
// length, the positions of the text typed that a character of the class
// matches from. Class 0 matches nothing.
class HanNeedle::Classes {
  public:
    explicit Classes(size_t words) : words_(words), size_(kPieces * words), masks_(size_, 0) {}
    size_t words() const { return words_; }
    size_t size() const { return size_; }
    size_t count() const { return masks_.size() / size_; }
    // All piece lengths of a class, one after another.
    std::vector<std::uint64_t> of(std::uint16_t k) const {
        const auto from = masks_.begin() + static_cast<std::ptrdiff_t>(k * size_);
        return {from, from + static_cast<std::ptrdiff_t>(size_)};
    }
    std::uint16_t intern(const std::vector<std::uint64_t>& masks) {
        if (std::all_of(masks.begin(), masks.end(), [](auto x) { return x == 0; })) return 0;
        const auto [it, made] = known_.try_emplace(masks, static_cast<std::uint16_t>(count()));
        if (made) masks_.insert(masks_.end(), masks.begin(), masks.end());
        return it->second;
    }
    bool starts(size_t k) const {
        for (size_t n = 0; n < kPieces; ++n)
            if (masks_[k * size_ + n * words_] & 1) return true;
        return false;
    }
    static void setBit(std::uint64_t* mask, size_t j) {
        mask[j / 64] |= std::uint64_t{1} << (j % 64);
    }

  private:
    size_t words_, size_;
    std::vector<std::uint64_t> masks_;
    std::map<std::vector<std::uint64_t>, std::uint16_t> known_;
};

void HanNeedle::build() {
    const size_t m = typed_.size();
    words_ = (m + 1 + 63) / 64;
    byteMasks_.assign(256 * words_, 0);
    for (size_t j = 0; j < m; ++j) {
        const auto c = static_cast<unsigned char>(typed_[j]);
        Classes::setBit(&byteMasks_[c * words_], j);
        if (c >= 'a' && c <= 'z') Classes::setBit(&byteMasks_[(c - 'a' + 'A') * words_], j);
    }
    if (m > 0) {
        firstLower_ = static_cast<unsigned char>(typed_[0]);
        firstUpper_ = platform::isAsciiLetter(typed_[0])
                          ? static_cast<unsigned char>(firstLower_ - 'a' + 'A')
                          : firstLower_;
    }
    startsInsideCharacter_ = m > 0 && continuation(static_cast<unsigned char>(typed_[0]));

    Classes classes(words_);
    hanClass_.assign(kHanEnd - kHanFirst, 0);
    compatClass_.assign(kCompatEnd - kCompatFirst, 0);
    farClass_.clear();
    addReadings(classes);
    addCharactersTyped(classes);
    addWideForms(classes);
    keep(classes);
    findFirstSteps();
    findStarts();
}

std::uint16_t HanNeedle::classOf(char32_t c) const {
    if (c >= kHanFirst && c < kHanEnd) return hanClass_[c - kHanFirst];
    if (c >= kCompatFirst && c < kCompatEnd) return compatClass_[c - kCompatFirst];
    const auto it = std::lower_bound(farClass_.begin(), farClass_.end(), c,
                                     [](const auto& e, char32_t c) { return e.first < c; });
    return it != farClass_.end() && it->first == c ? it->second : 0;
}

void HanNeedle::setClassOf(char32_t c, std::uint16_t k) {
    if (c >= kHanFirst && c < kHanEnd) {
        hanClass_[c - kHanFirst] = k;
    } else if (c >= kCompatFirst && c < kCompatEnd) {
        compatClass_[c - kCompatFirst] = k;
    } else {
        const auto it = std::lower_bound(farClass_.begin(), farClass_.end(), c,
                                         [](const auto& e, char32_t c) { return e.first < c; });
        if (it != farClass_.end() && it->first == c)
            it->second = k;
        else
            farClass_.insert(it, {c, k});
    }
}

void HanNeedle::addReadings(Classes& classes) {
    // Where each syllable matches what was typed: its initial, zh, ch or sh,
    // and the whole syllable.
    const size_t m = typed_.size(), w = classes.words(), size = classes.size();
    const size_t syllables = han::syllableCount();
    std::vector<std::uint64_t> syllableMasks(syllables * size, 0);
    std::vector<char> matchesSomewhere(syllables, 0);
    for (size_t s = 0; s < syllables; ++s) {
        const std::string_view r = han::syllable(s);
        std::uint64_t* masks = &syllableMasks[s * size];
        for (size_t j = 0; j < m; ++j) {
            if (typed_[j] != r[0]) continue;
            matchesSomewhere[s] = 1;
            Classes::setBit(masks, j);
            if (isInitialOfTwo(r) && j + 1 < m && typed_[j + 1] == 'h')
                Classes::setBit(masks + w, j);
            if (typed_.compare(j, r.size(), r) == 0) Classes::setBit(masks + (r.size() - 1) * w, j);
        }
    }
    // A character matches wherever one of its readings does.
    std::vector<std::uint16_t> setClass(han::readingSetCount(), 0);
    std::vector<std::uint64_t> masks(size);
    for (size_t t = 0; t < setClass.size(); ++t) {
        bool any = false;
        std::fill(masks.begin(), masks.end(), 0);
        for (const std::uint16_t s : han::readingSet(t)) {
            if (!matchesSomewhere[s]) continue;
            any = true;
            for (size_t k = 0; k < size; ++k) masks[k] |= syllableMasks[s * size + k];
        }
        if (any) setClass[t] = classes.intern(masks);
    }
    for (const han::Run& run : han::runs())
        for (size_t k = 0; k < run.count; ++k)
            if (const std::uint16_t c = setClass[run.sets[k]]; c != 0 && isStep(run.first + k))
                setClassOf(run.first + static_cast<char32_t>(k), c);
}

void HanNeedle::addCharactersTyped(Classes& classes) {
    // A Chinese character typed matches itself and its other forms.
    for (const Typed& t : characters(typed_)) {
        if (!isStep(t.c)) continue;
        std::vector<char32_t> forms{t.c};
        for (const char32_t v : han::variantsOf(t.c))
            if (isStep(v)) forms.push_back(v);
        for (const char32_t c : forms) {
            std::vector<std::uint64_t> masks = classes.of(classOf(c));
            Classes::setBit(&masks[(t.bytes - 1) * classes.words()], t.at);
            setClassOf(c, classes.intern(masks));
        }
    }
}

void HanNeedle::addWideForms(Classes& classes) {
    // A full-width form matches the plain character typed.
    std::vector<std::uint64_t> masks(classes.size());
    for (size_t i = 0; i < wideClass_.size(); ++i) {
        const char plain =
            i == kIdeographicSpaceSlot ? ' ' : static_cast<char>(kWideFirst - kWideOffset + i);
        std::fill(masks.begin(), masks.end(), 0);
        std::copy_n(byteMask(static_cast<unsigned char>(platform::lowerAscii(plain))),
                    classes.words(), masks.begin());
        wideClass_[i] = classes.intern(masks);
    }
}

void HanNeedle::keep(const Classes& classes) {
    // Renumbered so that the classes that can begin a match come first.
    std::vector<std::uint16_t> renumbered(classes.count(), 0);
    classMasks_.assign(classes.size(), 0);
    std::uint16_t next = 1;
    for (const bool starting : {true, false})
        for (size_t k = 1; k < classes.count(); ++k)
            if (classes.starts(k) == starting) {
                renumbered[k] = next++;
                const std::vector<std::uint64_t> masks = classes.of(static_cast<std::uint16_t>(k));
                classMasks_.insert(classMasks_.end(), masks.begin(), masks.end());
                if (starting) startingClasses_ = next - 1;
            }
    for (auto* table : {&hanClass_, &compatClass_})
        for (std::uint16_t& k : *table) k = renumbered[k];
    for (auto& e : farClass_) e.second = renumbered[e.second];
    for (std::uint16_t& k : wideClass_) k = renumbered[k];
}

void HanNeedle::findStarts() {
    const size_t m = typed_.size();
    // Where a match may stand after its first character, beyond the start.
    std::uint64_t second = 0;
    for (size_t k = 1; k <= startingClasses_; ++k) second |= afterFirst_[k] & ~1ull;
    for (size_t b = 0; b < 0x80; ++b)
        if (*byteMask(static_cast<unsigned char>(b)) & 1) second |= 2;
    // Only a match that begins with an ASCII byte typed begins with a
    // character matched as one step, whose next character follows it.
    checksSecond_ = m >= 2 && static_cast<unsigned char>(typed_[0]) < 0x80;
    // The ASCII bytes that can follow the first character, told apart
    // only up to the bit of case (which may let a few more through).
    std::string seconds;
    for (size_t b = 0; b < 0x80; ++b) {
        const char folded = static_cast<char>(b | 0x20);
        if ((*byteMask(static_cast<unsigned char>(b)) & second) &&
            seconds.find(folded) == std::string::npos)
            seconds += folded;
    }
    allAsciiSecond_ = seconds.size() > asciiSeconds_.size();
    for (size_t j = 0; j < asciiSeconds_.size(); ++j)
        // A byte with the bit of case set never equals 0.
        asciiSeconds_[j] = seconds.empty() ? '\0' : seconds[std::min(j, seconds.size() - 1)];

    threeByteSteps_.assign(0x10000, 0);
    const auto firstByte = static_cast<unsigned char>(typed_.empty() ? 0 : typed_[0]);
    for (char32_t c = kThreeByteFirst; c < kThreeByteEnd; ++c) {
        const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                              static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        size_t step = 1;
        const int k = classAt(bytes, 3, step);
        const auto lead = static_cast<unsigned char>(bytes[0]);
        std::uint32_t facts = 0;
        // A character matched byte by byte begins a match with its lead byte.
        if (k < 0 ? lead == firstByte : static_cast<size_t>(k) - 1 < startingClasses_)
            facts |= factBit(kStartsFact);
        if (k > 0 && m < 64 && ((afterFirst_[static_cast<size_t>(k)] >> m) & 1))
            facts |= factBit(kMatchesAloneFact);
        if ((k < 0 ? *byteMask(lead) : reach_[static_cast<size_t>(std::max(k, 0))]) & second)
            facts |= factBit(kFollowsFirstFact);
        threeByteSteps_[c] = facts;
    }
}

void HanNeedle::findFirstSteps() {
    // Seen in the first word of the partial matches: a piece is at most six
    // bytes long.
    afterFirst_.clear();
    reach_.clear();
    for (size_t k = 0; k < classMasks_.size() / (kPieces * words_); ++k) {
        const std::uint64_t* masks = classMasks(static_cast<int>(k));
        std::uint64_t after = 1, reach = 0;
        for (size_t n = 0; n < kPieces; ++n) {
            after |= (masks[n * words_] & 1) << (n + 1);
            reach |= masks[n * words_];
        }
        afterFirst_.push_back(after);
        reach_.push_back(reach);
    }
}

inline int HanNeedle::classAt(const char* text, size_t length, size_t& step) const {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0xE3) return -1;
    if (b0 < 0xF0) {
        if (length < 3) return -1;
        const auto b1 = static_cast<unsigned char>(text[1]);
        const auto b2 = static_cast<unsigned char>(text[2]);
        if (!continuation(b1) || !continuation(b2)) return -1;
        const char32_t c = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        int k = -1;
        if (c >= kHanFirst && c < kHanEnd)
            k = hanClass_[c - kHanFirst];
        else if (c >= kCompatFirst && c < kCompatEnd)
            k = compatClass_[c - kCompatFirst];
        else if (c >= kWideFirst && c <= kWideLast)
            k = wideClass_[c - kWideFirst];
        else if (c == kIdeographicSpace)
            k = wideClass_[kIdeographicSpaceSlot];
        if (k >= 0) step = 3;
        return k;
    }
    if (b0 != 0xF0 || length < 4) return -1;
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    const auto b3 = static_cast<unsigned char>(text[3]);
    if (!continuation(b1) || !continuation(b2) || !continuation(b3)) return -1;
    const char32_t c = ((b1 & 0x3Fu) << 12) | ((b2 & 0x3Fu) << 6) | (b3 & 0x3Fu);
    if (c < kFarFirst || c >= kFarEnd) return -1;
    step = 4;
    const auto it = std::lower_bound(farClass_.begin(), farClass_.end(), c,
                                     [](const auto& e, char32_t c) { return e.first < c; });
    return it != farClass_.end() && it->first == c ? it->second : 0;
}

inline bool HanNeedle::startsAt(const char* text, size_t length, size_t i, size_t& step) const {
    step = 1;
    const int k = classAt(text + i, length - i, step);
    if (k < 0) return (*byteMask(static_cast<unsigned char>(text[i])) & 1) != 0;
    return static_cast<size_t>(k) - 1 < startingClasses_;
}

inline bool HanNeedle::diesAtOnce(const char* text, size_t length, size_t i, size_t& step) const {
    step = 1;
    const int k = classAt(text + i, length - i, step);
    const std::uint64_t after =
        k < 0 ? 1 | ((*byteMask(static_cast<unsigned char>(text[i])) & 1) << 1)
              : afterFirst_[static_cast<size_t>(k)];
    if ((after >> typed_.size()) & 1) return false;
    const size_t next = i + step;
    if (next >= length) return true;
    size_t nextStep = 1;
    const int nextClass = classAt(text + next, length - next, nextStep);
    const std::uint64_t reach = nextClass < 0 ? *byteMask(static_cast<unsigned char>(text[next]))
                                              : reach_[static_cast<size_t>(nextClass)];
    return (after & reach & ~std::uint64_t{1}) == 0;
}

template <class Bits>
const char* HanNeedle::scan(const char* text, size_t length) const {
    Bits bits(*this);
    // Follows the partial matches from where one can begin until none is
    // left; true when the needle matched, i then just after it.
    const auto run = [&](size_t& i) {
        bits.reset();
        do {
            size_t step = 1;
            const int k = classAt(text + i, length - i, step);
            if (k < 0)
                bits.byte(byteMask(static_cast<unsigned char>(text[i])));
            else
                bits.step(classMasks(k));
            i += step;
            if (bits.accepted()) return true;
        } while (i < length && !bits.idle());
        return false;
    };
    constexpr bool oneWord = std::is_same_v<Bits, Narrow>;
    size_t i = 0;
    size_t step = 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time. The characters of three bytes, most of
    // Chinese text, are decoded together and looked up without a branch; of
    // the rest only the bytes that can begin a match alone and those that
    // begin another character beyond ASCII are looked at one by one.
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const __m128i first = _mm_set1_epi8(static_cast<char>(firstLower_));
    const __m128i firstUpper = _mm_set1_epi8(static_cast<char>(firstUpper_));
    const bool firstAlone = firstLower_ < 0x80;
    // Signed, the bytes from 0xC0 compare above 0xBF and below 0; E1 to EF
    // above E0 and below F0.
    const __m128i belowLead = _mm_set1_epi8(static_cast<char>(0xBF));
    const __m128i belowE1 = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i aboveEF = _mm_set1_epi8(static_cast<char>(0xF0));
    const __m128i top2 = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i tail = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low4 = _mm_set1_epi16(0x0F), low6 = _mm_set1_epi16(0x3F);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i second0 = _mm_set1_epi8(asciiSeconds_[0]);
    const __m128i second1 = _mm_set1_epi8(asciiSeconds_[1]);
    const __m128i second2 = _mm_set1_epi8(asciiSeconds_[2]);
    const __m128i second3 = _mm_set1_epi8(asciiSeconds_[3]);
    const std::uint32_t* stepTable = threeByteSteps_.data();
    // The ASCII bytes of a vector that can follow a match's first character.
    const auto asciiSecond = [&](__m128i v) {
        if (allAsciiSecond_) return static_cast<unsigned>(_mm_movemask_epi8(v)) ^ 0xFFFFu;
        const __m128i f = _mm_or_si128(v, caseBit);
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(f, second0), _mm_cmpeq_epi8(f, second1)),
                         _mm_or_si128(_mm_cmpeq_epi8(f, second2), _mm_cmpeq_epi8(f, second3)))));
    };
    while (!startsInsideCharacter_ && i + 19 <= length) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 2));
        const auto leads = static_cast<unsigned>(_mm_movemask_epi8(v0)) &
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v0, belowLead)));
        const __m128i threeBytes =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(v0, belowE1), _mm_cmplt_epi8(v0, aboveEF)),
                          _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(v1, top2), tail),
                                        _mm_cmpeq_epi8(_mm_and_si128(v2, top2), tail)));
        const auto decoded = static_cast<unsigned>(_mm_movemask_epi8(threeBytes));
        // Other characters beyond ASCII are looked at one by one.
        unsigned other = leads & ~decoded;
        unsigned hits = 0, seconds = 0;
        if (decoded) {
            // Every lane is decoded as if it began a character and looked
            // up; only those that do count.
            const auto code = [&](__m128i a, __m128i b, __m128i c) {
                return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, low4), 12),
                                                 _mm_slli_epi16(_mm_and_si128(b, low6), 6)),
                                    _mm_and_si128(c, low6));
            };
            const std::uint32_t low =
                lookedUp(stepTable,
                         code(_mm_unpacklo_epi8(v0, zero), _mm_unpacklo_epi8(v1, zero),
                              _mm_unpacklo_epi8(v2, zero)),
                         std::make_integer_sequence<int, 8>());
            const std::uint32_t high =
                lookedUp(stepTable,
                         code(_mm_unpackhi_epi8(v0, zero), _mm_unpackhi_epi8(v1, zero),
                              _mm_unpackhi_epi8(v2, zero)),
                         std::make_integer_sequence<int, 8>());
            // The sixteen lanes of one fact.
            const auto fact = [&](int f) {
                return ((low >> (8 * f)) & 0xFFu) | (((high >> (8 * f)) & 0xFFu) << 8);
            };
            hits = decoded & fact(kStartsFact);
            if (checksSecond_) {
                seconds = decoded & fact(kFollowsFirstFact);
                // A start is kept when its character matches all alone or
                // the next can follow it: an ASCII byte that can, or a
                // character of three bytes that can, or another kind.
                const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 3));
                const auto high3 = static_cast<unsigned>(_mm_movemask_epi8(v3));
                hits &= fact(kMatchesAloneFact) | asciiSecond(v3) | (seconds >> 3) |
                        (high3 & ~(decoded >> 3));
            }
        }
        if (firstAlone) {
            unsigned alone = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v0, first), _mm_cmpeq_epi8(v0, firstUpper))));
            // The same for a match that begins with an ASCII byte.
            if (checksSecond_) {
                const auto high1 = static_cast<unsigned>(_mm_movemask_epi8(v1));
                alone &= asciiSecond(v1) | (seconds >> 1) | (high1 & ~(decoded >> 1));
            }
            other |= alone;
        }
        // The positions to look at, in order; what a match was followed
        // through is not looked at again.
        size_t next = i + 16;
        for (unsigned look = hits | other; look;) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(look));
            size_t after = at;
            if (oneWord
                    ? !diesAtOnce(text, length, at, step)
                    : ((hits | ~other) & (look & -look)) != 0 || startsAt(text, length, at, step)) {
                if (run(after)) return text + after - 1;
            } else {
                after += step;
            }
            if (after >= i + 16) {
                next = after;
                break;
            }
            look &= ~0u << (after - i);
        }
        i = next;
    }
#endif
    while (i < length) {
        // An ASCII byte begins a match only as itself.
        if (const auto b = static_cast<unsigned char>(text[i]); b < 0x80 && !(*byteMask(b) & 1))
            ++i;
        else if (oneWord ? diesAtOnce(text, length, i, step) : !startsAt(text, length, i, step))
            i += step;
        else if (run(i))
            return text + i - 1;
    }
    return nullptr;
}

const char* HanNeedle::findIn(const char* begin, size_t length) const {
    if (typed_.empty()) return begin;
    return words_ == 1 ? scan<Narrow>(begin, length) : scan<Wide>(begin, length);
}

bool HanNeedle::foundIn(std::string_view text) const {
    text = text.substr(0, text.find('\0'));
    return typed_.empty() || findIn(text.data(), text.size()) != nullptr;
}

}  // namespace store
