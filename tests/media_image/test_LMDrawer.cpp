// The drawer: nested opacities, the clip rule, nothing to draw, the block layer, every
// content kind, and a block that throws.
#include <gtest/gtest.h>

#include <QPainter>

#include <stdexcept>

#include "QuorvinMedia/image/LMDrawer.h"

namespace {

// The canvas is filled before a painter opens on it, since a new QImage holds undefined pixels.
QImage canvas(QColor fill = Qt::transparent)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// A 20 x 20 picture: red left half, blue right half, opaque.
QImage picture()
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    QPainter p(&image);
    p.fillRect(0, 0, 10, 20, Qt::red);
    return image;
}

// Runs the callable with a painter on a fresh canvas and returns the result, so that two ways of
// drawing can be compared from the same start.
template <class F> QImage drawn(F&& draw, QColor fill = Qt::transparent)
{
    QImage image = canvas(fill);
    QPainter p(&image);
    draw(p);
    // Ends painting before the image is returned, so the painter no longer refers to it.
    p.end();
    return image;
}

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// The largest difference in any channel of any pixel. The loops follow the size of the first
// image, so the second must be at least as large. For the premultiplied canvas, pixel() gives the
// stored values without dividing by alpha.
int maxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// Builds a drawer with content but neither a mask nor a block, which the tests set themselves when
// they need them.
std::shared_ptr<LMDrawer> drawerOf(LMDrawer::Content content, QRectF rect, double alpha)
{
    auto d = LMDrawer::drawer();
    d->setContent(std::move(content));
    d->setDrawRect(rect);
    d->setAlpha(alpha);
    return d;
}

} // namespace

TEST(LMDrawer, NestedOpacitiesMultiply)
{
    auto inner = drawerOf(picture(), QRectF(10, 10, 20, 20), 0.5);
    // The two rectangles don't overlap, so where the picture lands tells which one was used: (15,
    // 15) lies only in the inner, (2, 2) only in the outer.
    auto outer = drawerOf(std::shared_ptr<const LMDrawer>(inner), QRectF(0, 0, 5, 5), 0.5);
    const QImage image = drawn([&](QPainter& p) { outer->draw(p); });
    EXPECT_NEAR(alphaAt(image, 15, 15), 64, 1); // 0.25 of 255, at the inner rectangle
    EXPECT_EQ(alphaAt(image, 2, 2), 0); // the outer rectangle is not used
}

TEST(LMDrawer, ClipOnlyWhenBothSidesExceedATenth)
{
    struct Case {
        QRectF mask;
        bool clips;
    };
    // A mask thinner than the limit on either side is ignored and doesn't hide the picture. The
    // second case sits exactly at 0.1, which does not clip yet.
    const Case cases[] = {
        {QRectF(0, 0, 0.05, 100), false},
        {QRectF(0, 0, 100, 0.1), false},
        {QRectF(0, 0, 10, 10), true},
    };
    for (const Case& c : cases) {
        // The picture is opaque and covers the whole canvas, so a transparent pixel can only come
        // from the clip.
        auto d = drawerOf(picture(), QRectF(0, 0, 40, 40), 1.0);
        d->setMaskRect(c.mask);
        const QImage image = drawn([&](QPainter& p) { d->draw(p); });
        EXPECT_EQ(alphaAt(image, 5, 5), 255);
        EXPECT_EQ(alphaAt(image, 30, 30), c.clips ? 0 : 255) << c.mask.width() << "x" << c.mask.height();
    }
}

TEST(LMDrawer, NothingToDrawDrawsNothing)
{
    // Has a rectangle but neither content nor block, so a filled or cleared rectangle would show
    // on the green canvas.
    auto d = LMDrawer::drawer();
    d->setDrawRect(QRectF(0, 0, 40, 40));
    const QImage before = canvas(Qt::green);
    const QImage after = drawn([&](QPainter& p) { d->draw(p); }, Qt::green);
    EXPECT_EQ(after, before);
    // A drawer whose content is a drawer with nothing draws nothing either.
    auto outer = drawerOf(std::shared_ptr<const LMDrawer>(d), QRectF(0, 0, 40, 40), 1.0);
    EXPECT_EQ(drawn([&](QPainter& p) { outer->draw(p); }, Qt::green), before);
}

TEST(LMDrawer, BlockLayer)
{
    const auto strokes = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::yellow, 3));
        p.drawEllipse(QRectF(5, 5, 25, 20));
        p.fillRect(QRectF(12, 12, 10, 10), Qt::red);
    };
    // At full opacity, the same as drawing directly (over a coloured backdrop and under
    // a transform, which the layer follows).
    auto d = LMDrawer::drawer();
    d->setDrawRect(QRectF(0, 0, 40, 40));
    d->setDrawBlock(strokes);
    // The half-pixel shift moves the antialiased edges off the pixel grid, so a layer placed at
    // whole pixels would differ from direct drawing.
    const auto transformed = [](QPainter& p) { p.translate(3.5, 2); };
    const QImage direct = drawn(
        [&](QPainter& p) {
            transformed(p);
            strokes(p);
        },
        Qt::darkGreen);
    const QImage layered = drawn(
        [&](QPainter& p) {
            transformed(p);
            d->draw(p);
        },
        Qt::darkGreen);
    // One step is allowed for rounding, because the layer is blended onto the backdrop as a whole.
    EXPECT_LE(maxDifference(direct, layered), 1);

    // At half opacity the overlap of two strokes fades as one picture: where the red
    // square covers the yellow ring, only red shows, at half strength.
    d->setAlpha(0.5);
    const QImage half = drawn([&](QPainter& p) { d->draw(p); });
    // This point lies in the red square, which covers 12 to 22 on both axes. The values are
    // premultiplied, so full red at half opacity reads as 128 in red as well as in alpha.
    const QRgb overlap = half.pixel(17, 17);
    EXPECT_NEAR(qAlpha(overlap), 128, 1);
    EXPECT_NEAR(qRed(overlap), 128, 1);
    EXPECT_EQ(qGreen(overlap), 0);
}

TEST(LMDrawer, EveryContentKindDrawsTheSamePixels)
{
    const QImage source = picture();
    auto data = std::make_shared<LMDataImage>();
    data->setFormat(AV_PIX_FMT_BGRA);
    data->setWidth(20);
    data->setHeight(20);
    data->setBytes_per_row(80);
    // On a little-endian machine Format_ARGB32 lies in memory as blue, green, red, alpha, which is
    // what AV_PIX_FMT_BGRA names. Its rows are 20 x 4 = 80 bytes with no padding, matching the
    // stride set above.
    const QImage straight = source.convertToFormat(QImage::Format_ARGB32);
    data->setData(QByteArray(reinterpret_cast<const char*>(straight.constBits()), straight.sizeInBytes()));
    auto bitmap = LMBitmapImage::imageWithSize(QSizeF(20, 20));
    // Alpha is switched on before the picture is drawn into the bitmap.
    bitmap->setHasAlpha(true);
    bitmap->drawInImage([&](QPainter& p) { p.drawImage(0, 0, source); });

    // 20 x 20 becomes 30 x 25, so every kind is also scaled, by 1.5 across and 1.25 down.
    const QRectF rect(4, 6, 30, 25);
    const std::vector<std::pair<const char*, LMDrawer::Content>> kinds = {
        {"QImage", source},
        {"EffectImage", fm::EffectImage::fromImage(source)},
        {"LMDataImage", std::shared_ptr<const LMDataImage>(data)},
        {"LMBitmapImage", std::shared_ptr<const LMBitmapImage>(bitmap)},
        {"LMDrawer", std::shared_ptr<const LMDrawer>(drawerOf(source, rect, 1.0))},
    };
    // Pins down the position through the static function: (10, 10) is inside the rectangle and (2,
    // 2) outside. The kinds themselves are compared at opacity 0.6 with a drawer that holds the
    // QImage.
    const QImage reference = drawn([&](QPainter& p) { LMDrawer::drawImage(p, source, rect); });
    EXPECT_EQ(alphaAt(reference, 10, 10), 255);
    EXPECT_EQ(alphaAt(reference, 2, 2), 0);
    for (const auto& kind : kinds) {
        const char* name = kind.first;
        const LMDrawer::Content& content = kind.second;
        const QImage image = drawn([&](QPainter& p) { drawerOf(content, rect, 0.6)->draw(p); });
        const QImage expected = drawn([&](QPainter& p) { drawerOf(source, rect, 0.6)->draw(p); });
        EXPECT_LE(maxDifference(image, expected), 1) << name;
    }
}

// A Qt message handler is a plain function pointer, so the lambda below can capture nothing and
// reaches its list through this function.
QStringList& logged()
{
    static QStringList lines;
    return lines;
}

TEST(LMDrawer, AThrowingBlockIsLoggedAndTheStateRestored)
{
    // The list is static and would keep lines from an earlier run in the same process.
    logged().clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged() << message; });
    auto d = LMDrawer::drawer();
    d->setDrawRect(QRectF(0, 0, 40, 40));
    d->setDrawBlock([](QPainter& p) {
        p.fillRect(QRectF(0, 0, 10, 10), Qt::red);
        // Opacity and transform are changed right before the throw, so they are back afterwards
        // only if the drawer restores them.
        p.setOpacity(0.1);
        p.translate(100, 100);
        throw std::runtime_error("broken title");
    });
    QImage image = canvas();
    QPainter p(&image);
    p.translate(1, 1);
    d->draw(p);
    // What returns is the caller's own shift by (1, 1), not the identity.
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(1, 1));
    EXPECT_DOUBLE_EQ(p.opacity(), 1.0);
    p.fillRect(QRectF(19, 19, 10, 10), Qt::blue); // drawing goes on
    p.end();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red)); // what came before the throw stays
    EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::blue));
    // Put back before the assertions on the log, because a failing ASSERT leaves the function at
    // once and would leave the handler installed.
    qInstallMessageHandler(previous);
    // One failure gives one message, and nothing else was logged while drawing.
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged().first().startsWith("draw text")) << logged().first().toStdString();
    EXPECT_TRUE(logged().first().contains("broken title"));
}
