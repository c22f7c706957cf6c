/*
 * Checks how rectangles convert between y-up and y-down coordinates, and how the infinite
 * rectangle behaves. The flip is first compared with hand-worked cases, then with the rows a real
 * render paints, so that formula and renderer must agree. The infinite rectangle is tested
 * separately, for containment, union and intersection.
 */
#include "platform/image/EffectImage.h"
#include "platform/image/Geometry.h"

#include <gtest/gtest.h>

using fm::flipRectY;

TEST(FlipRectY, ConvertsBetweenYUpAndYDown)
{
    struct Case {
        QRectF in;
        qreal height;
        QRectF out;
    };
    const Case cases[] = {
        // A 100-high strip at the bottom of a 720-high view is 620 from its top.
        {QRectF(0, 0, 1280, 100), 720, QRectF(0, 620, 1280, 100)},
        {QRectF(10, 20, 30, 40), 100, QRectF(10, 40, 30, 40)},
        {QRectF(-5, -10, 20, 10), 50, QRectF(-5, 50, 20, 10)},
        {QRectF(0.5, 0.25, 2, 3.5), 10, QRectF(0.5, 6.25, 2, 3.5)},
        {QRectF(0, 0, 640, 480), 480, QRectF(0, 0, 640, 480)},
    };
    for (const Case& c : cases) {
        // The flipped y is height - y - rect height: the second case gives 100 - 20 - 40 = 40, and
        // a second flip gives 100 - 40 - 40 = 20 again.
        EXPECT_EQ(flipRectY(c.in, c.height), c.out) << c.in.y() << " in " << c.height;
        EXPECT_EQ(flipRectY(flipRectY(c.in, c.height), c.height), c.in);
    }
}

TEST(FlipRectY, MatchesWhereARenderPutsTheRect)
{
    // A y-up rectangle painted into a render shows at the flipped y-down rectangle.
    const QRectF yUp(3, 2, 5, 4);
    QImage card(5, 4, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::white);
    const QImage out
        = fm::EffectImage::fromImage(card).translated(yUp.x(), yUp.y()).render(QRectF(0, 0, 12, 10));
    QRect painted;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(out.pixel(x, y)) == 255) {
                // A null QRect adds nothing to a union, so the first opaque pixel starts the
                // bounds.
                painted |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(QRectF(painted), flipRectY(yUp, 10));
}

TEST(InfiniteRect, ContainsEveryFiniteRectAndSurvivesUnion)
{
    const QRectF inf = fm::infiniteRect();
    EXPECT_TRUE(fm::isInfiniteRect(inf));
    EXPECT_TRUE(inf.contains(QRectF(-1e9, -1e9, 2e9, 2e9)));
    EXPECT_TRUE(fm::isInfiniteRect(inf.united(QRectF(0, 0, 10, 10))));
    EXPECT_FALSE(fm::isInfiniteRect(inf.intersected(QRectF(0, 0, 10, 10))));
    // Merely huge sides do not count as infinite.
    EXPECT_FALSE(fm::isInfiniteRect(QRectF(0, 0, 1e12, 1e12)));
}
