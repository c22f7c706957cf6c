#pragma once
// The clip image pipeline: what a photo or a video frame goes through before it is
// drawn. A picture is reduced to what the output needs, turned by quarter turns, cut to
// the crop, colour-filtered and, inside a slideshow-template block, fitted into the
// block's 4:3 slot with its border and background.
//
// Pictures are effect-layer images (y-up, one unit a pixel). The steps stay lazy where
// they only move or filter; the clip's picture requests render the finished chain once
// into a raster at the origin (materialize), so the renderers get a plain picture.
//
// Each function logs its own message and returns a null picture for a null input or one
// whose extent is narrower or lower than 0.01, so a failure travels down the chain.
//
// The geometry is exposed as plain functions of sizes, so the numbers can be checked
// without drawing: the reduced size, the slot canvas, the fill and background drawing
// rectangles and the border width.
//
// Threads: pure functions; any thread. Settings objects are read whole per field.

#include "platform/image/EffectImage.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <optional>

class FilterItem;
class ImageCropItem;
class PhotoBackItem;
class PhotoBorderItem;

namespace clip_pipeline {

// The slot ratio of a slideshow-template block.
constexpr double kStandardRatio = 1.3333333333333333;

// The size a picture of `extent` is reduced to for a target of `target`, when the part
// the crop keeps (extent times the crop's width and height ratios) is larger than the
// target in both directions: r = min(cw / W, ch / H), width = trunc(E.w / r) rounded up
// to a multiple of 4, height = width / (E.w / E.h), rounded to whole pixels. None when
// the picture is not reduced.
std::optional<QSize> reducedSize(
    const QSizeF& extent, double widthRatio, double heightRatio, const QSizeF& target);

// The canvas of the fill and background steps: the smaller of the smallest ratio-shaped
// frames around the picture and around the target.
QSizeF slotCanvasSize(const QSizeF& picture, double ratio, const QSizeF& target);
// Where the fill step draws the picture on the canvas: covering it, centred, cut off
// where it overflows.
QRectF fillRect(const QSizeF& picture, const QSizeF& canvas);
// Where the background step draws it: inside the canvas with its own proportions.
QRectF backgroundRect(const QSizeF& picture, const QSizeF& canvas);
// The border's width: the largest 4:3 frame in the picture, its width / 200 x 10 x ratio.
double borderWidth(const QSizeF& picture, double borderRatio);

// The picture drawn into a raster of its extent's size, at the origin; null for a null,
// empty or endless picture.
fm::EffectImage materialize(const fm::EffectImage& picture);

} // namespace clip_pipeline

// The reduction step (the clip operation precessImage): the picture drawn at
// reducedSize() when that applies, else the picture itself.
fm::EffectImage precessCIImage(const fm::EffectImage& image, const ImageCropItem& crop, const QSizeF& target);

// Quarter turns counter-clockwise (taken modulo 4). Odd turns first drop the top pixel
// row; the result's extent starts at the origin.
fm::EffectImage rotateCIImage(const fm::EffectImage& image, int32_t quarterTurns);

// "CIColorControls" with the filter's saturation, brightness and contrast; (1, 0, 1)
// gives back the very picture passed in.
fm::EffectImage filterCIImage(const fm::EffectImage& image, const FilterItem& filter);

// The crop's part of the picture, at the origin; the picture itself when not cropped.
fm::EffectImage cropCIImage(const fm::EffectImage& image, const ImageCropItem& crop);

// The picture fitted to a slot of `ratio` for the target size: keepRatio false fills the
// canvas and then draws the border; true draws the border and then lays the picture on
// the back colour (or transparency when the back is off).
fm::EffectImage standardRatioCIImage(const fm::EffectImage& image, bool keepRatio,
    const PhotoBorderItem& border, const PhotoBackItem& back, double ratio, const QSizeF& target);
