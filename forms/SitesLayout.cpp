#include "forms/SitesLayout.h"

#include <cmath>

namespace forms {

namespace {

// Below this client width the check boxes give their room to the buttons.
constexpr int kCheckBoxesShownFrom = 555;
// Room the top row needs, beyond the label and check boxes, before the group selector widens.
constexpr int kRoomForWideSelector = 584;
constexpr int kWideSelector = 92;
constexpr int kNarrowSelector = 47;
constexpr int kWideRecordButton = 52;
// Margins of the top row outside its controls.
constexpr int kTopRowGaps = 14;
// The ten buttons of the top row share what is left of it.
constexpr int kTopRowButtons = 10;
constexpr int kRightButtonCount = 7;
// Once the share passes these, the right buttons stop growing with it.
constexpr int kMediumRightButton = 46;
constexpr int kLargeRightButton = 64;
// A check box moves away from its neighbour only when the row has this much slack.
constexpr int kSlackBeforeSpreading = 20;

// Widths come from a floating-point division dropped toward zero, even below zero.
int truncatedDiv(int numerator, int denominator) {
    return static_cast<int>(std::trunc(static_cast<double>(numerator) / denominator));
}

void setWidths(std::array<Box*, 3> boxes, int width) {
    for (Box* box : boxes) box->width = width;
}

void setWidths(std::array<Box, 7>& boxes, int width) {
    for (Box& box : boxes) box.width = width;
}

}  // namespace

SitesGeometry SitesGeometry::design() {
    SitesGeometry g;
    g.Label_fz = {7, 8, 26, 13};
    g.DBLookupComboBox_fz = {34, 5, 92, 20};
    g.Button_zj = {130, 3, 46, 23};
    g.Button_shch = {177, 3, 46, 23};
    g.Button_bc = {224, 3, 46, 23};
    g.CheckBox_hh = {418, 7, 70, 13};
    g.CheckBox_qm = {491, 7, 58, 13};
    g.rightButtons = {{{554, 3, 43, 23},
                       {598, 3, 43, 23},
                       {642, 3, 43, 23},
                       {686, 3, 43, 23},
                       {730, 3, 43, 23},
                       {774, 3, 43, 23},
                       {818, 3, 43, 23}}};
    g.DBGrid_bg = {1, 29, 350, 550};
    g.Label_zd = {362, 31, 30, 13};
    g.DBLookupComboBox_zhdfz = {526, 28, 92, 20};
    g.Label_ss = {627, 32, 26, 13};
    g.DBComboBox_sszd = {657, 27, 49, 20};
    g.Label_bh = {737, 32, 26, 13};
    g.DBEdit_ssnr = {766, 28, 96, 21};
    g.Label_sites = {364, 55, 30, 13};
    g.DBMemo_sites = {395, 51, 473, 21};
    g.DBMemo_nr = {357, 76, 507, 503};
    g.checkBoxesVisible = true;
    g.gridColumnWidth = 251;
    return g;
}

void layoutSites(int clientWidth, int clientHeight, SitesGeometry& g) {
    const int cw = clientWidth;
    // Hidden check boxes keep their widths and still count in the sums below.
    const int wL = g.Label_fz.width;
    const int wH = g.CheckBox_hh.width;
    const int wQ = g.CheckBox_qm.width;

    g.DBLookupComboBox_fz.width =
        cw - wL - wH - wQ - kRoomForWideSelector > 0 ? kWideSelector : kNarrowSelector;
    const int wF = g.DBLookupComboBox_fz.width;

    int v = truncatedDiv(cw - wL - wF - wH - wQ - kTopRowGaps, kTopRowButtons);
    if (cw < kCheckBoxesShownFrom) {
        v = truncatedDiv(cw - wL - wF - kTopRowGaps, kTopRowButtons);
        g.checkBoxesVisible = false;
    } else {
        g.checkBoxesVisible = true;
    }

    // s is the pitch of the right buttons, which sit flush against the right edge.
    int s = v;
    const std::array<Box*, 3> recordButtons{&g.Button_zj, &g.Button_shch, &g.Button_bc};
    setWidths(recordButtons, v);
    setWidths(g.rightButtons, v);
    if (wF == kWideSelector) {
        setWidths(recordButtons, kWideRecordButton);
        s = truncatedDiv(cw - wL - wH - wQ - kRoomForWideSelector, kRightButtonCount);
    }
    if (v > kMediumRightButton) {
        s = kMediumRightButton;
        setWidths(g.rightButtons, kMediumRightButton);
    }
    if (v > kLargeRightButton) {
        s = kLargeRightButton;
        setWidths(g.rightButtons, kLargeRightButton);
    }
    for (int i = 0; i < kRightButtonCount; ++i) {
        g.rightButtons[i].left = cw - (kRightButtonCount - i) * s - 3;
    }

    g.DBGrid_bg.height = clientHeight - 30;

    g.Label_fz.left = 3;
    g.DBLookupComboBox_fz.left = g.Label_fz.right() + 1;
    g.Button_zj.left = g.DBLookupComboBox_fz.right() + 2;
    g.Button_shch.left = g.Button_zj.right();
    g.Button_bc.left = g.Button_shch.right();

    g.DBGrid_bg.width = g.Button_bc.right() - 1;
    g.gridColumnWidth = g.DBGrid_bg.width;

    g.CheckBox_hh.left = g.DBGrid_bg.right() + 3;
    g.CheckBox_qm.left = g.CheckBox_hh.right();

    g.Label_zd.left = g.CheckBox_hh.left + 3;
    g.DBLookupComboBox_zhdfz.left = g.Label_zd.right();
    g.DBLookupComboBox_zhdfz.width = wF;

    g.Label_ss.left = g.DBLookupComboBox_zhdfz.right() + 3;
    g.DBComboBox_sszd.left = g.Label_ss.right() + 3;
    g.Label_bh.left = g.DBComboBox_sszd.right() + 3;
    g.DBEdit_ssnr.left = g.Label_bh.right() + 3;
    g.DBEdit_ssnr.width = cw - g.DBEdit_ssnr.left - 4;

    g.Label_sites.left = g.Label_zd.left;
    g.DBMemo_sites.left = g.Label_sites.right();
    g.DBMemo_sites.width = cw - g.DBMemo_sites.left - 4;

    g.DBMemo_nr.left = g.CheckBox_hh.left;
    g.DBMemo_nr.height = clientHeight - 77;
    g.DBMemo_nr.width = cw - g.DBMemo_nr.left - 2;

    if (g.rightButtons[0].left - g.CheckBox_qm.right() > kSlackBeforeSpreading) {
        g.CheckBox_qm.left = g.CheckBox_hh.right() + 10;
    }
}

}  // namespace forms
