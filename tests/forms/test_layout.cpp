/*
 * Checks the arithmetic that places the controls of the sites window for a given client size,
 * without creating any widgets. Each test starts from the designed geometry, lets layoutSites
 * change it in place and compares the boxes with a table worked out by hand. The table sits on the
 * widths where the layout switches, with the last width before a change and the first after it.
 * Further tests check that tops and most heights stay put, that an earlier resize leaves no trace,
 * and that check box widths are read from the geometry.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "forms/SitesLayout.h"

namespace forms {
namespace {

// Every left and width the resize sets, worked out by hand for one client size.
struct Expected {
    // The table covers the switches that depend on width. Height only affects the grid and the
    // notes memo: the grid gets the client height less 30, the memo the height less 77.
    int clientWidth, clientHeight;
    bool checkBoxesShown;
    // Either 47 or 92. The 45 pixels between them are taken from the room shared by the buttons,
    // which is why their share falls from 52 to 47 between client widths 738 and 739.
    int selectorWidth;  // both group selectors
    // The rows fit a share for ten buttons of (width - 87) / 10 without the check boxes and (width
    // - 215) / 10 with them, where 215 is 87 + 70 + 58. At 555 that gives 34. The wide selector
    // takes another 45, and there the record buttons stay at 52.
    int recordWidth;
    // The first button starts 2 after the selector, 30 + 47 + 2 = 79 or 30 + 92 + 2 = 124, and the
    // others follow without gaps.
    std::array<int, 3> recordLefts;  // Button_zj, Button_shch, Button_bc
    int rightWidth;
    // The buttons stand side by side and end 3 before the right edge. At client width 410 the last
    // one starts at 375 and is 32 wide, so it ends at 407.
    std::array<int, 7> rightLefts;
    int gridWidth, gridHeight;
    // The grid starts at 1 and ends where Button_bc ends: at 410 that is 143 + 32 = 175, so it is
    // 174 wide.
    int hhLeft, qmLeft;
    // These follow one another from left to right, starting 7 after the grid width. Only the last
    // stretches, up to 4 before the right edge: at 410 it gets 410 - 371 - 4 = 35. In a window
    // that is too narrow the result is negative, as the -206 at 70 shows.
    int zdLeft, zhdfzLeft, ssLeft, sszdLeft, bhLeft, ssnrLeft, ssnrWidth;
    int sitesLeft, memoSitesLeft, memoSitesWidth;
    // The notes memo starts level with CheckBox_hh and ends 2 before the right edge: at 410 that
    // is 410 - 178 - 2 = 230.
    int nrLeft, nrWidth, nrHeight;
};

// GoogleTest finds this by the type's namespace and prints the client width in messages instead of
// the raw bytes of the row.
void PrintTo(const Expected& e, std::ostream* os) { *os << "client width " << e.clientWidth; }

// Label_fz 26, CheckBox_hh 70 and CheckBox_qm 58 wide throughout, as designed.
// clang-format off
const Expected kCases[] = {
    // Far below the minimum window: the share of each button drops to -1.7 and is cut to -1.
    {70, 100, false, 47, -1, {79, 78, 77}, -1, {74, 73, 72, 71, 70, 69, 68}, 75, 70,
     79, 149, 82, 112, 162, 191, 243, 272, -206, 82, 112, -46, 79, -11, 23},
    // Check boxes hidden but still counted; every button 32 wide.
    {410, 200, false, 47, 32, {79, 111, 143}, 32, {183, 215, 247, 279, 311, 343, 375}, 174, 170,
     178, 248, 181, 211, 261, 290, 342, 371, 35, 181, 211, 195, 178, 230, 123},
    // Widest window without the check boxes.
    {554, 231, false, 47, 46, {79, 125, 171}, 46, {229, 275, 321, 367, 413, 459, 505}, 216, 201,
     220, 290, 223, 253, 303, 332, 384, 413, 137, 223, 253, 297, 220, 332, 154},
    // Check boxes shown; their room shrinks the buttons to 34.
    {555, 231, true, 47, 34, {79, 113, 147}, 34, {314, 348, 382, 416, 450, 484, 518}, 180, 201,
     184, 254, 187, 217, 267, 296, 348, 377, 174, 187, 217, 334, 184, 369, 154},
    // Widest window where the right buttons still follow the share (46).
    {684, 400, true, 47, 46, {79, 125, 171}, 46, {359, 405, 451, 497, 543, 589, 635}, 216, 370,
     220, 290, 223, 253, 303, 332, 384, 413, 267, 223, 253, 427, 220, 462, 323},
    // Share 47: the record buttons follow it, the right buttons stay 46.
    {685, 400, true, 47, 47, {79, 126, 173}, 46, {360, 406, 452, 498, 544, 590, 636}, 219, 370,
     223, 293, 226, 256, 306, 335, 387, 416, 265, 226, 256, 425, 223, 460, 323},
    // Exactly 20 between CheckBox_qm and Button_fz: the check box stays put.
    {699, 450, true, 47, 48, {79, 127, 175}, 46, {374, 420, 466, 512, 558, 604, 650}, 222, 420,
     226, 296, 229, 259, 309, 338, 390, 419, 276, 229, 259, 436, 226, 471, 373},
    // 21 between them: CheckBox_qm moves 10 away from CheckBox_hh.
    {700, 450, true, 47, 48, {79, 127, 175}, 46, {375, 421, 467, 513, 559, 605, 651}, 222, 420,
     226, 306, 229, 259, 309, 338, 390, 419, 277, 229, 259, 437, 226, 472, 373},
    // Last width with the narrow selector.
    {738, 500, true, 47, 52, {79, 131, 183}, 46, {413, 459, 505, 551, 597, 643, 689}, 234, 470,
     238, 318, 241, 271, 321, 350, 402, 431, 303, 241, 271, 463, 238, 498, 423},
    // Wide selector from here on; record buttons fixed at 52, share back down to 47.
    {739, 500, true, 92, 52, {124, 176, 228}, 46, {414, 460, 506, 552, 598, 644, 690}, 279, 470,
     283, 353, 286, 316, 411, 440, 492, 521, 214, 286, 316, 419, 283, 454, 423},
    // Share 64: right buttons still 46.
    {909, 612, true, 92, 52, {124, 176, 228}, 46, {584, 630, 676, 722, 768, 814, 860}, 279, 582,
     283, 363, 286, 316, 411, 440, 492, 521, 384, 286, 316, 589, 283, 624, 535},
    // Share 65: right buttons 64.
    {910, 612, true, 92, 52, {124, 176, 228}, 64, {459, 523, 587, 651, 715, 779, 843}, 279, 582,
     283, 363, 286, 316, 411, 440, 492, 521, 385, 286, 316, 590, 283, 625, 535},
    {1600, 900, true, 92, 52, {124, 176, 228}, 64, {1149, 1213, 1277, 1341, 1405, 1469, 1533}, 279,
     870, 283, 363, 286, 316, 411, 440, 492, 521, 1075, 286, 316, 1280, 283, 1315, 823},
};
// clang-format on

using NamedBoxes = std::vector<std::pair<std::string, Box>>;

// Returns copies of the boxes with their names, in a fixed order. Two lists can therefore be
// compared index by index, and a failure can name the control.
NamedBoxes namedBoxes(const SitesGeometry& g) {
    NamedBoxes boxes{
        {"Label_fz", g.Label_fz},       {"DBLookupComboBox_fz", g.DBLookupComboBox_fz},
        {"Button_zj", g.Button_zj},     {"Button_shch", g.Button_shch},
        {"Button_bc", g.Button_bc},     {"CheckBox_hh", g.CheckBox_hh},
        {"CheckBox_qm", g.CheckBox_qm}, {"DBGrid_bg", g.DBGrid_bg},
        {"Label_zd", g.Label_zd},       {"DBLookupComboBox_zhdfz", g.DBLookupComboBox_zhdfz},
        {"Label_ss", g.Label_ss},       {"DBComboBox_sszd", g.DBComboBox_sszd},
        {"Label_bh", g.Label_bh},       {"DBEdit_ssnr", g.DBEdit_ssnr},
        {"Label_sites", g.Label_sites}, {"DBMemo_sites", g.DBMemo_sites},
        {"DBMemo_nr", g.DBMemo_nr}};
    for (std::size_t i = 0; i < g.rightButtons.size(); ++i) {
        // The right buttons have no names of their own in the geometry, so the index is part of
        // the label.
        boxes.emplace_back("rightButtons[" + std::to_string(i) + "]", g.rightButtons[i]);
    }
    return boxes;
}

// Both checks are non-fatal, so one run reports a wrong left and a wrong width together.
void expectBounds(const Box& box, int left, int width, const char* name) {
    EXPECT_EQ(box.left, left) << name << " left";
    EXPECT_EQ(box.width, width) << name << " width";
}

// Compares complete boxes, tops and heights included, and also the two values that belong to no
// box: check box visibility and column width.
void expectSameGeometry(const SitesGeometry& actual, const SitesGeometry& expected) {
    const NamedBoxes a = namedBoxes(actual);
    const NamedBoxes e = namedBoxes(expected);
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].first);
        EXPECT_EQ(a[i].second.left, e[i].second.left);
        EXPECT_EQ(a[i].second.top, e[i].second.top);
        EXPECT_EQ(a[i].second.width, e[i].second.width);
        EXPECT_EQ(a[i].second.height, e[i].second.height);
    }
    EXPECT_EQ(actual.checkBoxesVisible, expected.checkBoxesVisible);
    EXPECT_EQ(actual.gridColumnWidth, expected.gridColumnWidth);
}

class SitesLayoutTable : public ::testing::TestWithParam<Expected> {};

TEST_P(SitesLayoutTable, PlacesEveryControl) {
    const Expected& e = GetParam();
    SitesGeometry g = SitesGeometry::design();
    // The geometry is input as well as output: widths such as 26 for Label_fz are read from it and
    // must come out unchanged.
    layoutSites(e.clientWidth, e.clientHeight, g);

    EXPECT_EQ(g.checkBoxesVisible, e.checkBoxesShown);
    expectBounds(g.Label_fz, 3, 26, "Label_fz");
    expectBounds(g.DBLookupComboBox_fz, 30, e.selectorWidth, "DBLookupComboBox_fz");
    expectBounds(g.Button_zj, e.recordLefts[0], e.recordWidth, "Button_zj");
    expectBounds(g.Button_shch, e.recordLefts[1], e.recordWidth, "Button_shch");
    expectBounds(g.Button_bc, e.recordLefts[2], e.recordWidth, "Button_bc");
    expectBounds(g.CheckBox_hh, e.hhLeft, 70, "CheckBox_hh");
    expectBounds(g.CheckBox_qm, e.qmLeft, 58, "CheckBox_qm");
    for (std::size_t i = 0; i < g.rightButtons.size(); ++i) {
        SCOPED_TRACE("right button " + std::to_string(i));
        expectBounds(g.rightButtons[i], e.rightLefts[i], e.rightWidth, "right button");
    }

    expectBounds(g.DBGrid_bg, 1, e.gridWidth, "DBGrid_bg");
    EXPECT_EQ(g.DBGrid_bg.height, e.gridHeight);
    // The single column follows the grid, although the design starts them apart, at 251 and 350.
    EXPECT_EQ(g.gridColumnWidth, e.gridWidth);

    expectBounds(g.Label_zd, e.zdLeft, 30, "Label_zd");
    expectBounds(g.DBLookupComboBox_zhdfz, e.zhdfzLeft, e.selectorWidth, "DBLookupComboBox_zhdfz");
    expectBounds(g.Label_ss, e.ssLeft, 26, "Label_ss");
    expectBounds(g.DBComboBox_sszd, e.sszdLeft, 49, "DBComboBox_sszd");
    expectBounds(g.Label_bh, e.bhLeft, 26, "Label_bh");
    expectBounds(g.DBEdit_ssnr, e.ssnrLeft, e.ssnrWidth, "DBEdit_ssnr");
    expectBounds(g.Label_sites, e.sitesLeft, 30, "Label_sites");
    expectBounds(g.DBMemo_sites, e.memoSitesLeft, e.memoSitesWidth, "DBMemo_sites");
    expectBounds(g.DBMemo_nr, e.nrLeft, e.nrWidth, "DBMemo_nr");
    EXPECT_EQ(g.DBMemo_nr.height, e.nrHeight);
}

TEST_P(SitesLayoutTable, KeepsTopsAndOtherHeights) {
    const Expected& e = GetParam();
    SitesGeometry g = SitesGeometry::design();
    layoutSites(e.clientWidth, e.clientHeight, g);

    const NamedBoxes after = namedBoxes(g);
    // A second, untouched design serves as the reference, because the layout has already changed
    // the first one.
    const NamedBoxes before = namedBoxes(SitesGeometry::design());
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].first);
        EXPECT_EQ(after[i].second.top, before[i].second.top);
        // Only the grid and the notes memo grow with the window; for them just the top is compared
        // here, as PlacesEveryControl checks their heights.
        if (after[i].first != "DBGrid_bg" && after[i].first != "DBMemo_nr") {
            EXPECT_EQ(after[i].second.height, before[i].second.height);
        }
    }
}

// A resize starts from whatever the last one left, so the outcome must not depend on it.
TEST_P(SitesLayoutTable, SameAfterAnEarlierResize) {
    const Expected& e = GetParam();
    SitesGeometry fresh = SitesGeometry::design();
    layoutSites(e.clientWidth, e.clientHeight, fresh);

    // Runs each pair of rows, 13 times 13 with a width paired with itself included. The row at 70
    // is the hardest start, since it leaves negative widths and hidden check boxes that the next
    // layout must replace completely.
    for (const Expected& earlier : kCases) {
        SCOPED_TRACE("after client width " + std::to_string(earlier.clientWidth));
        SitesGeometry resized = SitesGeometry::design();
        layoutSites(earlier.clientWidth, earlier.clientHeight, resized);
        layoutSites(e.clientWidth, e.clientHeight, resized);
        expectSameGeometry(resized, fresh);
    }
}

// Test names are built from the client width alone, so a new row needs a width not yet in the
// table: GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(ClientWidths, SitesLayoutTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             return "Width" + std::to_string(info.param.clientWidth);
                         });

// Wider captions (another font) move the point where the wide selector fits.
TEST(SitesLayout, ReadsTheCurrentCheckBoxWidths) {
    SitesGeometry g = SitesGeometry::design();
    // Ten more than designed, which moves the switch to the wide selector by the same ten, from
    // 739 to 749. A layout with fixed check box widths would already have switched at 748.
    g.CheckBox_hh.width = 80;

    layoutSites(748, 500, g);
    EXPECT_EQ(g.DBLookupComboBox_fz.width, 47);

    layoutSites(749, 500, g);
    EXPECT_EQ(g.DBLookupComboBox_fz.width, 92);
    EXPECT_EQ(g.CheckBox_hh.left, 283);
    // Button_fz at 424 leaves only 3 after CheckBox_qm, so it sits against CheckBox_hh.
    EXPECT_EQ(g.rightButtons[0].left, 424);
    // 283 + 80 = 363, directly after the widened CheckBox_hh. The extra 10 is added only when more
    // than 20 are free before Button_fz.
    EXPECT_EQ(g.CheckBox_qm.left, 363);
}

// Samples the starting values the other tests depend on, as left, top, width and height. Index 0
// of the right buttons is Button_fz and index 6 is Button_tch.
TEST(SitesLayout, DesignHoldsTheDesignedBounds) {
    const SitesGeometry g = SitesGeometry::design();
    const std::vector<std::tuple<const char*, Box, std::array<int, 4>>> cases{
        {"Label_fz", g.Label_fz, {7, 8, 26, 13}},
        {"DBLookupComboBox_fz", g.DBLookupComboBox_fz, {34, 5, 92, 20}},
        {"Button_bc", g.Button_bc, {224, 3, 46, 23}},
        {"CheckBox_qm", g.CheckBox_qm, {491, 7, 58, 13}},
        {"Button_fz", g.rightButtons[0], {554, 3, 43, 23}},
        {"Button_tch", g.rightButtons[6], {818, 3, 43, 23}},
        {"DBGrid_bg", g.DBGrid_bg, {1, 29, 350, 550}},
        {"DBEdit_ssnr", g.DBEdit_ssnr, {766, 28, 96, 21}},
        {"DBMemo_nr", g.DBMemo_nr, {357, 76, 507, 503}},
    };
    for (const auto& [name, box, bounds] : cases) {
        // Comparing the four numbers as one array shows the complete box when any of them is
        // wrong.
        EXPECT_EQ((std::array{box.left, box.top, box.width, box.height}), bounds) << name;
    }
    EXPECT_TRUE(g.checkBoxesVisible);
    EXPECT_EQ(g.gridColumnWidth, 251);
}

}  // namespace
}  // namespace forms
