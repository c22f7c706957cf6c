/*
 * Renders frames of a clip's pan-and-zoom by interpolating between a start and an end framing.
 * Setting up stores the picture, mask and framings and has levels_ prepare the picture for the
 * scales they need; each snapshot then places it, cuts it by the mask, lays it over black and
 * sharpens it. The display size must be set before setupWith, because the mask, the requested
 * picture and the levels all depend on it. Later pictures can replace the first one while the
 * framings stay.
 */
#include "Fenmoor/Timeline/Common/MotionRenderer.h"

#include "Fenmoor/Motion/FrameGeometry.h"
#include "platform/image/FilterRegistry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kSharpenFilter = QStringLiteral("CISharpenLuminance");

// NaN is tested first because std::clamp would pass it through.
double clampedRatio(double ratio)
{
    return std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
}

double saneZoom(double zoom)
{
    if (!std::isfinite(zoom)) {
        return 1.0;
    }
    return std::max(zoom, MotionRenderer::kMinZoomRatio);
}

double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

bool isDrawableSize(const QSizeF& size)
{
    return size.width() >= 1.0 && size.height() >= 1.0 && std::isfinite(size.width())
        && std::isfinite(size.height());
}

} // namespace

// A missing key reads as 0, which leaves a display size that is not drawable, so snapshots come
// back empty.
std::unique_ptr<MotionRenderer> MotionRenderer::motionRenderWithInformation(const QVariantMap& information)
{
    auto renderer = std::make_unique<MotionRenderer>();
    renderer->setSzDisplaySize(QSizeF(information.value(QStringLiteral("RenderingWidth")).toDouble(),
        information.value(QStringLiteral("RenderingHeight")).toDouble()));
    return renderer;
}

MotionRenderer::MotionRenderer()
{
    if (const auto filter = fm::FilterRegistry::shared().find(kSharpenFilter)) {
        oSharpenFilter_ = filter->defaults;
    }
    // Inserted after the defaults are copied, so that it replaces their sharpness.
    oSharpenFilter_.insert(QStringLiteral("inputSharpness"), kSharpness);
}

// Any other type returns the picture already held, so setupWith can frame one given earlier
// through setDisplayImage.
fm::EffectImage MotionRenderer::motionPicture(const PhotoLineItem& clip, double seconds, int32_t type) const
{
    switch (type) {
    case 0:
        return clip.smallMotionCIImageAtTime(seconds, szDisplaySize_);
    case 1:
        return clip.sourceMotionCIImageAtTime(seconds, szDisplaySize_ * kSourceScale);
    default:
        return cimgDisplayImage_;
    }
}

void MotionRenderer::setupWith(const std::shared_ptr<PhotoLineItem>& clip, int32_t type)
{
    oCurrentPhotoLineItem_ = clip;
    if (!clip) {
        clear();
        return;
    }
    makeMaskImageWith(*clip);
    cimgDisplayImage_ = motionPicture(*clip, 0.0, type);
    szImageSize_ = cimgDisplayImage_.isNull() ? QSizeF() : cimgDisplayImage_.extent().size();
    // Must be reset before setupMotionStatusStart below, whose prepareLevels would otherwise take
    // the direct path for video frames.
    videoFrames_ = false;
    const auto motion = clip->oMotionItem();
    dDuration_ = motion ? motion->dDuration() : 0.0;
    const auto status = clip->oMotionStatusItem();
    if (status) {
        setupMotionStatusStart(status->sMotionStatusStart(), status->sMotionStatusEnd(), status->bSmall());
    } else {
        // Equal framings at both ends make prepareLevels treat the motion as still; saneZoom
        // raises the zero zoom to kMinZoomRatio.
        setupMotionStatusStart(_MotionStatus_ {0, 0, 0}, _MotionStatus_ {0, 0, 0}, false);
    }
    // szImageSize_ stays, since preResizeRatio still needs it for each frame. Calling
    // prepareLevels after this without a new picture would empty the levels.
    if (type == 1) {
        // An export's set-up is never framed again: every frame draws from the levels, and
        // the source picture (16 MB at 1080p) would only sit beside them until the block
        // ends.
        cimgDisplayImage_ = {};
    }
}

// Swaps only the picture: zooms, centres and mask remain those of the last setupWith.
void MotionRenderer::updateVideoFrameAtTime(
    double seconds, const std::shared_ptr<PhotoLineItem>& clip, int32_t type)
{
    if (!clip || (type != 0 && type != 1)) {
        return;
    }
    cimgDisplayImage_ = motionPicture(*clip, seconds, type);
    szImageSize_ = cimgDisplayImage_.isNull() ? QSizeF() : cimgDisplayImage_.extent().size();
    videoFrames_ = true;
    prepareLevels();
}

void MotionRenderer::setDisplayImage(const fm::EffectImage& image)
{
    cimgDisplayImage_ = image;
    szImageSize_ = image.isNull() ? QSizeF() : image.extent().size();
    videoFrames_ = false;
    prepareLevels();
}

void MotionRenderer::makeMaskImageWith(const PhotoLineItem& clip)
{
    // Dropped first, so that an early return does not leave the previous clip's mask in place.
    cimgMaskImage_ = {};
    const auto mask = clip.oMaskItem();
    if (!mask || !mask->isMasked() || !isDrawableSize(szDisplaySize_)) {
        return;
    }
    const double w = szDisplaySize_.width();
    const double h = szDisplaySize_.height();
    QImage image(szDisplaySize_.toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return;
    }
    // For h = 1080, dY = 0.25 and dHeight = 0.5 the top row is 1080 - 0.75 * 1080 = 270 and the
    // height 540, which leaves 270 rows below.
    image.fill(Qt::transparent);
    // The mask's fractions are measured from the bottom; QImage rows run from the top.
    const QRectF visible(finiteOrZero(mask->dX()) * w,
        h - (finiteOrZero(mask->dY()) + finiteOrZero(mask->dHeight())) * h, finiteOrZero(mask->dWidth()) * w,
        finiteOrZero(mask->dHeight()) * h);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(visible.normalized(), Qt::white);
    painter.end();
    cimgMaskImage_ = fm::EffectImage::fromImage(image);
}

void MotionRenderer::setupMotionStatusStart(
    const _MotionStatus_& start, const _MotionStatus_& end, bool small)
{
    if (!isDrawableSize(szDisplaySize_) || cimgDisplayImage_.isNull() || szImageSize_.isEmpty()) {
        levels_.clear();
        return;
    }
    // The zoom ratios are inverted into magnifications: with k = 1, a ratio of 0.5 becomes a zoom
    // of 2. Unless small is set, k also corrects them by the widths of the two fitted frames.
    const double aspect = szDisplaySize_.width() / szDisplaySize_.height();
    const QRectF picture(QPointF(0, 0), szImageSize_);
    const QRectF contain = fcMinContainFrame(picture, aspect);
    const QRectF stretch = fcMaxStretchFrame(picture, aspect);
    double k = 1.0;
    if (!small && stretch.width() > 0 && contain.width() > 0) {
        k = contain.width() / stretch.width();
    }
    dImageZoomStart_ = 1.0 / (saneZoom(start.dZoomRatio) * k);
    dImageZoomEnd_ = 1.0 / (saneZoom(end.dZoomRatio) * k);
    pntCenterStart_ = QPointF(finiteOrZero(start.dXRatio), finiteOrZero(start.dYRatio));
    pntCenterEnd_ = QPointF(finiteOrZero(end.dXRatio), finiteOrZero(end.dYRatio));
    prepareLevels();
}

void MotionRenderer::prepareLevels()
{
    if (cimgDisplayImage_.isNull() || szImageSize_.isEmpty()) {
        levels_.clear();
        return;
    }
    if (videoFrames_) {
        levels_.prepareDirect(cimgDisplayImage_);
        return;
    }
    // snapshotCIImageAtTime multiplies by the same cover, and its zoom stays between the two ends,
    // so these two products bound every scale it will ask for.
    const double cover = preResizeRatio();
    const bool still = dImageZoomStart_ == dImageZoomEnd_ && pntCenterStart_ == pntCenterEnd_;
    levels_.prepare(cimgDisplayImage_, std::max(dImageZoomStart_, dImageZoomEnd_) * cover,
        std::min(dImageZoomStart_, dImageZoomEnd_) * cover, still,
        kLevelBudget * szDisplaySize_.width() * szDisplaySize_.height());
}

double MotionRenderer::preResizeRatio() const
{
    const double iw = szImageSize_.width();
    const double ih = szImageSize_.height();
    const double w = szDisplaySize_.width();
    const double h = szDisplaySize_.height();
    if (!(iw > 0) || !(ih > 0) || !(h > 0)) {
        return 0.0;
    }
    // The larger of the two side ratios, so the picture covers the display without gaps at zoom 1.
    // A 4000x3000 picture on 1920x1080 gives 1920 / 4000 = 0.48 and stands 1440 high.
    return w / h >= iw / ih ? w / iw : h / ih;
}

double MotionRenderer::imageZoomForRatio(double ratio) const
{
    const double r = clampedRatio(ratio);
    return dImageZoomStart_ + (dImageZoomEnd_ - dImageZoomStart_) * r;
}

QPointF MotionRenderer::centerForRatio(double ratio) const
{
    const double r = clampedRatio(ratio);
    return pntCenterStart_ + (pntCenterEnd_ - pntCenterStart_) * r;
}

fm::EffectImage MotionRenderer::snapshotCIImageAtTime(double ratio)
{
    // The levels are empty whenever there is no picture.
    if (!isDrawableSize(szDisplaySize_) || levels_.isEmpty()) {
        return {};
    }
    const double w = szDisplaySize_.width();
    const double h = szDisplaySize_.height();
    const double s = imageZoomForRatio(ratio) * preResizeRatio();
    const QPointF center = centerForRatio(ratio);
    // Centres run from -1 to 1 across the picture and become fractions from 0 to 1; that point
    // lands in the middle of the display. For a 4000 wide picture at s = 0.96 on a 1920 wide
    // display, centre x 0.5 gives fx = 0.75 and an offset of 960 - 2880 = -1920.
    const double fx = (center.x() + 1.0) * 0.5;
    const double fy = (center.y() + 1.0) * 0.5;
    const QSizeF picture = levels_.pictureSize();
    const auto clip = oCurrentPhotoLineItem_.lock();
    // The clip is asked again for each frame, so switching its mask off takes effect at once,
    // while a changed mask shape needs setupWith. If the clip is gone, the stored mask still
    // applies.
    const bool masked = !cimgMaskImage_.isNull() && (!clip || clip->isMasked());
    bool opaque = false;
    // Black may be laid under the picture here only when no mask follows, as the mask has to cut
    // the picture before the black goes behind it.
    fm::EffectImage frame = levels_.placed(s, w * 0.5 - picture.width() * s * fx,
        h * 0.5 - picture.height() * s * fy, szDisplaySize_.toSize(), !masked, &opaque);
    if (frame.isNull()) {
        return {};
    }
    if (masked) {
        frame = frame.sourceIn(cimgMaskImage_);
    }
    if (!opaque) {
        // The crop holds the result to the display's rectangle after compositing over the plain
        // colour.
        frame = frame.compositedOver(fm::EffectImage::constantColor(Qt::black)).cropped(QRectF(0, 0, w, h));
    }
    return frame.applyingFilter(kSharpenFilter, oSharpenFilter_);
}

// The display size, the filter settings and the clip reference survive, so the renderer can be set
// up again without sizing it anew.
void MotionRenderer::clear()
{
    cimgDisplayImage_ = {};
    cimgMaskImage_ = {};
    szImageSize_ = QSizeF();
    pntCenterStart_ = QPointF();
    pntCenterEnd_ = QPointF();
    dImageZoomStart_ = 0.0;
    dImageZoomEnd_ = 0.0;
    dDuration_ = 0.0;
    videoFrames_ = false;
    levels_.clear();
}
