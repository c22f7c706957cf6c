#pragma once
// ImageExtention: the moves and compositing the renderers and the clip image pipeline
// apply to effect-layer images on every frame.
//
// Threads: effect images are immutable values; any thread may call these.
// Failure: as the effect layer's own operations: a null image stays null, and an
// unknown filter name gives a null image (logged).

#include "platform/image/EffectImage.h"

#include <QColor>
#include <QSizeF>
#include <QString>

class ImageExtention {
public:
    static fm::EffectImage translateImageWithSize(const fm::EffectImage& image, const QSizeF& offset);
    // Scaled about the origin: width by offset.width(), height by offset.height().
    static fm::EffectImage scaleImageWithSize(const fm::EffectImage& image, const QSizeF& factors);
    // Counter-clockwise about the origin, in radians.
    static fm::EffectImage rotateImageWithAngle(const fm::EffectImage& image, float radians);
    // The named filter with "inputImage" = image and "inputBackgroundImage" = background.
    static fm::EffectImage composition(
        const QString& filterName, const fm::EffectImage& image, const fm::EffectImage& background);
    static fm::EffectImage sourceOverImage(const fm::EffectImage& image, const fm::EffectImage& background);
    static fm::EffectImage sourceInImage(const fm::EffectImage& image, const fm::EffectImage& background);
    // An endless image of the colour (ColorExtention::cicolor of it).
    static fm::EffectImage imagewithColor(const QColor& color);
};
