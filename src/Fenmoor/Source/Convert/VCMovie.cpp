/*
 * Answers the export's questions about a movie and draws its watermark for the effector. The
 * watermark's place and size are stored as fractions and turned into pixels by the effector's
 * output size at each call, so that size has to be set before pixel values are written. An overlay
 * update runs through updateMovieWatermarkImageHelper() to watermark(), which draws the cache
 * image if there is none, then shifts it into place and applies the opacity. The key table at the
 * end reaches the stored properties by name.
 */
#include "Fenmoor/Source/Convert/VCMovie.h"

#include "Fenmoor/Source/Control/ImageExtention.h"
#include "Fenmoor/Source/Convert/VCFFMovieDecoding.h"
#include "QuorvinMedia/core/lm_geometry_text.h"

#include <QAbstractEventDispatcher>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDefaultWatermarkFraction = 0.3;
constexpr int kDefaultWatermarkFontPixels = 80;

// Output sizes below one pixel count as one, so a zero output never divides by zero.
double atLeastOne(double v)
{
    return std::max(1.0, v);
}

// An entry over a getter and a setter of VCMovie or of its base, by lambdas, for the
// properties kvAccessors cannot take (inherited ones).
template <class T, class Get, class Set>
fm::KeyValueEntry<VCMovie> kvEntry(const QString& key, Get get, Set set)
{
    return {key, [get](const VCMovie& m) { return fm::KeyValueTraits<T>::toVariant(get(m)); },
        [set](VCMovie& m, const QVariant& v) {
            T value {};
            // A value that does not convert returns before the setter runs, so the movie keeps
            // what it had.
            if (!fm::KeyValueTraits<T>::fromVariant(v, value)) {
                return false;
            }
            set(m, value);
            return true;
        }};
}

// The top-left of a y-up rectangle inside an image that covers the y-up rectangle
// `canvas`, in the image's top-down coordinates.
QPointF topLeftIn(const QRectF& rect, const QRectF& canvas)
{
    // A rectangle at (10, 20) of 100 by 50 in a 640 by 480 canvas at the origin gives (10, 410),
    // as 480 - 70 = 410. A rectangle that begins left of the canvas gives a negative x, which
    // moves the cut-off part out of the image.
    return QPointF(rect.x() - canvas.x(), (canvas.y() + canvas.height()) - (rect.y() + rect.height()));
}

QImage transparentImageFor(const QRectF& visible)
{
    // Part pixels round up, 100.4 to 101, while the 1e-6 keeps a rounding error just above 192
    // from making it 193.
    const QSize size(static_cast<int>(std::ceil(visible.width() - 1e-6)),
        static_cast<int>(std::ceil(visible.height() - 1e-6)));
    if (size.width() < 1 || size.height() < 1) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

VCMovie::VCMovie()
{
    // The rectangle, font and colour have no starting value at their declarations; they get it
    // here.
    resetWatermark();
}

VCMovie::~VCMovie() = default;

std::shared_ptr<VCMovieSource::Decoding> VCMovie::movie()
{
    // Each call makes a new wrapper around the same engine movie. It is not null even when the
    // engine movie is; the wrapper handles that case.
    return VCFFMovieDecoding::create(ffmovie());
}

std::shared_ptr<LMFFMovieEffector> VCMovie::movie_effector() const
{
    // The local pointer keeps the engine movie alive between the test and the call, even if
    // another thread replaces it meanwhile.
    const LMFFMovie::Ptr m = ffmovie();
    return m ? m->effector() : nullptr;
}

bool VCMovie::hasAudio() const
{
    const LMFFMovie::Ptr m = ffmovie();
    return m && !m->audios().empty();
}

bool VCMovie::hasVideo() const
{
    const LMFFMovie::Ptr m = ffmovie();
    return m && !m->videos().empty();
}

int32_t VCMovie::defaultZoomType() const
{
    // The base answers 2 exactly when the movie is no DVD title; a file is fitted with
    // its own aspect here too, under the application's code for that.
    const int32_t zoom = LMSegmentMovie::defaultZoomType();
    return zoom == 2 ? 5 : zoom;
}

void VCMovie::setThumbnailNSImage(const QImage& image)
{
    setThumbnail(fm::EffectImage::fromImage(image));
}

// --- geometry ---

QSizeF VCMovie::videoOutputSize() const
{
    const auto effector = movie_effector();
    return effector ? effector->outputVideoSize() : QSizeF(0, 0);
}

void VCMovie::setVideoOutputSize(const QSizeF& size)
{
    const auto effector = movie_effector();
    if (effector) {
        effector->setOutputVideoSize(size);
    }
    // The cache holds pixels of the old size. Nothing is redrawn here: the null overlay is what
    // updateMovieWatermarkImageIfNeeded() looks for to draw it anew.
    setWatermarkCacheImage({});
    if (effector) {
        effector->setWatermark({});
    }
}

QRectF VCMovie::maxWatermarkRect() const
{
    return QRectF(QPointF(0, 0), videoOutputSize());
}

QPointF VCMovie::watermarkPoint() const
{
    const QSizeF out = videoOutputSize();
    const QRectF r = watermarkRect();
    // A fraction of 0.25 in a frame 1920 wide is 480 pixels; setWatermarkPoint() divides the same
    // way back.
    return QPointF(r.x() * out.width(), r.y() * out.height());
}

void VCMovie::setWatermarkPoint(const QPointF& point)
{
    const QSizeF out = videoOutputSize();
    watermarkRect_.update([&](QRectF& r) {
        // moveTo keeps width and height, so place and size can be set in either order.
        r.moveTo(point.x() / atLeastOne(out.width()), point.y() / atLeastOne(out.height()));
    });
}

QSizeF VCMovie::watermarkImageDisplaySize() const
{
    const QSizeF out = videoOutputSize();
    const QRectF r = watermarkRect();
    return QSizeF(r.width() * out.width(), r.height() * out.height());
}

void VCMovie::setWatermarkImageDisplaySize(const QSizeF& size)
{
    const QSizeF out = videoOutputSize();
    watermarkRect_.update([&](QRectF& r) {
        r.setSize(QSizeF(size.width() / atLeastOne(out.width()), size.height() / atLeastOne(out.height())));
    });
}

QSizeF VCMovie::watermarkTextDisplaySize() const
{
    const QSizeF out = videoOutputSize();
    // The text has a size of its own, apart from watermarkRect, so changing the type keeps both
    // sizes; the position is shared.
    const QSizeF s = watermarkTextSize();
    return QSizeF(s.width() * out.width(), s.height() * out.height());
}

void VCMovie::setWatermarkTextDisplaySize(const QSizeF& size)
{
    const QSizeF out = videoOutputSize();
    setWatermarkTextSize(
        QSizeF(size.width() / atLeastOne(out.width()), size.height() / atLeastOne(out.height())));
}

QRectF VCMovie::realWatermarkRect() const
{
    const QSizeF size
        = watermarkType() == kWatermarkText ? watermarkTextDisplaySize() : watermarkImageDisplaySize();
    return QRectF(watermarkPoint(), size);
}

void VCMovie::setRealWatermarkRect(const QRectF& rect)
{
    // With y up, Qt's topLeft() is the lower left corner. Only the size depends on the type, so
    // the type has to be set before this call.
    setWatermarkPoint(rect.topLeft());
    if (watermarkType() == kWatermarkText) {
        setWatermarkTextDisplaySize(rect.size());
    } else {
        setWatermarkImageDisplaySize(rect.size());
    }
}

QString VCMovie::watermarkRectString() const
{
    return lm::stringFromRect(watermarkRect());
}

void VCMovie::setWatermarkRectString(const QString& text)
{
    setWatermarkRect(lm::rectFromString(text));
}

QString VCMovie::watermarkTextSizeString() const
{
    return lm::stringFromSize(watermarkTextSize());
}

void VCMovie::setWatermarkTextSizeString(const QString& text)
{
    setWatermarkTextSize(lm::sizeFromString(text));
}

// --- rendering ---

void VCMovie::resetWatermark()
{
    // Changes the movie's own properties only: an overlay already handed to the effector stays
    // there until the next update.
    setEnableWatermark(false);
    setWatermarkType(kWatermarkPicture);
    setWatermarkText(QString());
    setWatermarkOpacity(1.0f);
    QFont font;
    font.setPixelSize(kDefaultWatermarkFontPixels);
    setWatermarkTextFont(font);
    setWatermarkTextColor(Qt::white);
    setWatermarkImagePath(QString());
    setWatermarkImage(QImage());
    setWatermarkCacheImage(QImage());
    // In a 1920 by 1080 frame this is 576 by 324 pixels at the lower left.
    setWatermarkRect(QRectF(0, 0, kDefaultWatermarkFraction, kDefaultWatermarkFraction));
}

QRectF VCMovie::visibleWatermarkRect() const
{
    // A rectangle 300 wide that starts at 1800 in a frame 1920 wide keeps 120 pixels.
    return realWatermarkRect().intersected(maxWatermarkRect());
}

QImage VCMovie::renderPictureWatermark(const QRectF& rect, const QRectF& visible) const
{
    const QImage picture = watermarkImage();
    QImage cache = picture.isNull() ? QImage() : transparentImageFor(visible);
    if (cache.isNull()) {
        return {};
    }
    QPainter painter(&cache);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The whole picture is scaled to the watermark's rectangle; what lies outside the
    // frame falls outside the cache.
    painter.drawImage(QRectF(topLeftIn(rect, visible), rect.size()), picture);
    return cache;
}

QImage VCMovie::renderTextWatermark(const QRectF& rect, const QRectF& visible) const
{
    const QString text = watermarkText();
    const QFont font = watermarkTextFont();
    const QSizeF measured = QFontMetricsF(font).size(0, text);
    // Written as a negation so that a size that is not a number stops here too; it also keeps the
    // divisors of the scaling above 1.
    if (!(measured.width() > 1) || !(measured.height() > 1)) {
        return {};
    }
    QImage cache = transparentImageFor(visible);
    if (cache.isNull()) {
        return {};
    }
    QPainter painter(&cache);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Comes before the scaling, because the offset is in pixels of the cache and must not be
    // stretched. Text measured at 400 by 50 for a rectangle of 600 by 100 is then scaled by 1.5
    // and 2.
    painter.translate(topLeftIn(rect, visible));
    // The text fills the rectangle exactly: the two scale factors differ in general.
    painter.scale(rect.width() / measured.width(), rect.height() / measured.height());
    painter.setFont(font);
    painter.setPen(watermarkTextColor());
    painter.drawText(QRectF(QPointF(0, 0), measured), Qt::AlignLeft | Qt::AlignTop, text);
    return cache;
}

void VCMovie::forceUpdateWatermarkImage()
{
    // When the watermark is off nothing is drawn, and the cache is left as it stands.
    if (!enableWatermark()) {
        return;
    }
    const QRectF rect = realWatermarkRect();
    const QRectF visible = rect.intersected(maxWatermarkRect());
    if (visible.isEmpty()) {
        setWatermarkCacheImage({});
        return;
    }
    setWatermarkCacheImage(watermarkType() == kWatermarkText ? renderTextWatermark(rect, visible)
                                                             : renderPictureWatermark(rect, visible));
}

void VCMovie::updateWatermarkImage()
{
    // Only a missing cache is drawn. If the drawing gave nothing, the cache stays null and the
    // next call tries again.
    if (watermarkCacheImage().isNull()) {
        forceUpdateWatermarkImage();
    }
}

fm::EffectImage VCMovie::watermark()
{
    updateWatermarkImage();
    const QImage cache = watermarkCacheImage();
    if (cache.isNull()) {
        return {};
    }
    // The cache holds just the part inside the frame, so it is placed at that part's origin, not
    // at the whole rectangle's, which may lie outside.
    const QRectF visible = visibleWatermarkRect();
    const fm::EffectImage overlay = fm::EffectImage::fromImage(cache).translated(visible.x(), visible.y());
    const float opacity = watermarkOpacity();
    // clamp would let a NaN through, hence the test: a non-finite opacity counts as 0, and 1.5 as
    // 1.
    const double alpha = std::isfinite(opacity) ? std::clamp(static_cast<double>(opacity), 0.0, 1.0) : 0.0;
    const fm::EffectImage white = fm::EffectImage::constantColor(QColor::fromRgbF(1, 1, 1, alpha));
    // Source-in keeps the overlay's colours and multiplies its alpha by the white's: a pixel of
    // 0.8 at opacity 0.5 ends at 0.4.
    return sourceInImage(overlay, white);
}

void VCMovie::updateMovieWatermarkImageHelper()
{
    // Cleared before the watermark is read: a request that arrives during the drawing then
    // schedules a further update instead of being dropped.
    watermarkUpdatePending_.store(false);
    if (const auto effector = movie_effector()) {
        // An empty overlay is handed over as well, which takes the former one off the effector.
        effector->setWatermark(watermark());
    }
}

void VCMovie::updateMovieWatermarkImage()
{
    const std::weak_ptr<LMSegmentMovie> weak = weak_from_this();
    // No event loop to defer to, or no owner to keep the movie for later: at once.
    if (QAbstractEventDispatcher::instance() == nullptr || weak.expired()) {
        updateMovieWatermarkImageHelper();
        return;
    }
    // exchange sets the flag and tells its old value in one step, so of several threads asking at
    // once only one starts a timer.
    if (watermarkUpdatePending_.exchange(true)) {
        return;
    }
    // The weak pointer does not keep the movie alive for the timer; if the movie is gone by then,
    // nothing happens.
    QTimer::singleShot(1, [weak] {
        if (const auto self = std::static_pointer_cast<VCMovie>(weak.lock())) {
            self->updateMovieWatermarkImageHelper();
        }
    });
}

void VCMovie::updateMovieWatermarkImageIfNeeded()
{
    const auto effector = movie_effector();
    // Acts only when the effector has no overlay and the watermark is on, and does so at once
    // rather than through the timer, so the overlay is there when this returns.
    if (effector && effector->watermark().isNull() && enableWatermark()) {
        updateMovieWatermarkImageHelper();
    }
}

fm::EffectImage VCMovie::composition(
    const QString& filterName, const fm::EffectImage& image, const fm::EffectImage& background)
{
    return ImageExtention::composition(filterName, image, background);
}

fm::EffectImage VCMovie::sourceOverImage(const fm::EffectImage& image, const fm::EffectImage& background)
{
    return ImageExtention::sourceOverImage(image, background);
}

fm::EffectImage VCMovie::sourceInImage(const fm::EffectImage& image, const fm::EffectImage& background)
{
    return ImageExtention::sourceInImage(image, background);
}

// --- key-value attributes ---

const fm::KeyValueTable<VCMovie>& VCMovie::keyValueTable()
{
    using M = VCMovie;
    // Built once, at the first call, and shared by all movies. The picture's path, the thumbnail
    // and the subtitle settings have no entry, so they cannot be reached by key.
    static const fm::KeyValueTable<VCMovie> table {
        kvEntry<fftime>(
            "trimStart", [](const M& m) { return m.trimStart(); }, [](M& m, fftime v) { m.setTrimStart(v); }),
        kvEntry<fftime>(
            "trimStop", [](const M& m) { return m.trimStop(); }, [](M& m, fftime v) { m.setTrimStop(v); }),
        kvEntry<fftime>(
            "fadeIn", [](const M& m) { return m.fadeIn(); }, [](M& m, fftime v) { m.setFadeIn(v); }),
        kvEntry<fftime>(
            "fadeOut", [](const M& m) { return m.fadeOut(); }, [](M& m, fftime v) { m.setFadeOut(v); }),
        fm::kvAccessors("enableWatermark", &M::enableWatermark, &M::setEnableWatermark),
        fm::kvAccessors("watermarkType", &M::watermarkType, &M::setWatermarkType),
        fm::kvAccessors("watermarkText", &M::watermarkText, &M::setWatermarkText),
        fm::kvAccessors("watermarkTextFont", &M::watermarkTextFont, &M::setWatermarkTextFont),
        fm::kvAccessors("watermarkTextColor", &M::watermarkTextColor, &M::setWatermarkTextColor),
        fm::kvAccessors("watermarkImage", &M::watermarkImage, &M::setWatermarkImage),
        fm::kvAccessors("watermarkRectString", &M::watermarkRectString, &M::setWatermarkRectString),
        fm::kvAccessors(
            "watermarkTextSizeString", &M::watermarkTextSizeString, &M::setWatermarkTextSizeString),
        fm::kvAccessors("watermarkOpacity", &M::watermarkOpacity, &M::setWatermarkOpacity),
    };
    return table;
}

QVariant VCMovie::valueForKey(const QString& key) const
{
    return keyValueTable().get(*this, key);
}

bool VCMovie::setValueForKey(const QString& key, const QVariant& value)
{
    return keyValueTable().set(*this, key, value);
}
