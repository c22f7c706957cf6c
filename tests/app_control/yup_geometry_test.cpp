// The one hit-test rule of the views: min edges inside, max edges outside, empty and
// negative sizes contain nothing; and the conversions to Qt's y-down coordinates.
#include "Fenmoor/Source/Control/YUpGeometry.h"

#include <gtest/gtest.h>

namespace {

struct ContainsCase {
    fm::YRect rect;
    fm::YPoint point;
    bool inside;
};

TEST(YUpGeometry, ContainsTable)
{
    const fm::YRect r {40, 0, 40, 30};
    const ContainsCase cases[] = {
        {r, {40, 0}, true}, // left-bottom corner: both min edges inside
        {r, {40, 15}, true}, // left edge
        {r, {60, 0}, true}, // bottom edge
        {r, {80, 15}, false}, // right edge is outside
        {r, {60, 30}, false}, // top edge is outside
        {r, {80, 30}, false}, // top-right corner
        {r, {79.999, 29.999}, true},
        {r, {39.999, 15}, false},
        {r, {60, -0.001}, false},
        {{0, 0, 0, 10}, {0, 5}, false}, // zero width
        {{0, 0, 10, 0}, {5, 0}, false}, // zero height
        {{10, 10, -5, 5}, {8, 12}, false}, // negative width: empty, not flipped
        {{10, 10, -5, 5}, {10, 12}, false},
        {{10, 10, 5, -5}, {12, 8}, false}, // negative height
        {{-10, -10, 5, 5}, {-10, -10}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.contains(c.point), c.inside)
            << "rect (" << c.rect.x << "," << c.rect.y << "," << c.rect.width << "," << c.rect.height
            << ") point (" << c.point.x << "," << c.point.y << ")";
    }
}

TEST(YUpGeometry, ConversionsAgainstTheViewHeight)
{
    // In a view 30 high, the y-up rectangle (7, 1, 16, 16) lies 13 below Qt's top.
    const QRectF q = fm::toQt(fm::YRect {7, 1, 16, 16}, 30);
    EXPECT_EQ(q, QRectF(7, 13, 16, 16));
    EXPECT_EQ(fm::fromQt(q, 30), (fm::YRect {7, 1, 16, 16}));
    // A Qt click at row 29 of a 30-high view is y-up 1; the bottom-left pixel row.
    EXPECT_EQ(fm::fromQt(QPointF(3, 29), 30), (fm::YPoint {3, 1}));
    EXPECT_EQ(fm::toQt(fm::YPoint {3, 1}, 30), QPointF(3, 29));
}

} // namespace
