/*
 * Turns a photo, a motion and a length into numbered video frames. make() checks the options,
 * settles the motion as a dictionary, sets up the clip with it and puts the clip on a track that a
 * PlayControl reads; only then can frames be asked for. frame() maps an index to a time, takes the
 * picture from the PlayControl and converts it to YUV, and luma() copies the brightness out of
 * that result. The export size and converting flag are process-wide state: make() sets both, and
 * the destructor clears the flag.
 */
#include "measure/PhotoBlockFrames.h"

#include "Fenmoor/Motion/FrameGeometry.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ResourcePaths.h"
#include "platform/foundation/SharedState.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

// A rectangle of the photo (fractions, y down) as a pan-and-zoom state whose frame shows
// all of it, against the reference frame that covers the output.
QVariantMap stateOf(const QRectF& r, const QSizeF& photo, double aspect)
{
    const QRectF reference = fcMaxStretchFrame(QRectF(QPointF(0, 0), photo), aspect);
    // The larger ratio wins so that the rectangle fits on both axes: one that takes 0.6 of the
    // reference's width and 0.8 of its height gives zoom 0.8, and shows extra picture at the
    // sides.
    const double zoom = std::max(
        r.width() * photo.width() / reference.width(), r.height() * photo.height() / reference.height());
    // Fractions 0..1 become -1..1 about the photo's centre, with Y turned to point up: a centre at
    // (0.75, 0.25) gives X 0.5, Y 0.5.
    return {{"X", 2.0 * r.center().x() - 1.0}, {"Y", 1.0 - 2.0 * r.center().y()}, {"Zoom", zoom}};
}

} // namespace

QVariantList PhotoBlockFrames::standardMotions()
{
    // A missing key or a value of another type falls through the conversions to an empty list, so
    // callers see no motions rather than an error.
    return fm::PropertyList::readFile(fm::ResourcePaths::pathForResource("StandardKenBurns", "plist"))
        .toMap()
        .value("KenBurns")
        .toList();
}

QStringList PhotoBlockFrames::standardMotionNames()
{
    QStringList names;
    for (const QVariant& motion : standardMotions()) {
        names << motion.toMap().value("Name").toString();
    }
    return names;
}

QVariantMap PhotoBlockFrames::standardMotion(const QString& name)
{
    // The match is exact and case-sensitive, and the first of several equal names wins. An empty
    // map means not found, which make() relies on.
    for (const QVariant& motion : standardMotions()) {
        if (motion.toMap().value("Name").toString() == name) {
            return motion.toMap();
        }
    }
    return {};
}

std::unique_ptr<PhotoBlockFrames> PhotoBlockFrames::make(const Options& o, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    // Written as !(seconds > 0) so that NaN is refused too; isfinite then stops infinity, which
    // would break the frame count.
    if (o.size.width() < 16 || o.size.height() < 16 || !(o.seconds > 0) || !std::isfinite(o.seconds)) {
        return fail(QStringLiteral("the size must be at least 16 x 16 and the length above 0 s"));
    }
    QImageReader reader(o.photo);
    reader.setAutoTransform(true);
    const QSize photo = reader.size();
    // A format that cannot tell its size without decoding gives an invalid QSize, which counts as
    // empty and is refused here.
    if (!reader.canRead() || photo.isEmpty()) {
        return fail(QStringLiteral("the photo %1 cannot be read: %2").arg(o.photo, reader.errorString()));
    }
    QVariantMap motion;
    // A name takes precedence: with one given, from and to are ignored.
    if (!o.motion.isEmpty()) {
        motion = standardMotion(o.motion);
        if (motion.isEmpty()) {
            return fail(QStringLiteral("no standard motion is called \"%1\" (there are: %2)")
                            .arg(o.motion, standardMotionNames().join(", ")));
        }
    } else if (o.from && o.to && !o.from->isEmpty() && !o.to->isEmpty()) {
        const double aspect = double(o.size.width()) / o.size.height();
        motion = {{"QuartzType", "QuartzType_Motion"}, {"Name", "Custom"},
            {"FromInfo", stateOf(*o.from, QSizeF(photo), aspect)},
            {"ToInfo", stateOf(*o.to, QSizeF(photo), aspect)}};
    } else {
        return fail(QStringLiteral("give a motion's name, or both a start and an end rectangle"));
    }

    std::unique_ptr<PhotoBlockFrames> show(new PhotoBlockFrames);
    // The export renders from the source picture: the small one is never read.
    show->clip_ = PhotoLineItem::itemWithSourceImagePath(o.photo, o.photo);
    show->clip_->updateTheInfoDic(motion);
    show->clip_->oMotionStatusItem()->setBSmall(true);
    const auto timing = show->clip_->oMotionItem();
    // The maximum is raised before the length is set, and never lowered.
    timing->setDMaxDuration(std::max(timing->dMaxDuration(), o.seconds));
    timing->setDUIDuration(o.seconds);
    timing->setDUIMotionEndAt(o.seconds);
    timing->checkMotionInfo();
    show->clip_->useTransitionOrNot(false);

    auto view = std::make_shared<BenchBlock>(show->clip_);
    show->track_->publish({{view, view->fSlideDuration_()}});
    // Every refusal above returns before this point, so a failed make() leaves the shared state
    // untouched.
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_exportSize.set(QSizeF(o.size));
    shared.g_isConverting.store(true);
    show->play_ = std::make_unique<PlayControl>();
    show->play_->setPhotoLineViewController(show->track_);
    show->converter_.setOutputFormat({AV_PIX_FMT_YUV420P, o.size.width(), o.size.height()});
    // Rounded to the nearest frame: 5 s gives 150, while 0.01 s gives 0.
    show->frames_ = static_cast<int>(std::lround(o.seconds * kFps));
    return show;
}

PhotoBlockFrames::~PhotoBlockFrames()
{
    fm::SharedState::instance().g_isConverting.store(false);
}

double PhotoBlockFrames::timeOfFrame(int index)
{
    // The product is 64-bit because 32 bits would overflow from index 2148. The integer division
    // truncates: frame 2 is at 66666 microseconds, 0.066666 s.
    return double(int64_t(index) * 1000000 / kFps) / 1e6;
}

double PhotoBlockFrames::motionEnd() const
{
    return clip_->oMotionItem()->dMotionEndAt();
}

const AVFrame* PhotoBlockFrames::frame(int index)
{
    const QImage picture = play_->getVideoImageAtTime(timeOfFrame(index));
    if (picture.isNull()) {
        return nullptr;
    }
    // As the movie writer takes a bitmap of its own size: straight from its pixels.
    const QImage surface = picture.format() == QImage::Format_ARGB32_Premultiplied
            || picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    return converter_.convertContext(surface) ? converter_.outputFrame() : nullptr;
}

std::optional<fm_measure::LumaPlane> PhotoBlockFrames::luma(int index)
{
    const AVFrame* yuv = frame(index);
    if (!yuv) {
        return std::nullopt;
    }
    fm_measure::LumaPlane plane {yuv->width, yuv->height, {}};
    plane.pixels.resize(static_cast<std::size_t>(yuv->width) * yuv->height);
    for (int y = 0; y < yuv->height; ++y) {
        // Rows are stepped by linesize, which may exceed the width through padding, and only the
        // width is copied. The bytes become floats unscaled, 0 to 255.
        const uint8_t* row = yuv->data[0] + static_cast<std::ptrdiff_t>(y) * yuv->linesize[0];
        std::copy(row, row + yuv->width, plane.pixels.begin() + static_cast<std::ptrdiff_t>(y) * yuv->width);
    }
    return plane;
}
