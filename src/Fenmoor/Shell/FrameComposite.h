#pragma once
// The text track's overlay laid over a frame (source-over), as the preview shows it and
// the export writes it. A null overlay leaves the frame as it is; only the overlay's
// extent is drawn.
//
// A frame handed over whole (moved in) is drawn on in place; a frame the caller still
// holds is copied first, as a QImage is. An opaque frame (RGB32) comes back RGB32.
//
// Threads: any (the export calls it on the work thread).

#include "platform/image/EffectImage.h"

#include <QImage>

namespace fm {

QImage compositeTextOverlay(QImage frame, const EffectImage& overlay);

} // namespace fm
