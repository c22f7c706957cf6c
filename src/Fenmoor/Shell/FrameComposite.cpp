#include "FrameComposite.h"

namespace fm {

QImage compositeTextOverlay(QImage frame, const EffectImage& overlay)
{
    if (frame.isNull() || overlay.isNull()) {
        return frame;
    }
    QImage out = std::move(frame).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The overlay's extent is y-up; only whole frame pixels under it are drawn.
    overlay.drawOver(out);
    return out;
}

} // namespace fm
