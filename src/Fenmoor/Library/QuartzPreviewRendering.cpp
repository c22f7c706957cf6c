/*
 * Makes, feeds and reads the renderer of one hover. The dictionary from hoverRenderInformation
 * goes into a session; setUp passes it to the factory and sets the inputs that the template's type
 * needs, and frame then writes "Time", renders and takes a snapshot. A factory that fails leaves
 * renderer_ null, which frame answers with a null image, so no error is reported to the caller.
 */
#include "Fenmoor/Library/QuartzPreviewRendering.h"

#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/ResourcePaths.h"

#include <QVariantList>

#include <algorithm>

namespace fm::library {

namespace {

class TollmerPreviewRenderer : public PreviewRenderer {
public:
    explicit TollmerPreviewRenderer(std::unique_ptr<TollmerRenderer> renderer)
        : renderer_(std::move(renderer))
    { }
    bool setValue(const QVariant& value, const QString& inputKey) override
    {
        return renderer_->setValue(value, inputKey);
    }
    bool renderAtTime(double time) override { return renderer_->renderAtTime(time); }
    QImage snapshotImage() const override { return renderer_->snapshotImage(); }

private:
    std::unique_ptr<TollmerRenderer> renderer_;
};

// The theme's "BestCount" as a count of pictures; 0 when missing or not a number.
int bestCount(const QVariantMap& information)
{
    bool ok = false;
    // A count of 500 becomes 64; -2, a missing key or text that is not a number gives 0.
    const qlonglong n = information.value(QStringLiteral("BestCount")).toLongLong(&ok);
    // A theme shows a handful of pictures; a silly count must not allocate the world.
    return ok && n > 0 ? static_cast<int>(std::min<qlonglong>(n, 64)) : 0;
}

} // namespace

PreviewRendererFactory catalogueRendererFactory(std::shared_ptr<const RenderController> catalogue)
{
    // The closure owns a share of the catalogue, so a copy of the factory held by a queued block
    // keeps the catalogue alive.
    return [catalogue = std::move(catalogue)](
               const QVariantMap& information) -> std::unique_ptr<PreviewRenderer> {
        if (!catalogue) {
            return nullptr;
        }
        std::unique_ptr<TollmerRenderer> renderer = catalogue->renderWithInformation(information);
        if (!renderer) {
            return nullptr;
        }
        return std::make_unique<TollmerPreviewRenderer>(std::move(renderer));
    };
}

QVariantMap hoverRenderInformation(const QVariantMap& templateInformation)
{
    QVariantMap info = templateInformation;
    // insert replaces any size the template already carries, but only in the copy.
    info.insert(QStringLiteral("RenderingWidth"), kPreviewWidth);
    info.insert(QStringLiteral("RenderingHeight"), kPreviewHeight);
    return info;
}

QImage SamplePictures::named(const QString& name)
{
    const auto it = cache_.find(name);
    if (it != cache_.end()) {
        return it->second;
    }
    QImage image;
    const QString path = fm::ResourcePaths::pathForResource(name);
    if (!path.isEmpty()) {
        ++loads_;
        image.load(path);
    }
    // A missing or unreadable picture is cached as a null image as well, so later hovers do not
    // look for it again.
    cache_.emplace(name, image);
    return image;
}

QImage SamplePictures::preview(int index)
{
    return named(QStringLiteral("Preview%1.jpg").arg(index));
}

QImage SamplePictures::transitionImageA()
{
    return named(QStringLiteral("TransitionImageA.png"));
}

QImage SamplePictures::transitionImageB()
{
    return named(QStringLiteral("TransitionImageB.png"));
}

void QuartzHoverSession::setUp(const PreviewRendererFactory& factory, SamplePictures& samples)
{
    renderer_ = factory ? factory(information_) : nullptr;
    if (!renderer_) {
        return;
    }
    if (quartzType_ == 0) {
        // A "BestCount" of 3 gives Preview0.jpg to Preview2.jpg in order; with a count of 0 the
        // input is still set, to an empty list.
        QVariantList images;
        const int count = bestCount(information_);
        for (int i = 0; i < count; ++i) {
            images.push_back(QVariantMap {{QStringLiteral("Image"), samples.preview(i)}});
        }
        renderer_->setValue(images, QStringLiteral("Images"));
    } else if (quartzType_ == 3) {
        renderer_->setValue(samples.transitionImageA(), QStringLiteral("ImageA"));
        renderer_->setValue(samples.transitionImageB(), QStringLiteral("ImageB"));
    }
    renderer_->setValue(0.0, QStringLiteral("Time"));
}

QImage QuartzHoverSession::frame(double time)
{
    if (!renderer_) {
        return {};
    }
    renderer_->setValue(time, QStringLiteral("Time"));
    // The moment shown is chosen by the "Time" input alone, so it must be set before this call.
    if (!renderer_->renderAtTime(0.0)) {
        return {};
    }
    return renderer_->snapshotImage();
}

} // namespace fm::library
