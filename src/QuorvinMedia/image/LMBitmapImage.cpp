/*
 * Makes a drawing surface on demand and moves pictures in and out of it. A surface starts as a
 * size alone; drawInImage or replaceWithOpaqueImage allocates context_, while shareOpaqueImage
 * swaps a ready picture in. The picture is held either as pixels in context_ or as a converted
 * encoderFrame_, so each path that fills one drops the other. Snapshots and the drawImage
 * overloads read only context_, and the overloads all end in the QImage one. The alpha setting is
 * read when the surface is allocated, so it has to be set before the first drawing.
 */
#include "QuorvinMedia/image/LMBitmapImage.h"

#include "QuorvinMedia/core/lm_picture_buffer.h"

#include "platform/foundation/ParallelBands.h"

#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

std::shared_ptr<LMBitmapImage> LMBitmapImage::imageWithSize(const QSizeF& size)
{
    // Written so that NaN sides are refused too.
    if (!(size.width() > 0.99) || !(size.height() > 0.99)) {
        return nullptr;
    }
    auto image = std::make_shared<LMBitmapImage>();
    image->image_size_ = size;
    return image;
}

// The picture's own byte order is kept. A surface made from an ARGB32 image, for example, is later
// refused by replaceWithOpaqueImage, which writes only RGBX or RGBA bytes.
std::shared_ptr<LMBitmapImage> LMBitmapImage::imageWithCGContext(const QImage& context)
{
    if (context.isNull()) {
        return nullptr;
    }
    auto image = std::make_shared<LMBitmapImage>();
    image->context_ = context;
    image->image_size_ = QSizeF(context.size());
    image->hasAlpha_ = context.hasAlphaChannel();
    return image;
}

// image_size_ stays at QSizeF's invalid default of -1 by -1, so create_cg_context_ref refuses it
// and drawInImage draws nothing on such an object.
std::shared_ptr<LMBitmapImage> LMBitmapImage::imageWithImage(std::shared_ptr<const LMDataImage> image)
{
    auto bitmap = std::make_shared<LMBitmapImage>();
    bitmap->data_image_ = std::move(image);
    return bitmap;
}

bool LMBitmapImage::create_cg_context_ref()
{
    // Rounding happens only here and image_size_ keeps its fraction: 1919.6 gives a surface 1920
    // wide while size() still says 1919.6. The width limit of INT_MAX / 4 keeps a row of 4-byte
    // pixels within an int, and the negated test refuses NaN too.
    const double w = std::round(image_size_.width());
    const double h = std::round(image_size_.height());
    if (!(w >= 1 && h >= 1 && w <= INT_MAX / 4 && h <= INT_MAX)) {
        return false;
    }
    QImage context(
        int(w), int(h), hasAlpha() ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    if (context.isNull()) {
        return false;
    }
    // A new surface starts transparent (opaque black without alpha), never as
    // uninitialised memory.
    context.fill(hasAlpha() ? Qt::transparent : Qt::black);
    context_ = std::move(context);
    return true;
}

bool LMBitmapImage::drawInImage(const lm::DrawBlock& block)
{
    // The converted frame would no longer match the pixels once the block has run. After
    // setEncoderFrame the surface is null, so this drawing starts on a fresh blank one, not over
    // the picture that was handed over.
    encoderFrame_.reset();
    if (context_.isNull() && !create_cg_context_ref()) {
        qWarning("draw image empty");
        return false;
    }
    return lm::runDrawBlock(context_, block);
}

bool LMBitmapImage::shareOpaqueImage(const QImage& image)
{
    // Nothing is changed until every test has passed, so false leaves the surface as it was.
    // image_size_ is compared unrounded: a surface of 100.4 by 50 matches no picture and has to be
    // drawn into.
    const QImage::Format format = image.format();
    if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32
            && format != QImage::Format_RGB32)
        || image.isNull() || QSizeF(image.size()) != image_size_) {
        return false;
    }
    if (format != QImage::Format_RGB32) {
        const int w = image.width();
        const uchar* source = image.constBits();
        const qsizetype stride = image.bytesPerLine();
        std::atomic<bool> translucent {false};
        fm::parallelPixelBands(image.height(), w, [&](int y0, int y1) {
            for (int y = y0; y < y1 && !translucent.load(std::memory_order_relaxed); ++y) {
                const auto* in = reinterpret_cast<const quint32*>(source + y * stride);
                // ANDing the row's words leaves the top byte at 0xff only if every alpha in the
                // row is 0xff: alphas ff, fe, ff give fe. The shared flag lets the other bands
                // stop at their next row.
                quint32 all = 0xff000000u;
                for (int x = 0; x < w; ++x) {
                    all &= in[x];
                }
                if ((all & 0xff000000u) != 0xff000000u) {
                    translucent.store(true, std::memory_order_relaxed);
                }
            }
        });
        if (translucent.load()) {
            return false;
        }
    }
    context_ = image;
    encoderFrame_.reset();
    return true;
}

void LMBitmapImage::setEncoderFrame(ff::Frame frame)
{
    encoderFrame_ = std::move(frame);
    context_ = QImage();
}

bool LMBitmapImage::replaceWithOpaqueImage(const QImage& image)
{
    const QImage::Format from = image.format();
    if (from != QImage::Format_ARGB32_Premultiplied && from != QImage::Format_ARGB32
        && from != QImage::Format_RGB32) {
        return false;
    }
    if (image.isNull() || QSizeF(image.size()) != image_size_) {
        return false;
    }
    // The frame goes before any row is written, because a false result at the end may still leave
    // some rows changed.
    encoderFrame_.reset();
    if (context_.isNull() && !create_cg_context_ref()) {
        return false;
    }
    // The surface may be a picture that shareOpaqueImage adopted in an ARGB32 order, or an image
    // given by the caller. RGBA bytes written into it would swap red and blue, so the caller has
    // to draw instead.
    const QImage::Format to = context_.format();
    if ((to != QImage::Format_RGBX8888 && to != QImage::Format_RGBA8888_Premultiplied)
        || context_.size() != image.size()) {
        return false;
    }
    const int w = image.width();
    const int h = image.height();
    const uchar* source = image.constBits();
    const qsizetype sourceStride = image.bytesPerLine();
    const bool checkAlpha = from != QImage::Format_RGB32;
    // Taken once: bits() may detach, which must not happen on several threads at once.
    uchar* target = context_.bits();
    const qsizetype targetStride = context_.bytesPerLine();
    // One pass: each row is looked at for a pixel that is not opaque while it is still in
    // the cache, then converted; a row that is not wholly opaque is left as it was.
    // 0xAARRGGBB words to R, G, B, A bytes: red and blue change places.
    std::atomic<bool> translucent {false};
    fm::parallelPixelBands(h, w, [&](int y0, int y1) {
        bool skipped = false;
        for (int y = y0; y < y1; ++y) {
            const auto* in = reinterpret_cast<const quint32*>(source + y * sourceStride);
            if (checkAlpha) {
                quint32 all = 0xff000000u;
                for (int x = 0; x < w; ++x) {
                    all &= in[x];
                }
                if ((all & 0xff000000u) != 0xff000000u) {
                    skipped = true;
                    continue;
                }
            }
            auto* out = reinterpret_cast<quint32*>(target + y * targetStride);
            for (int x = 0; x < w; ++x) {
                const quint32 p = in[x];
                // For p = 0xff112233 the masks keep 0xff002200, red 0x11 moves to the low byte and
                // blue 0x33 to bits 16-23, giving 0xff332211. In little-endian memory that is 11
                // 22 33 ff: R, G, B, A.
                out[x] = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16) | 0xff000000u;
            }
        }
        if (skipped) {
            translucent.store(true);
        }
    });
    return !translucent.load();
}

QImage LMBitmapImage::getCGImageRef() const
{
    return context_;
}

std::shared_ptr<LMDataImage> LMBitmapImage::getDataImage() const
{
    return getDataImageFromCGImage(getCGImageRef());
}

fm::EffectImage LMBitmapImage::getCIImage() const
{
    return fm::EffectImage::fromImage(getCGImageRef());
}

void LMBitmapImage::drawImage(QPainter& painter, const QImage& image, const QRectF& rect, double opacity)
{
    if (image.isNull() || !painter.isActive()) {
        return;
    }
    // Without the save, the mode, opacity and hint set here would stay on the caller's painter for
    // its next drawing.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect, image);
    painter.restore();
}

void LMBitmapImage::drawImage(QPainter& painter, const LMDataImage& image, const QRectF& rect, double opacity)
{
    drawImage(painter, image.cgImageRef(), rect, opacity);
}

// An image never drawn, or whose pixels setEncoderFrame let go, has a null snapshot and draws
// nothing.
void LMBitmapImage::drawImage(
    QPainter& painter, const LMBitmapImage& image, const QRectF& rect, double opacity)
{
    drawImage(painter, image.getCGImageRef(), rect, opacity);
}

void LMBitmapImage::drawImage(
    QPainter& painter, const fm::EffectImage& image, const QRectF& rect, double opacity)
{
    if (image.isNull() || image.isInfinite() || image.extent().isEmpty() || !painter.isActive()) {
        return;
    }
    // Rendered straight at the size it lands at, so the effect layer does any large
    // downscale once, with its area filter.
    const QSizeF device = painter.deviceTransform().mapRect(rect).size();
    // The size is that of the bounding box after the painter's scaling and rotation, rounded up
    // and at least 1: a rectangle 100.2 wide under a scale of 2 covers 200.4 device pixels and is
    // rendered 201 wide.
    const QSize pixels(
        std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    drawImage(painter, image.render(image.extent(), pixels), rect, opacity);
}

std::shared_ptr<LMDataImage> LMBitmapImage::getDataImageFromCGImage(const QImage& image)
{
    const AVPixelFormat fmt = lm::pixFmtForQImage(image.format());
    if (image.isNull() || fmt == AV_PIX_FMT_NONE || image.depth() != 32) {
        return nullptr;
    }
    auto data = std::make_shared<LMDataImage>();
    data->setFormat(fmt);
    data->setDuration(100);
    data->setWidth(image.width());
    data->setHeight(image.height());
    // The source's stride is kept, because the bytes below are copied whole, with any padding at
    // the row ends.
    data->setBytes_per_row(int32_t(image.bytesPerLine()));
    // The scaler reads these bytes as a frame (LMDataImage::fillAVFrame), and its vector
    // code reads past the last row: the copy keeps that slack allocated after its bytes.
    QByteArray bytes;
    bytes.reserve(image.sizeInBytes() + lm::kPicturePadding);
    bytes.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    // setData shares the array instead of copying its bytes, so the reserved slack stays with it.
    data->setData(bytes);
    return data;
}

namespace {

// The divisor f is the larger of the two ratios to fit and the smaller to fill. For a of 1920x1080
// and r of 100x100 the ratios are 19.2 and 10.8: fitting gives 100x56.25, starting 21.875 below
// r's top, and filling gives about 177.8x100, overhanging r by about 38.9 on each side.
QRectF scaleRectBy(const QRectF& a, const QRectF& r, bool fill)
{
    if (!(r.width() > 0) || !(r.height() > 0)) {
        return QRectF(r.center(), QSizeF(0, 0));
    }
    // The factor is single precision, as the layout code that uses it expects.
    const float fw = float(a.width() / r.width());
    const float fh = float(a.height() / r.height());
    // The floor of 0.01 also keeps an empty a from dividing by zero. It limits enlarging to a
    // hundredfold: a 1x1 in a 1000x1000 r comes out 100x100.
    const float f = std::max(fill ? std::min(fw, fh) : std::max(fw, fh), 0.01f);
    const QSizeF size(a.width() / f, a.height() / f);
    return QRectF(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2,
        size.width(), size.height());
}

} // namespace

QRectF LMBitmapImage::scaleRectIn(const QRectF& a, const QRectF& r)
{
    return scaleRectBy(a, r, false);
}

QRectF LMBitmapImage::scaleRectFull(const QRectF& a, const QRectF& r)
{
    return scaleRectBy(a, r, true);
}
