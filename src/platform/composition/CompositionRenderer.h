#pragma once
// CompositionRenderer: draws a Composition at its current input values into a picture of
// any size. Set the inputs (setInput: "Time", "ImageA", "Images", "Content", ...), then
// render; outputs such as a theme index's "Indexs" are read with output().
//
// Rendering is deterministic (the same inputs give the same pixels) and resolution
// independent: positions are fractions of the frame and sizes scale with its height, so a
// 100 x 75 preview and a 1920 x 1080 export show the same picture. An input that is absent
// or set to a null value draws its default: nothing for a picture, the declared default
// otherwise.
//
// Threads: a renderer is used by one thread at a time; any number of renderers, also of
// the same composition, may render at once on different threads. The pictures returned
// are the caller's. Failure: setInput() refuses (false, with a log line naming the
// composition and the port) an unknown port or a value of the wrong kind; render() of an
// empty size returns a null picture.

#include "platform/composition/Composition.h"

#include <QImage>
#include <QSize>
#include <QVariant>

#include <memory>
#include <vector>

namespace fm {

namespace composition {
class RenderState;
}

class CompositionRenderer {
public:
    explicit CompositionRenderer(std::shared_ptr<const Composition> composition);
    ~CompositionRenderer();
    CompositionRenderer(const CompositionRenderer&) = delete;
    CompositionRenderer& operator=(const CompositionRenderer&) = delete;

    // A renderer of the composition file, or null with *error set.
    static std::unique_ptr<CompositionRenderer> load(const QString& path, QString* error = nullptr);

    const Composition& composition() const { return *composition_; }

    // Numbers (any numeric QVariant), strings, colours (QColor or "#rrggbb"), pictures
    // (QImage or EffectImage) and picture lists (a QVariantList of QVariantMaps holding
    // the picture under "Image"; an entry without one is an empty slot). A null or
    // invalid QVariant restores the port's default.
    bool setInput(const QString& name, const QVariant& value);
    QVariant input(const QString& name) const;
    // Every input back to its default.
    void resetInputs();

    // The composition's own clock, seen by expressions as "clock". Templates animate from
    // their "Time" input; this exists for compositions that want both.
    void setClock(double seconds);

    QImage render(const QSize& size);
    // The same into `out`, reusing its buffer when it has the size and format.
    bool renderInto(QImage& out, const QSize& size);
    // Sets "Time" and renders.
    QImage renderAtTime(double time, const QSize& size);

    // An output at the current inputs: "Indexs" is a QVariantMap whose values are the
    // numbers (qint64) of the photo slots visible at "Time" for "Count" photos. Invalid
    // for a name the composition does not publish.
    QVariant output(const QString& name) const;

    // The photo slots the last render drew, in drawing order.
    const std::vector<int>& lastDrawnSlots() const;

private:
    std::shared_ptr<const Composition> composition_;
    std::unique_ptr<composition::RenderState> state_;
};

} // namespace fm
