#pragma once
// SlideshowRenderer: a slideshow theme composition driven through its ports "Time" (the
// theme's own seconds), "BackgroundImage" and "Images" (one dictionary per photo slot,
// holding its picture under "Image" or nothing), rendered offscreen at the output size
// and sharpened (luminance, 0.4).
//
// Threads: one thread at a time (the serial work thread). Ownership: owns its inner
// renderer; snapshots are values. Failure: without a frame the snapshot is null.

#include "Fenmoor/Timeline/Quartz/TollmerRenderer.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QVariantList>

#include <memory>

class SlideshowRenderer {
public:
    // Around a renderer made by the template factory; null for a null renderer.
    static std::unique_ptr<SlideshowRenderer> withRenderer(std::unique_ptr<TollmerRenderer> renderer);

    explicit SlideshowRenderer(std::unique_ptr<TollmerRenderer> renderer);

    bool setValue(const QVariant& value, const QString& inputKey);
    void updateBackground(const QImage& image);
    void updateImages(const QVariantList& slotImages);
    // "Time", "BackgroundImage" and "Images" back to nothing.
    void clear();

    // The theme at its own time `seconds`, sharpened. Sharpening switched off (never by
    // the application) gives the frame unsharpened rather than nothing.
    fm::EffectImage snapshotCIImageAtTime(double seconds);

    TollmerRenderer& renderer() const { return *renderer_; }

private:
    std::unique_ptr<TollmerRenderer> renderer_;
};
