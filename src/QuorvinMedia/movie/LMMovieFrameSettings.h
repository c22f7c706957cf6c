#pragma once
// LMMovieFrameSettings: the picture settings of a movie's frames, as one value: crop,
// pixel-aspect display size, rotation and mirroring, colour controls, named effect, zoom
// type, output frame size, and the subtitles in force for the current frame. Copied
// whole between threads (see LMMovieFrameImage), never shared by reference.

#include "platform/image/EffectImage.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

struct LMMovieFrameSettings {
    QSizeF originSize; // size of the decoded picture
    QRectF cropRect; // used part of the decoded picture, in picture pixels
    QSizeF displaySize; // whole picture shown at this size (pixel aspect); width 0 = none
    QSizeF outputSize; // output frame
    int32_t zoomType = 5;
    bool hflip = false;
    bool vflip = false;
    float rotate = 0.0f; // degrees, counter-clockwise
    float saturation = 0.5f; // neutral 0.5
    float brightness = 0.5f; // neutral 0.5
    float contrast = 0.25f; // neutral 0.25
    float hue = 0.5f; // neutral 0.5
    float sharpness = 0.5f; // neutral 0.5
    float sharpness_scale_factor = 2.0f;
    QString effectName;

    // Set by the movie for the current frame.
    std::optional<QString> subtitleCurrentString;
    fm::EffectImage mediaSubtitleImage; // placed in picture coordinates (y-up)
};
