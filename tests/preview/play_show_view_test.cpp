// The play view's frame fitted to its area ahead of painting: the same picture as the
// frame scaled while painting, and only the picture of the frame shown now is used.
#include "Fenmoor/Source/Play/PlayShowView.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

// A frame with smooth ramps, hard edges and noise, where a different scale would show.
QImage patternFrame(const QSize& size)
{
    QImage frame(size, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(random() % 64);
            const int edge = ((x / 37) + (y / 23)) % 2 ? 180 : 20;
            line[x] = qRgb((x * 255) / size.width(), edge + noise / 2, (y * 255) / size.height());
        }
    }
    return frame;
}

// What the view paints over an area of `bounds` at `ratio`, in device pixels.
QImage paintedView(const PlayShowView& view, const QSizeF& bounds, qreal ratio)
{
    QImage canvas(PlayShowView::deviceSize(bounds, ratio), QImage::Format_RGB32);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::green);
    QPainter painter(&canvas);
    view.drawRect(painter, QRectF(QPointF(0, 0), bounds));
    return canvas;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

} // namespace

TEST(PlayShowView, AFittedFrameLooksAsTheFrameScaledWhilePainting)
{
    struct Case {
        QSize frame;
        QSizeF bounds;
        qreal ratio;
    };
    for (const Case c :
        {Case {{1280, 720}, {640, 360}, 1.0}, {{1280, 720}, {333, 187}, 1.0}, {{1280, 720}, {427, 240}, 2.0},
            {{1280, 720}, {683, 384}, 1.25}, {{320, 180}, {701, 394}, 1.0}, {{1280, 720}, {640, 480}, 1.0}}) {
        const QString name = QStringLiteral("%1x%2 into %3x%4 at %5")
                                 .arg(c.frame.width())
                                 .arg(c.frame.height())
                                 .arg(c.bounds.width())
                                 .arg(c.bounds.height())
                                 .arg(c.ratio);
        PlayShowView view;
        const QImage frame = patternFrame(c.frame);
        const uint64_t number = view.setImageShow(frame);
        ASSERT_TRUE(PlayShowView::worthFitting(frame, PlayShowView::deviceSize(c.bounds, c.ratio)));
        const QImage scaledWhilePainting = paintedView(view, c.bounds, c.ratio);

        const QImage fitted = PlayShowView::fittedFrame(frame, c.bounds, c.ratio);
        ASSERT_EQ(fitted.size(), scaledWhilePainting.size()) << name.toStdString();
        EXPECT_LE(largestDifference(fitted, scaledWhilePainting), 1) << name.toStdString();

        // Once it is there, painting lays it down as it is.
        ASSERT_TRUE(view.fittedFrameArrived(number, fitted));
        EXPECT_TRUE(paintedView(view, c.bounds, c.ratio) == fitted) << name.toStdString();
    }
}

TEST(PlayShowView, OnlyTheFittedPictureOfTheFrameShownNowIsUsed)
{
    const QSizeF bounds(320, 180);
    PlayShowView view;
    const QImage first = patternFrame({1280, 720});
    QImage second(1280, 720, QImage::Format_RGB32);
    second.fill(Qt::blue);
    const uint64_t firstNumber = view.setImageShow(first);
    const QImage firstFitted = PlayShowView::fittedFrame(first, bounds, 1.0);
    const uint64_t secondNumber = view.setImageShow(second);
    EXPECT_GT(secondNumber, firstNumber);

    // The first frame's picture coming late is not shown over the second frame.
    EXPECT_FALSE(view.fittedFrameArrived(firstNumber, firstFitted));
    EXPECT_EQ(paintedView(view, bounds, 1.0).pixel(100, 100), qRgb(0, 0, 255));

    // A picture of another size than the area (it was resized since) is not used either.
    QImage wrongSize(300, 100, QImage::Format_RGB32);
    wrongSize.fill(Qt::red);
    ASSERT_TRUE(view.fittedFrameArrived(secondNumber, wrongSize));
    EXPECT_EQ(paintedView(view, bounds, 1.0).pixel(100, 50), qRgb(0, 0, 255));

    // Nothing to fit: no frame, no area, or a frame already the area's size.
    EXPECT_FALSE(PlayShowView::worthFitting(QImage(), QSize(320, 180)));
    EXPECT_FALSE(PlayShowView::worthFitting(first, QSize()));
    EXPECT_FALSE(PlayShowView::worthFitting(first, QSize(1280, 720)));
    EXPECT_TRUE(PlayShowView::fittedFrame(first, QSizeF(0, 180), 1.0).isNull());
}
