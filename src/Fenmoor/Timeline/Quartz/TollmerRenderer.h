#pragma once
// TollmerRenderer: the offscreen renderer of one template composition at a fixed output
// size, with an optional luminance-sharpening pass ("CISharpenLuminance" at
// "inputSharpness" 0.4) for the pictures the slideshow renderers make with it.
//
// Use: set the composition's inputs with setValue(value, key), renderAtTime(), then take
// snapshotImage() (and read outputs such as "Indexs" with valueForOutputKey()). The
// composition animates from its "Time" input; the time handed to renderAtTime() is the
// composition's own clock.
//
// Threads: one thread at a time per renderer (the serial work thread for frames, the GUI
// thread for editors); renderers are independent of each other. Ownership: the factory
// returns it to the caller (std::unique_ptr); snapshots are values.
//
// Failure: initOffScreenWithSize() logs "Invilidate Size" and returns null when the width
// or the height is below 0.01, and returns null without a composition.

#include "platform/composition/CompositionRenderer.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSizeF>
#include <QVariant>

#include <memory>

class TollmerRenderer {
public:
    // initOffScreenWithSize:colorSpace:composition: (the colour space is always sRGB).
    static std::unique_ptr<TollmerRenderer> initOffScreenWithSize(
        const QSizeF& size, std::shared_ptr<const fm::Composition> composition);
    virtual ~TollmerRenderer() = default;

    // setValue:forInputKey:. False when the composition has no such input or the value
    // does not suit it.
    bool setValue(const QVariant& value, const QString& inputKey);
    QVariant valueForInputKey(const QString& inputKey) const;
    QVariant valueForOutputKey(const QString& outputKey) const;

    // renderAtTime:arguments: renders a frame at the output size.
    bool renderAtTime(double time);
    // The last frame rendered (premultiplied ARGB32, output size); null before the first.
    QImage snapshotImage() const { return frame_; }

    // The picture sharpened by the renderer's filter, or a null picture when sharpening
    // is off or the picture is null.
    fm::EffectImage sharpenImageOn(const fm::EffectImage& image) const;

    bool bBeSharpen() const { return bBeSharpen_; }
    void setBBeSharpen(bool on) { bBeSharpen_ = on; }
    double dSharpeness() const { return dSharpeness_; }
    void setDSharpeness(double sharpness) { dSharpeness_ = sharpness; }

    QSize renderSize() const { return size_; }
    const fm::Composition& composition() const { return renderer_.composition(); }

protected:
    TollmerRenderer(const QSize& size, std::shared_ptr<const fm::Composition> composition);

private:
    fm::CompositionRenderer renderer_;
    QSize size_;
    QImage frame_;
    bool bBeSharpen_ = true;
    double dSharpeness_ = 0.4;
    // The filter's defaults, fetched once: the effect layer's "CISharpenLuminance".
    QVariantMap oSharpenFilter_;
};
