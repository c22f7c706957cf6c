#pragma once
// The work-thread side of the template library's hover previews.
//
// One preview plays at a time. A hover makes a QuartzHoverSession; everything that
// touches its renderer runs as blocks on the serial work thread (OperationThreadQueue):
// the set-up (the renderer made from the template's dictionary at 100 x 75 and given its
// sample pictures and "Time" 0), each frame ("Time" set, rendered, the snapshot taken)
// and the release when the hover ends. Each block holds the session by shared pointer,
// so a session outlives the GUI's interest in it until its last block has run; the
// renderer itself is only ever made, fed, rendered and destroyed on the work thread.
//
// The sample pictures ("Preview%ld.jpg" for themes, "TransitionImageA.png" and
// "TransitionImageB.png" for transitions) are read from the resources once per library
// panel, on the work thread, the first time a hover needs them.
//
// Renderers come from a factory, so tests can count them and see where they are used;
// the application's factory makes TollmerRenderers through the RenderController.

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class RenderController;

namespace fm::library {

// What a hover renders with: the template renderer's own operations.
class PreviewRenderer {
public:
    virtual ~PreviewRenderer() = default;
    virtual bool setValue(const QVariant& value, const QString& inputKey) = 0;
    virtual bool renderAtTime(double time) = 0;
    virtual QImage snapshotImage() const = 0;
};

// Makes the renderer of a render-information dictionary; null when it cannot.
// Called on the work thread.
using PreviewRendererFactory
    = std::function<std::unique_ptr<PreviewRenderer>(const QVariantMap& information)>;

// The application's factory: RenderController::renderWithInformation.
PreviewRendererFactory catalogueRendererFactory(std::shared_ptr<const RenderController> catalogue);

// The preview size and the dictionary a hover's renderer is made from: a copy of the
// template's dictionary with "RenderingWidth" 100 and "RenderingHeight" 75.
inline constexpr int kPreviewWidth = 100;
inline constexpr int kPreviewHeight = 75;
QVariantMap hoverRenderInformation(const QVariantMap& templateInformation);

// The sample pictures, read on first use and kept. Work thread only, except loads().
class SamplePictures {
public:
    // "Preview%ld.jpg" with i; null when the resource is missing.
    QImage preview(int index);
    QImage transitionImageA();
    QImage transitionImageB();
    // How many files have been read (each at most once).
    int loads() const { return loads_.load(); }

private:
    QImage named(const QString& name);
    std::map<QString, QImage> cache_;
    std::atomic<int> loads_ {0};
};

// One hover's renderer. Made on the GUI thread, given its renderer on the work thread.
class QuartzHoverSession {
public:
    QuartzHoverSession(uint64_t serial, int32_t quartzType, QVariantMap information)
        : serial_(serial)
        , quartzType_(quartzType)
        , information_(std::move(information))
    { }

    uint64_t serial() const { return serial_; }

    // Work thread: makes the renderer and gives it its inputs by the template's type:
    // a theme "Images" ("BestCount" entries {"Image": sample i}, none without the key),
    // a transition "ImageA" and "ImageB"; every type "Time" 0.
    void setUp(const PreviewRendererFactory& factory, SamplePictures& samples);
    // Work thread: the frame at `time` ("Time" input; rendered at 0), or a null image
    // when there is no renderer (it failed, or the session was released).
    QImage frame(double time);
    // Work thread: the renderer goes.
    void release() { renderer_.reset(); }

private:
    const uint64_t serial_;
    const int32_t quartzType_;
    const QVariantMap information_;
    std::unique_ptr<PreviewRenderer> renderer_; // work thread only
};

} // namespace fm::library
