// Drawing surfaces: lazy creation, alpha or none, snapshots, drawing other image kinds
// into a rectangle, QImage to data image, and the fit / fill rectangle maths.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "QuorvinMedia/image/LMBitmapImage.h"

namespace {

// Converting to RGBA8888 first gives every surface format one reading: premultiplied pixels come
// back as straight colours, and a format without alpha reads as 255. The whole image is converted
// on each call, which suits these small pictures.
QColor pixelAt(const QImage& image, int x, int y)
{
    return image.convertToFormat(QImage::Format_RGBA8888).pixelColor(x, y);
}

} // namespace

// Both sides must pass the limit on their own, so one long side does not make up for a short one.
TEST(LMBitmapImage, ImageWithSizeNeedsSidesAboveAlmostOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        QSizeF size;
        bool made;
    };
    // 0.99 is refused and 0.995 accepted, which places the limit between them. The NaN case needs
    // care if the check is rewritten: every ordered comparison with NaN is false, so a test that
    // only rejects sides below the limit would let it through.
    const Case cases[] = {
        {{1, 1}, true},
        {{0.5, 100}, false},
        {{100, 0.5}, false},
        {{0.99, 10}, false},
        {{0.995, 10}, true},
        {{-5, 10}, false},
        {{nan, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        auto image = LMBitmapImage::imageWithSize(c.size);
        EXPECT_EQ(image != nullptr, c.made);
        if (image) {
            EXPECT_EQ(image->size(), c.size);
            EXPECT_TRUE(image->getCGImageRef().isNull()); // nothing allocated before drawing
        }
    }
}

// 10.6 x 10.4 tells rounding apart from its neighbours: rounding gives 11 x 10, cutting off would
// give 10 x 10 and rounding up 11 x 11.
TEST(LMBitmapImage, SurfaceIsMadeAtTheFirstDrawingWithRoundedSize)
{
    auto image = LMBitmapImage::imageWithSize({10.6, 10.4});
    ASSERT_TRUE(image);
    // Asking for a snapshot or a data image must not create the surface; both come back empty
    // until something is drawn.
    EXPECT_TRUE(image->getCGImageRef().isNull());
    EXPECT_EQ(image->getDataImage(), nullptr);
    // An empty argument is enough to create the surface, and the call still reports success.
    ASSERT_TRUE(image->drawInImage({}));
    EXPECT_EQ(image->getCGImageRef().size(), QSize(11, 10));
    // The drawing rectangle keeps the fractional size; only the pixel buffer is rounded.
    EXPECT_EQ(image->drawRect(), QRectF(0, 0, 10.6, 10.4));
}

TEST(LMBitmapImage, AlphaIsKeptOnlyWhenAsked)
{
    for (bool hasAlpha : {false, true}) {
        SCOPED_TRACE(hasAlpha);
        auto image = LMBitmapImage::imageWithSize({4, 4});
        // Set before the first drawing, because that drawing is what creates the surface.
        image->setHasAlpha(hasAlpha);
        ASSERT_TRUE(
            image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 4), QColor(0, 0, 255, 128)); }));
        const QImage snap = image->getCGImageRef();
        EXPECT_EQ(snap.hasAlphaChannel(), hasAlpha);
        // The fill covers columns 0 and 1, so column 3 shows how the surface starts out: fully
        // transparent with alpha, opaque without.
        EXPECT_EQ(pixelAt(snap, 3, 0).alpha(), hasAlpha ? 0 : 255); // untouched part
        // Half-transparent blue keeps its 128 on a surface with alpha; without alpha the blended
        // result reads as 255.
        EXPECT_EQ(pixelAt(snap, 0, 0).alpha(), hasAlpha ? 128 : 255);
    }
}

// A snapshot taken between two drawings has to keep its own pixels: if it followed the surface,
// its left half would turn green with the second drawing.
TEST(LMBitmapImage, DrawingsAccumulateAndSnapshotsStayAsTaken)
{
    auto image = LMBitmapImage::imageWithSize({4, 4});
    image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 4, 4), Qt::red); });
    const QImage first = image->getCGImageRef();
    image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 4), Qt::green); });
    EXPECT_EQ(pixelAt(first, 0, 0), QColor(Qt::red));
    EXPECT_EQ(pixelAt(image->getCGImageRef(), 0, 0), QColor(Qt::green));
    // The second fill stops at column 1, so red at column 3 shows that a new drawing does not
    // clear the earlier one.
    EXPECT_EQ(pixelAt(image->getCGImageRef(), 3, 0), QColor(Qt::red));
}

// The exception stays inside drawInImage, which still returns true. The painter must also be ended
// on that path, since a QImage takes only one active painter at a time and the next drawing could
// not begin otherwise.
TEST(LMBitmapImage, ThrowingBlockLeavesTheSurfaceUsable)
{
    auto image = LMBitmapImage::imageWithSize({2, 2});
    EXPECT_TRUE(image->drawInImage([](QPainter&) { throw std::runtime_error("boom"); }));
    EXPECT_TRUE(image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 2, 2), Qt::blue); }));
    EXPECT_EQ(pixelAt(image->getCGImageRef(), 1, 1), QColor(Qt::blue));
}

TEST(LMBitmapImage, SurfaceOverAGivenImageDrawsIntoIt)
{
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    auto image = LMBitmapImage::imageWithCGContext(target);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(8, 8));
    image->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 8, 8), Qt::yellow); });
    EXPECT_EQ(pixelAt(image->getCGImageRef(), 7, 7), QColor(Qt::yellow));
    // A null image gives no surface at all, rather than one of size zero.
    EXPECT_EQ(LMBitmapImage::imageWithCGContext(QImage()), nullptr);
}

TEST(LMBitmapImage, DrawImageScalesEveryKindIntoTheRectangle)
{
    auto data = std::make_shared<LMDataImage>();
    data->setWidth(2);
    data->setHeight(1);
    data->setBytes_per_row(8);
    data->setFormat(AV_PIX_FMT_BGRA);
    // The length has to be given: the bytes contain zeros, and without it QByteArray would stop at
    // the first one. Two BGRA pixels of 4 bytes make up the 8 bytes of the row.
    data->setData(QByteArray("\xff\x00\x00\xff\x00\xff\x00\xff", 8)); // blue, green

    auto source = LMBitmapImage::imageWithSize({2, 1});
    source->drawInImage([&](QPainter& p) { LMBitmapImage::drawImage(p, *data, source->drawRect()); });

    auto target = LMBitmapImage::imageWithSize({40, 20});
    target->drawInImage([&](QPainter& p) {
        // Two source pixels stretched over 40 columns get 20 each. The checks at columns 2 and 37
        // stay well away from the seam at 20, where smoothing could mix blue and green.
        LMBitmapImage::drawImage(p, *source, QRectF(0, 0, 40, 10));
        LMBitmapImage::drawImage(p, QImage(), QRectF(0, 10, 40, 10)); // nothing
    });
    const QImage out = target->getCGImageRef();
    EXPECT_EQ(pixelAt(out, 2, 5), QColor(0, 0, 255));
    EXPECT_EQ(pixelAt(out, 37, 5), QColor(0, 255, 0));
    // Drawing the null picture left the lower half as it began: opaque black, as alpha was not
    // asked for.
    EXPECT_EQ(pixelAt(out, 20, 15), QColor(0, 0, 0));
}

TEST(LMBitmapImage, DataImageFromQImageNeedsFourBytesPerPixel)
{
    struct Case {
        QImage::Format qfmt;
        AVPixelFormat expected; // AV_PIX_FMT_NONE: no data image
    };
    // The 32-bit ARGB32 and RGB32 words lie in memory as B, G, R, A on a little-endian machine,
    // hence BGRA; the RGBA8888 family is defined by byte order. Formats with 3 or 1 bytes per
    // pixel have no mapping.
    const Case cases[] = {
        {QImage::Format_RGBA8888, AV_PIX_FMT_RGBA},
        {QImage::Format_RGBA8888_Premultiplied, AV_PIX_FMT_RGBA},
        {QImage::Format_RGBX8888, AV_PIX_FMT_RGBA},
        {QImage::Format_ARGB32, AV_PIX_FMT_BGRA},
        {QImage::Format_RGB32, AV_PIX_FMT_BGRA},
        {QImage::Format_RGB888, AV_PIX_FMT_NONE},
        {QImage::Format_Grayscale8, AV_PIX_FMT_NONE},
        {QImage::Format_Alpha8, AV_PIX_FMT_NONE},
        {QImage::Format_Invalid, AV_PIX_FMT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.qfmt));
        QImage source;
        // The invalid format stands for a null image, so the source is left unallocated and
        // unfilled.
        if (c.qfmt != QImage::Format_Invalid) {
            source = QImage(5, 3, c.qfmt);
            source.fill(QColor(10, 20, 30));
        }
        auto data = LMBitmapImage::getDataImageFromCGImage(source);
        ASSERT_EQ(data != nullptr, c.expected != AV_PIX_FMT_NONE);
        if (!data) {
            continue;
        }
        EXPECT_EQ(data->format(), c.expected);
        EXPECT_EQ(data->duration(), 100);
        EXPECT_EQ(data->width(), 5);
        EXPECT_EQ(data->height(), 3);
        EXPECT_EQ(data->bytes_per_row(), source.bytesPerLine());
        EXPECT_EQ(data->data(),
            QByteArray(reinterpret_cast<const char*>(source.constBits()), source.sizeInBytes()));
        // Equal bytes at a different address: the data image owns a copy and does not depend on
        // the source's buffer.
        EXPECT_NE(data->data().constData(), reinterpret_cast<const char*>(source.constBits()));
        EXPECT_EQ(pixelAt(data->cgImageRef(), 4, 2), QColor(10, 20, 30));
    }
}

TEST(LMBitmapImage, ScaleRectFitsOrFills)
{
    struct Case {
        QSizeF size;
        QRectF into;
        bool fill;
        QRectF expected;
    };
    // Fitting 1280 x 720 into 640 x 480 takes the smaller scale, min(0.5, 0.667), giving 640 x 360
    // centred at y = (480 - 360) / 2 = 60. Filling takes the larger, giving 853.33 x 480 at x =
    // (640 - 853.33) / 2 = -106.67, so the picture overhangs on both sides. The cases at 10, 20
    // show that the target's origin is added to the centring.
    const Case cases[] = {
        {{1280, 720}, {0, 0, 640, 480}, false, {0, 60, 640, 360}},
        {{1280, 720}, {0, 0, 640, 480}, true, {-106.6667, 0, 853.3333, 480}},
        {{480, 640}, {10, 20, 640, 480}, false, {150, 20, 360, 480}},
        {{480, 640}, {10, 20, 640, 480}, true, {10, -166.6667, 640, 853.3333}},
        // The factor never drops below 0.01: a tiny picture grows at most 100 times.
        {{1, 1}, {0, 0, 1000, 1000}, false, {450, 450, 100, 100}},
        // No area to fit into: an empty rectangle at its centre.
        {{100, 100}, {0, 0, 0, 50}, false, {0, 25, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.size.width() << "x" << c.size.height() << (c.fill ? " fill" : " fit"));
        const QRectF a(QPointF(7, 7), c.size); // only the size counts
        const QRectF r
            = c.fill ? LMBitmapImage::scaleRectFull(a, c.into) : LMBitmapImage::scaleRectIn(a, c.into);
        EXPECT_NEAR(r.x(), c.expected.x(), 0.01);
        EXPECT_NEAR(r.y(), c.expected.y(), 0.01);
        EXPECT_NEAR(r.width(), c.expected.width(), 0.01);
        EXPECT_NEAR(r.height(), c.expected.height(), 0.01);
    }
}

TEST(LMBitmapImage, EffectImagesDrawTheirWholeExtent)
{
    QImage card(4, 2, QImage::Format_ARGB32);
    card.fill(Qt::blue);
    // Scaled to 40 x 20, each card pixel covers 10 x 10, so the red one must appear at (2, 2). If
    // the rows were reversed on the way, it would land at the bottom left.
    card.setPixelColor(0, 0, Qt::red); // top-left
    const fm::EffectImage raster = fm::EffectImage::fromImage(card);

    auto target = LMBitmapImage::imageWithSize({40, 20});
    target->drawInImage([&](QPainter& p) {
        // A constant colour has no bounds of its own, so the target rectangle has to limit it.
        LMBitmapImage::drawImage(
            p, fm::EffectImage::constantColor(Qt::green), QRectF(0, 0, 40, 20)); // endless
        LMBitmapImage::drawImage(p, raster, QRectF(0, 0, 40, 20));
    });
    const QImage out = target->getCGImageRef();
    EXPECT_EQ(pixelAt(out, 2, 2), QColor(Qt::red));
    EXPECT_EQ(pixelAt(out, 38, 18), QColor(Qt::blue));

    auto back = target->getCIImage();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.extent(), QRectF(0, 0, 40, 20));
    // Without a drawing there is no surface, and so no effect image either.
    EXPECT_TRUE(LMBitmapImage::imageWithSize({3, 3})->getCIImage().isNull());
}

// An opaque picture of the surface's size replaces the pixels exactly as drawing it
// would; a picture of another size or format is refused and leaves the surface as it was.
TEST(LMBitmapImage, OpaquePictureReplacesThePixelsAsDrawingWould)
{
    const QSize size(333, 97);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed gives the same noise in every run. The unsigned arithmetic wraps modulo 2^32,
    // and the shift by 8 leaves the top byte free for an alpha of 255.
    uint32_t seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (seed >> 8);
        }
    }
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "premultiplied RGBA surface" : "RGBX surface");
        const auto make = [&] {
            auto surface = LMBitmapImage::imageWithSize(QSizeF(size));
            surface->setHasAlpha(alpha);
            // Existing red content makes a missed pixel visible: whatever the replacement failed
            // to write in this corner would still be red.
            surface->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 40, 40), Qt::red); });
            return surface;
        };
        const auto drawn = make();
        drawn->drawInImage([&](QPainter& p) { LMBitmapImage::drawImage(p, picture, drawn->drawRect()); });
        for (const QImage& source : {picture, picture.convertToFormat(QImage::Format_RGB32)}) {
            const auto replaced = make();
            ASSERT_TRUE(replaced->replaceWithOpaqueImage(source));
            // QImage equality covers size and format as well as pixels, so replacing must also
            // leave the surface in the format that drawing gives.
            EXPECT_EQ(replaced->getCGImageRef(), drawn->getCGImageRef());
        }

        // Each refused picture is still opaque and differs in one respect only: one column fewer,
        // or another byte order.
        const QImage otherSize = picture.copy(0, 0, 332, 97);
        const QImage otherFormat = picture.convertToFormat(QImage::Format_RGBA8888);
        for (const QImage& refused : {otherSize, otherFormat}) {
            const auto surface = make();
            // The deep copy keeps the comparison independent of the surface's own buffer.
            const QImage before = surface->getCGImageRef().copy();
            EXPECT_FALSE(surface->replaceWithOpaqueImage(refused));
            EXPECT_EQ(surface->getCGImageRef(), before);
        }

        // A picture with translucent pixels (one over the red corner, one in the last
        // row) is refused, and drawing it afterwards, as the caller then does, gives what
        // drawing it over the untouched surface gives.
        QImage translucent = picture.copy();
        // Both values are valid premultiplied pixels, with no colour byte above the alpha byte.
        // The second is the very last pixel, so the whole picture must be checked before it can
        // count as opaque.
        translucent.setPixel(10, 20, 0x80404040u);
        translucent.setPixel(332, 96, 0x40102030u);
        const auto expected = make();
        expected->drawInImage(
            [&](QPainter& p) { LMBitmapImage::drawImage(p, translucent, expected->drawRect()); });
        const auto surface = make();
        // Blending lets the surface beneath show through, so the final comparison also depends on
        // the refusal not having disturbed the pixels under the translucent ones.
        EXPECT_FALSE(surface->replaceWithOpaqueImage(translucent));
        surface->drawInImage(
            [&](QPainter& p) { LMBitmapImage::drawImage(p, translucent, surface->drawRect()); });
        EXPECT_EQ(surface->getCGImageRef(), expected->getCGImageRef());
    }
}

// An opaque picture of the surface's size in a byte order the writer reads becomes the
// surface without a copy, and stays as it was when the surface is drawn on afterwards;
// anything else is refused with the surface untouched.
TEST(LMBitmapImage, OpaquePictureIsSharedAsTheSurfaceWithoutACopy)
{
    const QSize size(64, 37);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The largest values are 63 * 4 = 252 and 36 * 6 = 216, so no channel overflows, and
            // qRgb sets alpha to 255.
            picture.setPixel(x, y, qRgb(x * 4, y * 6, 200));
        }
    }
    QImage translucent = picture.copy();
    translucent.setPixel(63, 36, 0x80404040u); // the very last pixel
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "premultiplied RGBA surface" : "RGBX surface");
        const auto make = [&] {
            auto surface = LMBitmapImage::imageWithSize(QSizeF(size));
            surface->setHasAlpha(alpha);
            surface->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 10, 10), Qt::red); });
            return surface;
        };
        // For opaque pixels these three formats hold the same 32-bit values, so none of them needs
        // converting.
        for (const QImage& source : {picture, picture.convertToFormat(QImage::Format_ARGB32),
                 picture.convertToFormat(QImage::Format_RGB32)}) {
            // A plain assignment would share the source's buffer and change along with it; only a
            // deep copy can reveal a write into the source.
            const QImage kept = source.copy();
            const auto surface = make();
            ASSERT_TRUE(surface->shareOpaqueImage(source));
            // Equal addresses prove the sharing. constBits is needed here because bits would
            // detach the image and give a new address.
            EXPECT_EQ(surface->getCGImageRef().constBits(), source.constBits());
            // This drawing has to detach the surface from the shared buffer first. Afterwards (2,
            // 2) is green in the surface alone, while (20, 20) still holds the source's colour,
            // 80, 120, 200.
            surface->drawInImage([](QPainter& p) { p.fillRect(QRect(0, 0, 5, 5), Qt::green); });
            EXPECT_EQ(source, kept);
            EXPECT_EQ(surface->getCGImageRef().pixelColor(2, 2), QColor(Qt::green));
            EXPECT_EQ(surface->getCGImageRef().pixelColor(20, 20), source.pixelColor(20, 20));
        }
        // One reason for refusal each: a single translucent pixel at the end, a width of 63
        // instead of 64, another byte order, and a null picture.
        for (const QImage& refused : {translucent, picture.copy(0, 0, 63, 37),
                 picture.convertToFormat(QImage::Format_RGBA8888), QImage()}) {
            const auto surface = make();
            const QImage before = surface->getCGImageRef().copy();
            EXPECT_FALSE(surface->shareOpaqueImage(refused));
            EXPECT_EQ(surface->getCGImageRef(), before);
        }
    }
}
