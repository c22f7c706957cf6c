#pragma once
// LMMovieImageSettings: the picture settings of a movie's frames, as one value: crop,
// pixel-aspect display size, mirroring and rotation, colour controls, named effect, zoom
// type, output frame size, watermark, subtitle style, and the subtitles in force for the
// current frame. LMMovieImage keeps one behind a lock and runs every frame with a copy
// taken whole, so a frame never mixes old and new settings.
//
// Threads: a plain value.

#include "QuorvinMedia/effects/LMSubtitleText.h"
#include "platform/image/EffectImage.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

// Sizes start at 0 x 0 (a default QSizeF is -1 x -1, which would read as a size).
struct LMMovieImageSettings {
    QSizeF originSize {0, 0}; // the decoded picture
    QRectF cropRect; // the used part of the decoded picture, in its pixels (y-up)
    QSizeF displaySize {0, 0}; // the whole picture shown at this size (pixel aspect); width 0 = none
    QSizeF outputSize {0, 0}; // the output frame
    int32_t zoomType = 5; // see LMFramePlacement
    bool hflip = false;
    bool vflip = false;
    float rotate = 0; // degrees, counter-clockwise, about the picture's centre
    float saturation = 0.5f; // 0..1, neutral 0.5
    float brightness = 0.5f; // 0..1, neutral 0.5
    float contrast = 0.25f; // neutral 0.25
    float hue = 0.5f; // 0..1, neutral 0.5
    float sharpness = 0.5f; // 0..1, neutral 0.5
    float sharpness_scale_factor = 2.0f; // multiplier of the sharpen amount
    QString effectName; // a named effect (EffectManager); empty = none
    fm::EffectImage watermark; // over the output frame, in output coordinates

    std::optional<QFont> subtitleFont;
    QColor subtitleColor; // invalid = not set
    std::optional<LMTextShadow> subtitleShadow;
    QColor subtitleBackgroundColor; // invalid = no box
    double subtitleBackgroundRadius = 0;
    float subtitlePosition = 0; // lower edge of the subtitle, as a fraction of the output height

    // Set by the movie for the current frame. The text subtitle is nullopt when no
    // subtitle is in force, which is not the same as an empty one (see LMMovieImage).
    std::optional<QString> subtitleCurrentString;
    fm::EffectImage mediaSubtitleImage; // a picture subtitle in picture coordinates
};
