// The clip image pipeline: the reduction sizes, quarter turns, the colour filter, the
// crop, the slot canvas with its fill and background rectangles, the border, and whole
// picture requests of a photo.

#include "Fenmoor/Timeline/Common/ClipImagePipeline.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "clips/clip_fixtures.h"

#include <gtest/gtest.h>

namespace {

fm::EffectImage picture(const QImage& image)
{
    return fm::EffectImage::fromImage(image);
}

QImage rendered(const fm::EffectImage& image)
{
    return image.render(image.extent());
}

QImage filled(int width, int height, const QColor& color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

bool sameSize(const QSizeF& a, const QSizeF& b, double tolerance = 0.01)
{
    return std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

bool sameRect(const QRectF& a, const QRectF& b, double tolerance = 0.01)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance
        && sameSize(a.size(), b.size(), tolerance);
}

} // namespace

TEST(ClipPipeline, ReductionSizes)
{
    struct Case {
        QSizeF picture;
        double widthRatio;
        double heightRatio;
        QSizeF target;
        std::optional<QSize> reduced;
    };
    const Case cases[] = {
        {{4000, 3000}, 1, 1, {1280, 720}, QSize(1280, 960)},
        {{1000, 700}, 1, 1, {1280, 720}, std::nullopt},
        {{4000, 3000}, 0.5, 0.5, {1280, 720}, QSize(2560, 1920)},
        {{4000, 3000}, 1, 1, {1279.5, 720}, QSize(1280, 960)}, // truncated to 1279, up to 1280
        {{4000, 3000}, 1, 1, {1280.5, 720}, QSize(1280, 960)}, // 1280 stays
        {{4000, 3000}, 1, 1, {1000, 3500}, std::nullopt}, // only one side is larger
        {{6000, 4000}, 1, 1, {1536, 864}, QSize(1536, 1024)},
        {{4000, 3000}, 1, 1, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto reduced = clip_pipeline::reducedSize(c.picture, c.widthRatio, c.heightRatio, c.target);
        EXPECT_EQ(reduced, c.reduced) << c.picture.width() << " for " << c.target.width();
    }

    // Whatever the target, a reduced width is a multiple of 4 and the kept part still
    // covers the target, but for the less than one source pixel the truncation drops.
    for (double w = 1000; w < 1100; w += 0.7) {
        const auto reduced = clip_pipeline::reducedSize({4000, 3000}, 0.8, 0.9, {w, 600});
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->width() % 4, 0) << w;
        EXPECT_GT(reduced->width() * 0.8, w - 0.8) << w;
    }

    ImageCropItem crop;
    const fm::EffectImage big = picture(filled(4000, 3000, Qt::gray));
    EXPECT_EQ(precessCIImage(big, crop, QSizeF(1280, 720)).extent(), QRectF(0, 0, 1280, 960));
    const fm::EffectImage small = picture(filled(1000, 700, Qt::gray));
    EXPECT_EQ(precessCIImage(small, crop, QSizeF(1280, 720)).extent(), QRectF(0, 0, 1000, 700));
    EXPECT_TRUE(precessCIImage({}, crop, QSizeF(1280, 720)).isNull());
}

TEST(ClipPipeline, QuarterTurns)
{
    // 200 x 100: left column red, top row blue, the rest white.
    QImage image = filled(200, 100, Qt::white);
    for (int y = 0; y < 100; ++y) {
        image.setPixel(0, y, qRgb(255, 0, 0));
    }
    for (int x = 1; x < 200; ++x) {
        image.setPixel(x, 0, qRgb(0, 0, 255));
    }
    const fm::EffectImage one = rotateCIImage(picture(image), 1);
    EXPECT_EQ(one.extent(), QRectF(0, 0, 99, 200));
    const QImage turned = rendered(one);
    // Counter-clockwise: the left column is now the bottom row; the top row is gone.
    EXPECT_TRUE(cliptest::near(turned.pixel(50, 199), Qt::red, 2));
    EXPECT_TRUE(cliptest::near(turned.pixel(0, 100), Qt::white, 2));
    EXPECT_TRUE(cliptest::brightBounds(turned, 254).isValid());
    bool blue = false;
    for (int y = 0; y < turned.height(); ++y) {
        for (int x = 0; x < turned.width(); ++x) {
            blue = blue || cliptest::near(turned.pixel(x, y), Qt::blue, 60);
        }
    }
    EXPECT_FALSE(blue);

    EXPECT_EQ(rotateCIImage(picture(image), 2).extent(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(rotateCIImage(picture(image), 3).extent(), QRectF(0, 0, 99, 200));
    EXPECT_EQ(rotateCIImage(picture(image), -1).extent(), QRectF(0, 0, 99, 200));
    const QImage half = rendered(rotateCIImage(picture(image), 2));
    EXPECT_TRUE(cliptest::near(half.pixel(199, 50), Qt::red, 2));
    EXPECT_EQ(rendered(rotateCIImage(picture(image), 0)),
        image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST(ClipPipeline, ColourFilterAndCrop)
{
    const QImage grey = filled(40, 30, QColor(100, 150, 200));
    FilterItem identity;
    EXPECT_EQ(rendered(filterCIImage(picture(grey), identity)), grey);
    FilterItem mono;
    mono.setDSaturation(0.0);
    const QRgb p = rendered(filterCIImage(picture(grey), mono)).pixel(5, 5);
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));

    // The left half of a picture with a red left half.
    const QImage bands = cliptest::bands(200, 100);
    ImageCropItem crop;
    EXPECT_EQ(cropCIImage(picture(bands), crop).extent(), QRectF(0, 0, 200, 100)); // not cropped
    crop.setDCenterXRatio(0.25);
    crop.setDWidthRatio(0.5);
    const fm::EffectImage left = cropCIImage(picture(bands), crop);
    EXPECT_EQ(left.extent(), QRectF(0, 0, 100, 100));
    EXPECT_TRUE(cliptest::near(rendered(left).pixel(10, 50), Qt::red, 2));
    EXPECT_TRUE(cliptest::near(rendered(left).pixel(90, 50), Qt::green, 2));

    // Each step gives nothing for nothing, or for a picture without area.
    const fm::EffectImage empty = picture(grey).cropped(QRectF(0, 0, 0.001, 10));
    for (const fm::EffectImage& bad : {fm::EffectImage(), empty}) {
        EXPECT_TRUE(rotateCIImage(bad, 1).isNull());
        EXPECT_TRUE(filterCIImage(bad, mono).isNull());
        EXPECT_TRUE(cropCIImage(bad, crop).isNull());
        EXPECT_TRUE(standardRatioCIImage(bad, false, PhotoBorderItem(), PhotoBackItem(), 4.0 / 3, {640, 480})
                        .isNull());
    }
}

TEST(ClipPipeline, SlotCanvasAndDrawingRectangles)
{
    const QSizeF photo(3000, 2000);
    const QSizeF target(1280, 720);
    const QSizeF canvas = clip_pipeline::slotCanvasSize(photo, clip_pipeline::kStandardRatio, target);
    EXPECT_TRUE(sameSize(canvas, QSizeF(1280, 960)));
    EXPECT_TRUE(sameRect(clip_pipeline::fillRect(photo, canvas), QRectF(-80, 0, 1440, 960)));
    EXPECT_TRUE(sameRect(clip_pipeline::backgroundRect(photo, canvas), QRectF(0, 53.333, 1280, 853.333)));
    // A picture smaller than the target keeps its own canvas.
    EXPECT_TRUE(sameSize(clip_pipeline::slotCanvasSize(QSizeF(300, 200), 4.0 / 3, target), QSizeF(300, 225)));
    EXPECT_DOUBLE_EQ(clip_pipeline::borderWidth(QSizeF(1200, 900), 0.5), 30.0);

    // The same proportions drawn: 300 x 200 in a 128 x 72 output, canvas 128 x 96.
    const fm::EffectImage bands = picture(cliptest::bands(300, 200));
    PhotoBorderItem noBorder;
    PhotoBackItem redBack;
    redBack.setClColor(Qt::red);
    const fm::EffectImage fill
        = standardRatioCIImage(bands, false, noBorder, redBack, 4.0 / 3, QSizeF(128, 72));
    EXPECT_TRUE(sameRect(fill.extent(), QRectF(0, 0, 128, 96)));
    const QImage filledSlot = rendered(fill);
    // Drawn 144 wide from x = -8: the red band (36 wide) shows 28 pixels.
    EXPECT_TRUE(cliptest::near(filledSlot.pixel(1, 48), Qt::red, 8));
    EXPECT_TRUE(cliptest::near(filledSlot.pixel(30, 48), Qt::green, 8));
    EXPECT_TRUE(cliptest::near(filledSlot.pixel(64, 1), Qt::green, 8));

    const fm::EffectImage keep = standardRatioCIImage(
        picture(filled(300, 200, Qt::green)), true, noBorder, redBack, 4.0 / 3, QSizeF(128, 72));
    EXPECT_TRUE(sameRect(keep.extent(), QRectF(0, 0, 128, 96)));
    const QImage kept = rendered(keep);
    // 128 x 85.33 at y = 5.33: the back colour above and below.
    EXPECT_TRUE(cliptest::near(kept.pixel(64, 2), Qt::red, 8));
    EXPECT_TRUE(cliptest::near(kept.pixel(64, 93), Qt::red, 8));
    EXPECT_TRUE(cliptest::near(kept.pixel(64, 48), Qt::green, 8));
    // Without a back the bars stay transparent, the canvas the same.
    PhotoBackItem noBack;
    noBack.setBEnable(false);
    const fm::EffectImage bare = standardRatioCIImage(
        picture(filled(300, 200, Qt::green)), true, noBorder, noBack, 4.0 / 3, QSizeF(128, 72));
    EXPECT_TRUE(sameRect(bare.extent(), QRectF(0, 0, 128, 96)));
    EXPECT_EQ(qAlpha(rendered(bare).pixel(64, 2)), 0);
}

TEST(ClipPipeline, BorderLiesOverThePictureEdges)
{
    // 120 x 90 green with a border of ratio 0.5: 120 / 200 x 10 x 0.5 = 3 pixels.
    const auto border = PhotoBorderItem::photoBorderOf(true, Qt::red, 0.5);
    const fm::EffectImage framed = standardRatioCIImage(
        picture(filled(120, 90, Qt::green)), true, *border, PhotoBackItem(), 4.0 / 3, QSizeF(1280, 720));
    ASSERT_TRUE(sameRect(framed.extent(), QRectF(0, 0, 120, 90)));
    const QImage image = rendered(framed);
    for (const QPoint p : {QPoint(1, 45), QPoint(118, 45), QPoint(60, 1), QPoint(60, 88)}) {
        EXPECT_TRUE(cliptest::near(image.pixel(p), Qt::red, 8)) << p.x() << "," << p.y();
    }
    for (const QPoint p : {QPoint(4, 45), QPoint(60, 4), QPoint(60, 45)}) {
        EXPECT_TRUE(cliptest::near(image.pixel(p), Qt::green, 8)) << p.x() << "," << p.y();
    }
}

TEST(ClipPipeline, PhotoRequestsDecodeAtTheReducedSize)
{
    fmtest::TempDir dir;
    // A smooth 4000 x 3000 photo: a decode at the reduced size must look like the full
    // decode reduced afterwards.
    QImage large(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x) {
            row[x] = qRgb(x * 255 / 4000, y * 255 / 3000, 128);
        }
    }
    const QString path = cliptest::savePicture(dir, "large.jpg", large);
    auto photo = PhotoLineItem::itemWithSourceImagePath(path, path);
    const QSizeF output(1280, 720);

    const fm::EffectImage motion = photo->sourceMotionCIImageAtTime(0, output);
    EXPECT_EQ(motion.extent(), QRectF(0, 0, 1280, 960));
    const fm::EffectImage full
        = precessCIImage(photo->sourceCIImageAtTime(0), *photo->oImageCropItem(), output);
    EXPECT_GE(cliptest::psnr(rendered(motion), rendered(full)), 35.0);

    // The slideshow path fits it into the 4:3 slot of the output.
    const fm::EffectImage slot = photo->sourceSlideshowCIImageAtTime(0, output);
    EXPECT_EQ(slot.extent(), QRectF(0, 0, 1280, 960));
    // The motion path turns by the pan-and-zoom rotation, the editors' by theirs.
    photo->oMotionStatusItem()->setEnumRotationDegree(1);
    EXPECT_EQ(photo->smallMotionCIImageAtTime(0, output).extent(), QRectF(0, 0, 959, 1280));
    EXPECT_EQ(photo->smallFilterCIImageWith(2, output).extent(), QRectF(0, 0, 1280, 960));
    // A missing file: nothing, all the way down.
    auto missing = PhotoLineItem::itemWithSourceImagePath(dir.file("none.jpg"), dir.file("none.jpg"));
    EXPECT_TRUE(missing->sourceSlideshowCIImageAtTime(0, output).isNull());
    EXPECT_TRUE(missing->imgPhotoLineThumb().isNull());
}
