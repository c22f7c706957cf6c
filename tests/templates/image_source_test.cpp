// The part of a picture that shows (its alpha above 8), which places a photo handed over on
// a transparent canvas: found row by row from both ends, against a plain scan of every
// pixel, for pictures whose content touches each side or none.

#include "platform/composition/ImageSource.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr int kVisibleAlpha = 8;

// Every pixel looked at, one by one; the whole picture when none shows.
QRectF plainContent(const QImage& image)
{
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > kVisibleAlpha) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return bottom < 0 ? QRectF(QPointF(0, 0), QSizeF(image.size()))
                      : QRectF(left, top, right - left + 1, bottom - top + 1);
}

// A premultiplied picture, clear but where `alphaAt` says otherwise (grey at that alpha).
QImage picture(const std::function<int(int x, int y)>& alphaAt)
{
    QImage image(37, 23, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = alphaAt(x, y);
            line[x] = qRgba(a / 2, a / 2, a / 2, a);
        }
    }
    return image;
}

TEST(ImageSource, ContentIsWhatShowsWhereverItLies)
{
    struct Case {
        const char* name;
        std::function<int(int, int)> alphaAt;
    };
    const Case cases[] = {
        {"clear", [](int, int) { return 0; }},
        {"opaque", [](int, int) { return 255; }},
        {"top-left pixel", [](int x, int y) { return x == 0 && y == 0 ? 255 : 0; }},
        {"bottom-right pixel", [](int x, int y) { return x == 36 && y == 22 ? 9 : 0; }},
        {"dust at alpha 8 around a block",
            [](int x, int y) { return x >= 5 && x < 20 && y >= 3 && y < 11 ? 200 : kVisibleAlpha; }},
        {"diagonal", [](int x, int y) { return x == y + 10 ? 128 : 0; }},
        {"two dots on different rows",
            [](int x, int y) { return (x == 30 && y == 2) || (x == 4 && y == 17) ? 255 : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = picture(c.alphaAt);
        QString error;
        const auto source = fm::composition::ImageSource::fromVariant(QVariant::fromValue(image), &error);
        ASSERT_TRUE(source) << error.toStdString();
        EXPECT_EQ(source->contentRect(QSize(640, 360)), plainContent(image));
    }
}

} // namespace
