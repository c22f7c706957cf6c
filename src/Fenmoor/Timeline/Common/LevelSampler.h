#pragma once
// LevelSampler: draws a prepared level of a pan-and-zoom into a frame, scaled and moved
// by exact amounts: bilinear, with each sample's position kept to 1/256 of a pixel.
//
// Why not QPainter: its fast bilinear paths keep the position to 1/16 of a pixel. At a
// scale near a simple fraction (4/5, 5/4) every pixel of a small detail then rounds the
// same way, and the detail jumps by up to 1/30 of a pixel from one frame to the next:
// a slow zoom shakes. Here the rounding is sixteen times finer.
//
// The frame's rows are drawn in bands on every core (fm::parallelBands), each band with
// its own cache of level rows, so a frame comes out the same however it is cut.
//
// Plain functions; any thread; `frame` must not be touched by another thread while it is
// drawn. The frame is premultiplied ARGB32 with rows from the top;
// the level is drawn in y-up coordinates like the effect layer's (a level pixel (0, 0)
// is its bottom-left one). Outside the level the frame is transparent.

#include <QImage>

class LevelSampler {
public:
    struct Placement {
        double scaleX; // frame pixels per level pixel
        double scaleY;
        double dx; // where the level's bottom-left corner lands, y up
        double dy;
        bool overBlack = false; // the frame laid over black: opaque, black outside the level
    };

    // Writes the placed level over every pixel of `frame`.
    static void draw(const QImage& level, const Placement& placement, QImage& frame);
    // Writes the first placed level blended towards the second by weight / 256 (0..256).
    static void drawBlend(const QImage& first, const Placement& firstPlacement, const QImage& second,
        const Placement& secondPlacement, int weight, QImage& frame);
};
