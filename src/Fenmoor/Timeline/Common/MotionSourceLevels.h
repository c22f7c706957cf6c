#pragma once
// MotionSourceLevels: a clip's picture made ready, once per clip, for a pan-and-zoom
// drawn frame after frame at changing scales, so that the motion glides instead of
// shaking or shimmering.
//
// Why: bilinear sampling blurs fine detail by how far each output pixel falls between
// source pixels. Drawn at exactly its own size, a picture moved by a fraction of a pixel
// is sharp at one frame and soft at the next, everywhere at once: the detail pulses. Drawn
// smaller by a clear factor, the fractions differ from pixel to pixel and the frame looks
// the same from one position to the next.
//
// So prepare() renders the picture once (its turn and colour filter included) into
// levels resized with a filter that treats every pixel alike (LevelResampler; an area
// filter at a fractional ratio would give each level a repeating pattern of sharper and
// softer columns of its own): the first at 1/kWorkingFactor of the largest scale any
// frame draws (within a pixel budget), each next one kLevelStep of the one before, down
// to the smallest scale needed. A frame then takes its level(s) at a factor between
// kLevelStep x kWorkingFactor and kWorkingFactor / kLevelStep of their size (0.835 to
// 0.925): never 1, nor 3/4 or 4/5, simple fractions whose few repeating sample positions
// pulse. Between two levels it blends both by where its scale lies between them, so detail
// fades continuously as the picture shrinks. The levels are drawn by LevelSampler, whose
// positions are exact to 1/256 of a pixel (never rounded to whole pixels).
//
// A motion that does not move (equal states) is prepared at exactly its scale, so a still
// picture is drawn without a second resampling. A video frame, new every frame, is drawn
// straight from the frame by the effect layer, and so are frames of a zoom so deep that
// they would draw the last level below half its size (kMaxLevels bounds the memory a clip
// takes).
//
// Threads: one thread at a time (the renderer's). Failure: a null picture or one that
// cannot be rendered leaves the levels empty, and placed() then returns a null image.

#include "Fenmoor/Timeline/Common/LevelSampler.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSizeF>

#include <vector>

class MotionSourceLevels {
public:
    static constexpr double kWorkingFactor = 0.879;
    static constexpr double kLevelStep = 0.95;

    // Levels for a picture that frames draw at scales from smallestScale to largestScale
    // (output pixels per picture pixel); `still` when every frame draws it alike. The
    // first level holds at most maxPixels pixels (beyond, frames enlarge it: a picture
    // magnified that much has no fine detail left to pulse).
    void prepare(const fm::EffectImage& picture, double largestScale, double smallestScale, bool still,
        double maxPixels);
    // The picture itself as the one level, used as it is: a video frame, replaced every
    // frame, is drawn straight from the frame.
    void prepareDirect(const fm::EffectImage& picture);
    void clear();

    bool isEmpty() const { return levels_.empty(); }
    int levelCount() const { return static_cast<int>(levels_.size()); }
    // The size of the picture prepared, in its own pixels: the unit of placed().
    const QSizeF& pictureSize() const { return pictureSize_; }
    // The scale of the picture each level stands for.
    double levelScale(int index) const { return levels_.at(static_cast<std::size_t>(index)).nominalScale; }

    // The picture scaled by `scale` with its bottom-left corner moved to (dx, dy), y up,
    // over the frame (0, 0, output): transparent where the picture is not. Prepared
    // levels are drawn by LevelSampler, whose positions are exact to 1/256 of a pixel.
    // With overBlack, the picture is laid over black where it can be at no cost; *opaque
    // then says it was (the frame is opaque), else the caller lays it over black.
    fm::EffectImage placed(double scale, double dx, double dy, const QSize& output, bool overBlack = false,
        bool* opaque = nullptr);

private:
    struct Level {
        fm::EffectImage image; // bottom-left at the origin (a video frame: as it came)
        QImage raster; // the prepared level's pixels; null for a video frame
        double nominalScale; // the scale of the picture this level stands for
    };

    LevelSampler::Placement placementOf(
        const Level& level, double scale, double dx, double dy, bool overBlack = false) const;
    void addLevel(const QImage& image, double nominalScale);

    std::vector<Level> levels_;
    QSizeF pictureSize_;
    bool direct_ = false; // one level drawn at any scale, by the effect layer
    QImage frame_; // reused from frame to frame when no snapshot still holds it
};
