#pragma once
// TextRenderer: a text-title composition driven through its ports "Time" (the ratio
// 0..1 of the clip), "Content", "FontName", "FontSize", "FontColor", "MoveIn", "MoveOut"
// (the fractions of the clip at which the title has moved in and starts to move out),
// "X" and "Y" (the title's centre, fractions of the frame), rendered offscreen at the
// output size. Titles are not sharpened.
//
// Threads: one thread at a time (the serial work thread, or the GUI thread for text
// frames during preview, under the text play control's lock). Ownership: owns its inner
// renderer; snapshots are values. Failure: without a frame the snapshot is null.

#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Quartz/TollmerRenderer.h"
#include "platform/image/EffectImage.h"

#include <cstdint>
#include <memory>
#include <utility>

class TextRenderer {
public:
    // Around a renderer made by the template factory (its sharpening switched off); null
    // for a null renderer.
    static std::unique_ptr<TextRenderer> withRenderer(std::unique_ptr<TollmerRenderer> renderer);

    explicit TextRenderer(std::unique_ptr<TollmerRenderer> renderer);

    // setupWith:Type: the clip's text, font, move spans and position (the render type
    // does not matter to a title).
    void setupWith(const TextLineItem& item, int32_t type);
    // Every text port back to nothing.
    void clear();
    // The title at a ratio 0..1 of the clip.
    fm::EffectImage snapshotCIImageAtTime(double ratio);

    // "MoveIn" and "MoveOut" for move spans of `moveIn` and `moveOut` seconds in a clip of
    // `duration` seconds: MoveIn = min(1, moveIn / d), MoveOut = max(MoveIn, 1 - moveOut
    // / d). A duration that is not a positive number gives (1, 1): the title stands still;
    // spans that are not non-negative numbers count as 0.
    static std::pair<double, double> moveFractions(double moveIn, double moveOut, double duration);

    TollmerRenderer& renderer() const { return *renderer_; }

private:
    std::unique_ptr<TollmerRenderer> renderer_;
};
