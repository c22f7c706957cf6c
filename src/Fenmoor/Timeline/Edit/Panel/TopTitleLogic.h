#pragma once
// TopTitleLogic: the state of an option panel's clickable header: open or closed, held
// by the mouse, answering clicks or not (not while the panel host animates). A release
// flips the expansion and asks for the host's restack, animated only when opening.
//
// Threads: GUI thread (a plain value object).

#include <cstdint>
#include <optional>

namespace fm::panel {

class TopTitleLogic {
public:
    static constexpr int64_t kClosedHeight = 20;

    bool bIsExpansion = true;
    bool bIsMouseDown = false;
    bool bEnable = true;
    int64_t iBackViewHight = 0; // the panel's height when open, header included

    // Held while enabled.
    void mouseDown()
    {
        if (bEnable) {
            bIsMouseDown = true;
        }
    }
    // While enabled: released, flipped; returns the animation flag to pass on (the new
    // expansion). Nothing while disabled.
    std::optional<bool> mouseUp()
    {
        if (!bEnable) {
            return std::nullopt;
        }
        bIsMouseDown = false;
        bIsExpansion = !bIsExpansion;
        return bIsExpansion;
    }
    // 0 while the panel is hidden, 20 while closed, else the open height.
    int64_t currentBackViewHeight(bool panelHidden) const
    {
        return panelHidden ? 0 : !bIsExpansion ? kClosedHeight : iBackViewHight;
    }
    // The arrow image of the state.
    const char* arrowImageName() const
    {
        if (bIsExpansion) {
            return bIsMouseDown ? "TitleBottomDown.png" : "TitleBottomUp.png";
        }
        return bIsMouseDown ? "TitleRightDown.png" : "TitleRightUp.png";
    }
};

} // namespace fm::panel
