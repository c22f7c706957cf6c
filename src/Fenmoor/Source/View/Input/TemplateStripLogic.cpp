/*
 * Finds the button under a click and toggles it within an exclusive group; a click that hits none
 * leaves the flags alone.
 */
#include "TemplateStripLogic.h"

namespace fm::look {

std::optional<TemplateStripLogic::Report> TemplateStripLogic::click(YPoint p, double viewHeight)
{
    for (auto b : {TemplateStripButton::Slide, TemplateStripButton::Trans, TemplateStripButton::Text}) {
        if (buttonRect(b, viewHeight).contains(p)) {
            const int i = static_cast<int>(b);
            // Read before the flags are cleared; otherwise a pressed button could not be released.
            const bool state = !down_[i];
            down_[0] = down_[1] = down_[2] = false;
            down_[i] = state;
            return Report {b, state};
        }
    }
    return std::nullopt;
}

} // namespace fm::look
