#pragma once
// Helpers for the rendering tests: a clip whose pictures are given (and whose requests
// are recorded), a template folder of small fixture compositions (a dissolve, a theme
// with its index composition, a title), and measurements on rendered frames.

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/image/EffectImage.h"
#include "support/fixtures.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

namespace fmtest {

// A photo (or, with kind 1, a video) clip whose pictures come from `pictureAt`.
class FakeClip : public PhotoLineItem {
public:
    struct Request {
        QString kind; // "smallMotion", "sourceMotion", "smallSlideshow", "sourceSlideshow"
        double seconds;
        QSizeF size;
    };

    explicit FakeClip(
        std::function<QImage(double)> pictureAt, int32_t kind = kPhotoLinePhoto, double videoLength = 0);
    static std::shared_ptr<FakeClip> photo(const QImage& picture);
    static std::shared_ptr<FakeClip> video(double length, std::function<QImage(double)> frameAt);

    QString archiveClassName() const override { return QStringLiteral("FakeRenderClip"); }
    double videoLength() const override { return videoLength_; }
    fm::EffectImage sourceMotionCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage smallMotionCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage sourceSlideshowCIImageAtTime(double seconds, const QSizeF& size) const override;
    fm::EffectImage smallSlideshowCIImageAtTime(double seconds, const QSizeF& size) const override;

    // Sets the motion: states, reference frame, timing (duration, end, fades).
    void setMotion(const _MotionStatus_& start, const _MotionStatus_& end, bool small);
    void setTiming(double duration, double endAt, double fadeIn, double fadeOut);
    void setTransition(
        bool used, double seconds, const QString& name = QStringLiteral("Fixture Dissolve.qtz"));

    mutable std::vector<Request> requests;

private:
    fm::EffectImage answer(const char* kind, double seconds, const QSizeF& size) const;

    std::function<QImage(double)> pictureAt_;
    double videoLength_;
};

// A resource folder holding the fixture templates, and the catalogue loaded from it.
class FixtureTemplates {
public:
    FixtureTemplates();
    const RenderController& catalogue() const { return *catalogue_; }
    QString path() const { return dir_.path(); }

private:
    void writeTemplate(const QString& folder, const QString& name, const QString& plistBody,
        const QList<std::pair<QString, QString>>& files);

    TempDir dir_;
    std::unique_ptr<RenderController> catalogue_;
};

// A picture filled with one colour.
QImage solid(const QColor& color, const QSize& size);
// The picture rendered over (0, 0, w, h), y up.
QImage renderFrame(const fm::EffectImage& image, const QSizeF& size);
// The colour at output pixel (x, y), y up from the bottom row.
QColor colorAt(const QImage& frame, int x, int yUp);
// Luma, 0..255.
double luma(QRgb pixel);
// The centroid (y up, pixel centres at +0.5) of a bright spot on a flat `background`
// level, weighed by the luma above that level inside the circle around `near`.
QPointF spotCentroid(const QImage& frame, QPointF near, double radius, double background);

} // namespace fmtest
