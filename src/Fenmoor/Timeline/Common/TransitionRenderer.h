#pragma once
// TransitionRenderer: a transition composition driven through its ports "Time",
// "BackgroundImage", "ImageA" (the outgoing picture) and "ImageB" (the incoming one),
// rendered offscreen at the output size. The composition animates from "Time", the
// ratio 0..1 of the transition; it is rendered at composition time 0.
//
// The pictures handed in are made ready once, when they are set (the composition keeps
// them rasterised), so every frame of the transition only composes them.
//
// Threads: one thread at a time (the serial work thread). Ownership: owns its inner
// renderer; snapshots are values. Failure: without an inner renderer (a template that
// was not found) every snapshot is null and snapshotImageAtTime() an empty image.

#include "Fenmoor/Timeline/Quartz/TollmerRenderer.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QSizeF>
#include <QVariant>

#include <memory>

class TransitionRenderer {
public:
    // initOffScreenWithSize:colorSpace:composition: (null for a size below 0.01 or no
    // composition).
    static std::unique_ptr<TransitionRenderer> initOffScreenWithSize(
        const QSizeF& size, std::shared_ptr<const fm::Composition> composition);
    // Around a renderer made by the template factory; null for a null renderer.
    static std::unique_ptr<TransitionRenderer> withRenderer(std::unique_ptr<TollmerRenderer> renderer);

    explicit TransitionRenderer(std::unique_ptr<TollmerRenderer> renderer);
    ~TransitionRenderer();
    TransitionRenderer(const TransitionRenderer&) = delete;
    TransitionRenderer& operator=(const TransitionRenderer&) = delete;

    bool setValue(const QVariant& value, const QString& inputKey);
    void updateBackground(const fm::EffectImage& image);
    void updateImageA(const fm::EffectImage& image);
    void updateImageB(const fm::EffectImage& image);
    // The three pictures at once; a null outgoing picture becomes black the size of the
    // incoming one (the transition of the first block starts from black).
    void setupImages(
        const fm::EffectImage& background, const fm::EffectImage& outgoing, const fm::EffectImage& incoming);
    // "Time", "BackgroundImage", "ImageA" and "ImageB" back to nothing.
    void clear();

    // The frame at a ratio 0..1 of the transition; null when nothing was rendered.
    fm::EffectImage snapshotCIImageAtTime(double ratio);
    // The last frame rendered.
    fm::EffectImage snapshotCIImage() const;
    // The frame as a plain image; an empty image when none could be made.
    QImage snapshotImageAtTime(double ratio);

    // Kept for the callers that set it; a transition is never sharpened.
    bool bBeSharpen() const { return bBeSharpen_; }
    void setBBeSharpen(bool on) { bBeSharpen_ = on; }

    TollmerRenderer* renderer() const { return renderer_.get(); }

private:
    std::unique_ptr<TollmerRenderer> renderer_;
    bool bBeSharpen_ = false;
};
