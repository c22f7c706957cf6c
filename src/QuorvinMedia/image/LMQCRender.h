#pragma once
// LMQCRender: renders a composition offscreen at a fixed whole-pixel size (the size
// given, truncated), on the CPU through fm::CompositionRenderer. Inputs are set and read
// by port name, the composition's own clock follows renderAtTime, and the last frame is
// handed out as a QImage (premultiplied ARGB32), an effect-layer image or an
// LMDataImage (straight alpha).
//
// Threads: one thread at a time. Ownership: snapshots are independent values.
// Failure: renderWithSize gives null for a composition that cannot be loaded or a size
// below one pixel; a port the composition lacks, or a value of the wrong kind, is
// refused (false, logged); snapshots before the first render are null.

#include "QuorvinMedia/image/LMDataImage.h"
#include "QuorvinMedia/image/LMQCComposition.h"
#include "platform/composition/CompositionRenderer.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class LMQCRender {
public:
    static std::shared_ptr<LMQCRender> renderWithSize(
        const QSizeF& size, const std::shared_ptr<LMQCComposition>& composition);

    LMQCRender(const QSizeF& size, std::shared_ptr<LMQCComposition> composition);
    // Makes the renderer of the composition at the render size; false when it cannot.
    bool loadRender();
    bool isValid() const { return render_ != nullptr; }
    // The pixel size: the size given, truncated to whole pixels.
    QSize size() const { return pixelSize_; }
    QSizeF render_size() const { return render_size_; }
    std::shared_ptr<LMQCComposition> composition() const { return composition_; }

    bool setValueForInputKey(const QVariant& value, const QString& key);
    QVariant valueForInputKey(const QString& key) const;
    QVariant valueForOutputKey(const QString& key) const;
    // Sets the composition's clock to `time` seconds and renders; the arguments are
    // accepted for callers that pass them and change nothing. False when not valid.
    bool renderAtTime(double time, const QVariantMap& arguments = {});

    QImage snapshotImage() const { return frame_; }
    fm::EffectImage snapshotCIImage() const;
    std::shared_ptr<LMDataImage> snapshotDataImage() const;

private:
    QSizeF render_size_;
    QSize pixelSize_;
    std::shared_ptr<LMQCComposition> composition_;
    std::unique_ptr<fm::CompositionRenderer> render_;
    QImage frame_;
};
