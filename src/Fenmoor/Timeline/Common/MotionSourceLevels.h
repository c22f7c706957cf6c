#pragma once
// MotionSourceLevels: a clip's picture made ready, once per clip, for a pan-and-zoom
// drawn frame after frame at changing scales, so that the motion glides instead of
// shaking or shimmering.
//
// prepare() renders the picture once (its crop, turn and colour filter included) and
// reduces it with an area filter to the largest scale the motion will ever draw it at:
// detail finer than any frame can show is gone before the first frame, and no frame
// samples the full photo again. When the motion zooms by more than a factor of sqrt(2),
// further levels follow, each sqrt(2) smaller, down to the smallest scale needed.
//
// placed() draws the picture at one frame's scale and position, exactly (never rounded to
// whole pixels): bilinear from the level just above that scale, so each level is reduced
// by at most sqrt(2) and sampling never skips pixels. Between two levels the frame blends
// both by where its scale lies between them, so fine detail fades continuously as the
// picture shrinks instead of jumping when one level takes over from the next.
//
// Threads: one thread at a time (the renderer's). Failure: a null picture or one that
// cannot be rendered leaves the levels empty, and placed() then returns a null image.

#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSizeF>

#include <vector>

class MotionSourceLevels {
public:
    // Each level is this much smaller than the one before.
    static constexpr double kLevelStep = 0.70710678118654752;

    // Levels for a picture that will be drawn at scales from smallestScale to
    // largestScale (output pixels per picture pixel).
    void prepare(const fm::EffectImage& picture, double largestScale, double smallestScale);
    // The picture itself as the one level, used as it is: a video frame, replaced every
    // frame, is drawn straight from the frame.
    void prepareDirect(const fm::EffectImage& picture);
    void clear();

    bool isEmpty() const { return levels_.empty(); }
    int levelCount() const { return static_cast<int>(levels_.size()); }
    // The size of the picture prepared, in its own pixels: the unit of placed().
    const QSizeF& pictureSize() const { return pictureSize_; }

    // The picture scaled by `scale` with its bottom-left corner moved to (dx, dy), in the
    // y-up space of an output of `output` size. Transparent where the picture is not.
    fm::EffectImage placed(double scale, double dx, double dy, const QSizeF& output);

private:
    struct Level {
        fm::EffectImage image; // bottom-left at the origin
        double nominalScale; // the scale of the picture this level stands for
        QSizeF pixels; // its size
    };

    fm::EffectImage levelPlaced(const Level& level, double scale, double dx, double dy) const;
    // out = out + (b - out) * weightOfB, both premultiplied ARGB32 of one size.
    static void blendInto(QImage& out, const QImage& b, double weightOfB);

    std::vector<Level> levels_;
    QSizeF pictureSize_;
    QImage scratchA_; // reused between frames when nobody else holds them
    QImage scratchB_;
};
