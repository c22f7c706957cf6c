#pragma once
// TemplateStripLogic: the three toggle buttons of the template strip (slideshow themes,
// transitions, text themes), each 40 points wide and as high as the view, y-up. A click
// is tested against the buttons in that order with the one hit-test rule (left and
// bottom edges inside, right and top outside): the hit button's flag flips, the other
// two clear, and the new state of the hit button alone is reported. At most one button
// is pressed.
//
// Threads: GUI thread (a plain value object).

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <optional>

namespace fm::look {

enum class TemplateStripButton { Slide = 0, Trans = 1, Text = 2 };

class TemplateStripLogic {
public:
    static constexpr double kButtonWidth = 40.0;

    struct Report {
        TemplateStripButton button;
        bool state;
    };

    static YRect buttonRect(TemplateStripButton b, double viewHeight)
    {
        return YRect {kButtonWidth * static_cast<int>(b), 0, kButtonWidth, viewHeight};
    }

    // A click at a y-up point of a view of the given height.
    std::optional<Report> click(YPoint p, double viewHeight);

    bool isSlideDown_() const { return down_[0]; }
    bool isTransDown_() const { return down_[1]; }
    bool isTextDown_() const { return down_[2]; }
    bool isDown(TemplateStripButton b) const { return down_[static_cast<int>(b)]; }

private:
    bool down_[3] = {false, false, false};
};

} // namespace fm::look
