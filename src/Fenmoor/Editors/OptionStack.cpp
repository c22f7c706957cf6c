/*
 * Holds the fixed tables of the option panels and computes where a set of them lies. A type
 * selects a list of kinds, and the header heights of those kinds, in the same order, go to
 * stackPanels, which returns one frame for each height.
 */
#include "Fenmoor/Editors/OptionStack.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fm::editors {

namespace {

using K = PanelKind;
// The returned spans point into these arrays, which live as long as the program, so callers need
// not copy them.
constexpr std::array<K, 4> kPhotoPanels {K::Motion, K::Transition, K::Filter, K::Mask};
constexpr std::array<K, 4> kTextPhotoPanels {K::PhotoText, K::TextMotion, K::Transition, K::Mask};
constexpr std::array<K, 3> kSlideshowPanels {K::Slideshow, K::Transition, K::Background};
constexpr std::array<K, 1> kSlideshowPhotoPanels {K::Filter};
constexpr std::array<K, 2> kTextPanels {K::NormalText, K::Template};

} // namespace

const PanelInfo& panelInfo(PanelKind kind)
{
    // Entries are indexed by the enum's value without a range check: their order must match
    // PanelKind.
    static const std::array<PanelInfo, kPanelCount> infos {{
        {QStringLiteral("Motion:"), 200},
        {QStringLiteral("Transition:"), 176},
        {QStringLiteral("Filter:"), 144},
        {QStringLiteral("Mask:"), 150},
        {QStringLiteral("Slideshow:"), 230},
        {QStringLiteral("Background:"), 200},
        {QStringLiteral("Text:"), 200},
        {QStringLiteral("Motion:"), 180},
        {QStringLiteral("Text:"), 219},
        {QStringLiteral("Template:"), 176},
    }};
    return infos[static_cast<size_t>(kind)];
}

std::span<const PanelKind> panelsOfEditType(int32_t type)
{
    switch (type) {
    case ItemEditTypePhoto:
    case ItemEditTypeVideo:
        return kPhotoPanels;
    case ItemEditTypeTextPhoto:
        return kTextPhotoPanels;
    case ItemEditTypeSlideshow:
        return kSlideshowPanels;
    case ItemEditTypeSlideshowPhoto:
        return kSlideshowPhotoPanels;
    case ItemEditTypeText:
        return kTextPanels;
    default:
        return {};
    }
}

StackLayout stackPanels(const std::vector<int64_t>& heights, double visibleHeight, double width)
{
    StackLayout layout;
    double total = 0;
    for (const int64_t h : heights) {
        total += static_cast<double>(std::max<int64_t>(h, 0));
    }
    // With heights 200, 20, 0, 150 the total is 370. A visible height of 400.6 gives 400 and y
    // values 200, 180, 180, 30; one of 300 gives 370 and 170, 150, 150, 0, so the area scrolls.
    layout.contentHeight = visibleHeight > total ? std::trunc(visibleHeight) : total;
    double above = 0;
    for (const int64_t hh : heights) {
        const double h = static_cast<double>(std::max<int64_t>(hh, 0));
        layout.frames.push_back({0, layout.contentHeight - above - h, width, h});
        above += h;
    }
    return layout;
}

} // namespace fm::editors
