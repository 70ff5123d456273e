#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/SearchTexts.h"

namespace {

// Texts of a megabyte and more fill a field's memory well past the part
// given ahead of the texts at a time and past a chunk's end; what was given
// ahead goes back midway, as after a reading, and more texts follow into the
// same chunk and the next: every text must read back whole and folded, and
// be found where it is, also one record at a time.
TEST(SearchTexts, LargeTextsKeepTheirBytesAcrossTheMemoryGivenAndAcrossChunks) {
    store::SearchTexts texts(2);
    std::vector<std::string> stored;
    for (int i = 0; i < 46; ++i) {
        if (i == 30) texts.giveBackAhead();
        // One text larger than what is given ahead at a time.
        const size_t size = (i == 20 ? 3u << 20 : 1u << 20) + static_cast<size_t>(i) * 4099;
        std::string text(size, static_cast<char>('A' + i % 26));
        text += "Marker" + std::to_string(i) + "END";
        stored.push_back(text);
        texts.append(100 + i, {std::string_view(stored.back()), std::nullopt});
    }
    for (size_t r = 0; r < stored.size(); ++r) {
        const std::optional<std::string_view> text = texts.stored(r, 0);
        ASSERT_TRUE(text.has_value()) << r;
        EXPECT_TRUE(*text == store::SearchTexts::folded(stored[r])) << "record " << r;
        EXPECT_FALSE(texts.stored(r, 1).has_value()) << r;
        EXPECT_TRUE(texts.contains(r, 0, "marker" + std::to_string(r) + "end")) << r;
        EXPECT_FALSE(texts.contains(r, 0, "marker" + std::to_string(r + 1) + "end")) << r;
    }
    for (const int wanted : {0, 20, 39, 40, 45}) {
        std::vector<char> hits(texts.size(), 0);
        texts.markContaining(0, "marker" + std::to_string(wanted) + "end", hits);
        std::vector<char> expected(texts.size(), 0);
        expected[static_cast<size_t>(wanted)] = 1;
        EXPECT_EQ(hits, expected) << wanted;
    }
}

}  // namespace
