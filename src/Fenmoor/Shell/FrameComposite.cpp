#include "FrameComposite.h"

namespace fm {

QImage compositeTextOverlay(QImage frame, const EffectImage& overlay)
{
    if (frame.isNull() || overlay.isNull()) {
        return frame;
    }
    // An opaque frame (RGB32, alpha bytes all 255) is drawn on as it lies, and stays
    // opaque: source-over keeps an opaque pixel opaque. Converting it would go over every
    // pixel.
    const bool opaque = frame.format() == QImage::Format_RGB32;
    QImage out = std::move(frame);
    if (opaque) {
        out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        out = std::move(out).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // The overlay's extent is y-up; only whole frame pixels under it are drawn.
    overlay.drawOver(out);
    if (opaque) {
        out.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return out;
}

} // namespace fm
