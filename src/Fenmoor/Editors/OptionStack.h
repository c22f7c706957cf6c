#pragma once
// OptionStack: the rules of the option panel host, without widgets: the ten option panels
// (their titles and open heights), the panel set of each ItemEditType in stacking order
// (also the order they are started and ended in), and how a set is stacked.
//
// Stacking is y-up in the host's content view: the content is as high as the panels'
// heights together, and at least as high as the visible area (cut to whole points); the
// panels hang from its top, the first at the top: panel i is at y = H - A - h, with A the
// heights above it.
//
// Threads: plain functions; any thread.

#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// The panel set the host shows (kept after editing ends; the main window reads it then).
enum ItemEditType : int32_t {
    ItemEditTypeNone = 0,
    ItemEditTypePhoto = 1, // a photo clip
    ItemEditTypeVideo = 2, // a video clip
    ItemEditTypeTextPhoto = 3, // a text card
    ItemEditTypeSlideshow = 4, // a slideshow-template block
    ItemEditTypeSlideshowPhoto = 5, // a photo or video inside a block
    ItemEditTypeText = 6, // a clip of the text track
};

namespace fm::editors {

// The ten panels, in the order the host creates them.
enum class PanelKind : int {
    Motion = 0,
    Transition,
    Filter,
    Mask,
    Slideshow,
    Background,
    PhotoText,
    TextMotion,
    NormalText,
    Template,
};
inline constexpr int kPanelCount = 10;
inline constexpr int kClosedPanelHeight = 20;

struct PanelInfo {
    QString title; // the header's title
    int openHeight; // header included
};
const PanelInfo& panelInfo(PanelKind kind);

// The panels of a type, top to bottom; none for 0 and unknown values.
std::span<const PanelKind> panelsOfEditType(int32_t type);

struct StackLayout {
    double contentHeight = 0; // H
    std::vector<YRect> frames; // one per panel of the set, y-up in the content
};

// The set's panels of these header heights (0 hidden, 20 closed, else open) stacked in
// a content view of `width` shown in a visible area `visibleHeight` high.
StackLayout stackPanels(const std::vector<int64_t>& heights, double visibleHeight, double width);

} // namespace fm::editors
