#pragma once

#include <array>

namespace forms {

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
};

// Bounds of the main window's controls that its resize arithmetic reads and sets.
struct SitesGeometry {
    Box Label_fz, DBLookupComboBox_fz, Button_zj, Button_shch, Button_bc, CheckBox_hh, CheckBox_qm;
    std::array<Box, 7> rightButtons;  // Button_fz, Button_zt, Button_ys, Button_yh, Button_mm,
                                      // Button_gy, Button_tch
    Box DBGrid_bg, Label_zd, DBLookupComboBox_zhdfz, Label_ss, DBComboBox_sszd, Label_bh,
        DBEdit_ssnr, Label_sites, DBMemo_sites, DBMemo_nr;
    bool checkBoxesVisible = true;
    int gridColumnWidth = 251;
    static SitesGeometry design();  // every control at its design bounds
};

// Lays the main window out for a client area of the given size. Each step reads the widths and
// lefts left by the steps before it, so g must hold the current bounds (design() the first time).
void layoutSites(int clientWidth, int clientHeight, SitesGeometry& g);

}  // namespace forms
