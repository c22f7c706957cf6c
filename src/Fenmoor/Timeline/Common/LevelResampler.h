#pragma once
// LevelResampler: resizes a premultiplied ARGB32 picture with a Lanczos filter, for the
// prepared levels of a pan-and-zoom (MotionSourceLevels).
//
// Why not Qt's smooth scaling: an area filter at a ratio that is not a whole number
// averages a different share of neighbours into each pixel, so the result is sharper in
// some columns than in others, in a repeating pattern. A frame drawn from such a level at
// a nearby scale beats against that pattern and its fine detail flickers as the scale
// changes. A Lanczos filter treats every pixel alike (up to its ringing), so the levels
// carry no pattern of their own.
//
// Each channel is resized as its own plane by libswscale; colour channels are clamped
// to alpha afterwards, as the filter's small overshoots could break premultiplication.
// The channels are resized at the same time, each by a scaler of its own, and the pixel
// passes around them run in row bands (fm::parallelBands): the result is the same as one
// channel after another.
//
// A side reduced more than four times is first averaged by area to four times the size
// asked for: the scaler's filter is never longer than that.
//
// A plain function of its arguments; any thread. Failure: a null result for a null
// picture, an empty size or no memory for the result (never an exception); when the
// scaler cannot be set up the picture is resized by Qt.

#include <QImage>
#include <QSize>

class LevelResampler {
public:
    static QImage resized(const QImage& picture, const QSize& size);
};
