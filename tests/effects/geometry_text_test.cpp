// The brace forms of rectangles and sizes that settings are stored in.
#include "QuorvinMedia/core/lm_geometry_text.h"

#include <gtest/gtest.h>

TEST(GeometryText, RectAndSizeRoundTrip)
{
    EXPECT_EQ(lm::stringFromRect(QRectF(0, 0, 1920, 1080)), "{{0, 0}, {1920, 1080}}");
    EXPECT_EQ(lm::rectFromString("{{0, 0}, {1920, 1080}}"), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(lm::stringFromSize(QSizeF(1280, 720)), "{1280, 720}");
    EXPECT_EQ(lm::sizeFromString("{1280, 720}"), QSizeF(1280, 720));
    EXPECT_EQ(lm::stringFromPoint(QPointF(-3, 4)), "{-3, 4}");

    // Fractions, negatives and large values come back exactly.
    for (const QRectF& r : {QRectF(0.5, -12.25, 719.1, 1e7), QRectF(-0.1, 1.0 / 3, 2.0 / 3, 1e-9)}) {
        EXPECT_EQ(lm::rectFromString(lm::stringFromRect(r)), r) << lm::stringFromRect(r).toStdString();
    }
}

TEST(GeometryText, ReadingIsLenientAndNeverFails)
{
    struct Case {
        const char* text;
        QRectF rect;
    };
    const Case cases[] = {
        {"", QRectF()}, {"garbage", QRectF()}, {"{3, 4}", QRectF(3, 4, 0, 0)}, // a point only: no size
        {"{{1,2},{3,4}}", QRectF(1, 2, 3, 4)}, // no spaces
        {" { { 1.5e1 , -2 } , { .5 , 4. } } ", QRectF(15, -2, 0.5, 4)},
        {"{{1, 2}, {3, 4}, {5, 6}}", QRectF(1, 2, 3, 4)}, // extra numbers ignored
        {"{{1e999, 2}, {3, 4}}", QRectF(0, 2, 3, 4)}, // overflow reads as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lm::rectFromString(c.text), c.rect) << c.text;
    }
    EXPECT_EQ(lm::sizeFromString("nothing"), QSizeF(0, 0));
    EXPECT_EQ(lm::sizeFromString("{720}"), QSizeF(720, 0));
}
