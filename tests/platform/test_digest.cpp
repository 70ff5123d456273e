#include <gtest/gtest.h>

#include <string>

#include "platform/Ansi.h"
#include "store/Digest.h"
#include "store/StoreError.h"

namespace {

// A fixed key and a reversed alphabet: with A = reverse("0-9A-Za-z"),
// A[n] is the character at place 61 - n of "0123456789A...Za...z".
constexpr std::string_view K = "abcdefghijklmnopqrstu";
constexpr std::string_view A = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA9876543210";

std::string digest(const std::string& password) { return store::jiami(password, K, A); }

// Worked out by hand. With S = P + K, output i is A[(S[i] + S[i+1] + S[21-i]) mod 62].
//
// P = "": S[j] = 96 + j, so v = (96+i) + (97+i) + (117-i) = 310 + i = 5*62 + i,
//   giving A[1] .. A[20] = "yxwvutsrqponmlkjihgf".
// P = "A" (65): S[1] = 65, S[j] = 95 + j for j >= 2.
//   i = 1:  65 + 97 + 115 = 277 = 29 mod 62 -> A[29] = 'W'
//   2..19:  (95+i) + (96+i) + (116-i) = 307 + i = (59 + i) mod 62
//           -> A[61], A[0], A[1], ..., A[16] = "0zyxwvutsrqponmlkj"
//   i = 20: 115 + 116 + 65 = 296 = 48 mod 62 -> A[48] = 'D'
// P = "中文", bytes D6 D0 CE C4 = 214 208 206 196, then S[j] = 92 + j for j >= 5.
//   i = 1: 214+208+112 = 534 = 38 -> 'N'     i = 2: 208+206+111 = 525 = 29 -> 'W'
//   i = 3: 206+196+110 = 512 = 16 -> 'j'     i = 4: 196+ 97+109 = 402 = 30 -> 'V'
//   5..16: (92+i) + (93+i) + (113-i) = 298 + i = (50 + i) mod 62
//          -> A[55] .. A[61], A[0] .. A[4] = "6543210zyxwv"
//   i = 17: 109+110+196 = 415 = 43 -> 'I'    i = 18: 110+111+206 = 427 = 55 -> '6'
//   i = 19: 111+112+208 = 431 = 59 -> '2'    i = 20: 112+113+214 = 439 =  5 -> 'u'
TEST(Digest, KnownVectors) {
    EXPECT_EQ(digest(""), "yxwvutsrqponmlkjihgf");
    EXPECT_EQ(digest("A"), "W0zyxwvutsrqponmlkjD");
    EXPECT_EQ(digest(platform::ansiBytes("中文")), "NWjV6543210zyxwvI62u");
}

TEST(Digest, TwentyCharactersFromTheAlphabet) {
    for (const std::string& password :
         {std::string(), std::string("x"), std::string("a much longer password than 21"),
          std::string("\xFF\xFF\xFF\x00\x01", 5), platform::ansiBytes("密码")}) {
        const std::string d = digest(password);
        ASSERT_EQ(d.size(), 20u);
        EXPECT_EQ(d.find_first_not_of(A), std::string::npos) << d;
    }
}

TEST(Digest, OnlyTheFirst21BytesCount) {
    const std::string first21 = "abcdefghij0123456789Z";
    EXPECT_EQ(digest(first21), digest(first21 + "tail"));
    EXPECT_EQ(digest(first21 + "x"), digest(first21 + "yyyy"));
    // With 21 bytes of password the key no longer enters.
    const std::string otherKey = "zyxwvutsrqponmlkjihgf";
    EXPECT_EQ(digest(first21), store::jiami(first21, otherKey, A));
    EXPECT_NE(digest("short"), store::jiami("short", otherKey, A));
}

// A one-character password enters only steps 1 and 20; outputs 2 to 19 come
// from the key alone and so are the same for every such password.
TEST(Digest, OneCharacterPasswordsDifferOnlyAtTheEnds) {
    const std::string base = digest("a");
    bool endsDiffered = false;
    for (char c = '!'; c <= '~'; ++c) {
        const std::string d = digest(std::string(1, c));
        EXPECT_EQ(d.substr(1, 18), base.substr(1, 18)) << c;
        endsDiffered = endsDiffered || d[0] != base[0] || d[19] != base[19];
    }
    EXPECT_TRUE(endsDiffered);
}

TEST(Digest, ChinesePasswordDigestsItsCodePageBytes) {
    const std::string gb = platform::ansiBytes("密码");
    ASSERT_EQ(gb, "\xC3\xDC\xC2\xEB");
    EXPECT_EQ(digest(gb), digest("\xC3\xDC\xC2\xEB"));
    EXPECT_NE(digest(gb), digest("密码"));  // the UTF-8 bytes give another digest
}

TEST(Digest, ShortKeyOrWrongAlphabetIsRejected) {
    EXPECT_THROW(store::jiami("", K.substr(0, 20), A), store::StoreError);
    EXPECT_THROW(store::jiami("", K, A.substr(1)), store::StoreError);
}

}  // namespace
