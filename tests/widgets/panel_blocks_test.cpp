// The option panels' building blocks: the header's arrow and click rules, the tiled and
// fitted backdrops.
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"
#include "support/widgets/widget_test_support.h"

#include <QSignalSpy>

namespace {

using fmtest::greyAt;

// The lit pixels of the header's arrow (brighter than the bar's gradient).
struct ArrowShape {
    int width = 0, height = 0, brightest = 0;
};

// Measures the box round the pixels brighter than 150 in columns 1 to 22, the arrow's part of the
// header. The brightest grey is taken over all pixels there, lit or not, so it can be compared
// between states. With no lit pixel the width comes out as -1 - 99 + 1 = -99, so a missing arrow
// does not pass for a shape.
ArrowShape arrowShape(TopTitleView& header)
{
    const QImage img = fmtest::grabImage(header);
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    ArrowShape s;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 1; x < 23; ++x) {
            const int g = greyAt(img, x, y);
            s.brightest = std::max(s.brightest, g);
            if (g > 150) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    s.width = maxX - minX + 1;
    s.height = maxY - minY + 1;
    return s;
}

// Stands in for the panel that restacks its blocks, and keeps the animate flag of each request in
// order.
class Restacks : public TopTitleViewDelegate {
public:
    std::vector<bool> animations;
    void flushDisplayFrameWithAnimation(bool animate) override { animations.push_back(animate); }
};

TEST(PanelBlocks, HeaderArrowFollowsExpansionAndHold)
{
    TopTitleView header;
    header.resize(240, 20);
    Restacks host;
    header.setDelegate(&host);
    // Has to exist before the first click, as a signal spy records only what is emitted after its
    // creation.
    QSignalSpy changes(&header, &TopTitleView::expansionChanged);

    const ArrowShape open = arrowShape(header); // open: pointing down, wider than tall
    EXPECT_GT(open.width, open.height);
    // A press without its release, so that the held state can be looked at; mouseClick would do
    // both at once.
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(header.bIsMouseDown());
    EXPECT_GT(arrowShape(header).brightest, open.brightest); // the held arrow is lit
    // Released away from the header: still a click. Closing does not animate.
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(400, 90));
    EXPECT_FALSE(header.bIsExpansion());
    const ArrowShape closed = arrowShape(header); // closed: pointing right, taller than wide
    EXPECT_GT(closed.height, closed.width);
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(header.bIsExpansion());
    // The first click closed the header and asked for a restack without animation, the second
    // opened it and asked for one with it.
    EXPECT_EQ(host.animations, (std::vector<bool> {false, true}));
    ASSERT_EQ(changes.count(), 2);
    // The signal carries the new state, so the first change, the closing, says false.
    EXPECT_EQ(changes[0][0].toBool(), false);
}

TEST(PanelBlocks, DisabledHeaderIgnoresClicksAndNeverShowsHeld)
{
    TopTitleView header;
    header.resize(240, 20);
    Restacks host;
    header.setDelegate(&host);
    // The brightness is taken while the header is still enabled, so the comparison below also
    // shows that disabling alone does not change it.
    const int idle = arrowShape(header).brightest;
    header.setBEnable(false);
    QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(arrowShape(header).brightest, idle);
    QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_TRUE(header.bIsExpansion());
    EXPECT_TRUE(host.animations.empty());
}

TEST(PanelBlocks, HeaderHeightInTheStack)
{
    QWidget panel;
    TopTitleView header(&panel);
    // This is the height when open. The panel is never shown in this test, yet 200 is returned
    // below: not being on screen yet does not count as hidden, but the explicit hide of the parent
    // does.
    header.setIBackViewHight(200);
    EXPECT_EQ(header.currentBackViewHeight(), 200);
    header.setBIsExpansion(false);
    EXPECT_EQ(header.currentBackViewHeight(), 20); // closed: 20 whatever its open height
    panel.hide();
    EXPECT_EQ(header.currentBackViewHeight(), 0);
}

TEST(PanelBlocks, TilesStartAtTheBottomLeftAndAreClipped)
{
    // A 10 x 10 tile whose bottom-left pixel is red, in a 25 x 25 view: 3 x 3 tiles.
    QImage tile(10, 10, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(0, 0, 255));
    // Image rows run downwards, so row 9 is the bottom one.
    tile.setPixelColor(0, 9, QColor(255, 0, 0));
    NormalDisplayView v;
    v.resize(25, 25);
    v.imgDisplayImage = tile;
    v.enumDisplayType = 1;
    const QImage img = fmtest::grabImage(v);
    // Tiles are laid from the bottom-left, so their bottom rows fall at 24, 14 and 4. The top row
    // of tiles shows only its lower 5 rows, and the last column only its left 5 columns.
    for (int x : {0, 10, 20}) {
        for (int y : {24, 14, 4}) {
            EXPECT_EQ(img.pixelColor(x, y), QColor(255, 0, 0)) << x << "," << y;
        }
    }
    EXPECT_EQ(img.pixelColor(1, 24), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(24, 0), QColor(0, 0, 255)); // the clipped top-right tile

    // Content type 0 fills with the colour whatever the image.
    v.enumContentType = 0;
    v.clDisplayColor = QColor(10, 200, 30);
    v.update();
    EXPECT_EQ(fmtest::grabImage(v).pixelColor(12, 12), QColor(10, 200, 30));
}

TEST(PanelBlocks, RatioImageIsFittedWholeOnBlack)
{
    // The image keeps its proportions and is centred: 160 x 90 leaves 10 rows, 5 above and 5
    // below; 50 x 100 leaves 110 columns, 55 on each side; 16 x 10 is scaled up ten times and
    // fills the view.
    EXPECT_EQ(
        RatioImageDisplayView::fittedRect(QRectF(0, 0, 160, 100), QSizeF(160, 90)), QRectF(0, 5, 160, 90));
    EXPECT_EQ(
        RatioImageDisplayView::fittedRect(QRectF(0, 0, 160, 100), QSizeF(50, 100)), QRectF(55, 0, 50, 100));
    EXPECT_EQ(
        RatioImageDisplayView::fittedRect(QRectF(0, 0, 160, 100), QSizeF(16, 10)), QRectF(0, 0, 160, 100));
    // An image with no width has no proportions to keep; the result is an empty rectangle.
    EXPECT_TRUE(RatioImageDisplayView::fittedRect(QRectF(0, 0, 160, 100), QSizeF(0, 10)).isEmpty());

    QImage white(50, 100, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    RatioImageDisplayView v;
    v.resize(160, 100);
    v.imgDisplayImage = white;
    const QImage img = fmtest::grabImage(v);
    // The 50 wide image covers columns 55 to 104, so 20 and 140 fall in the black bars and 80 in
    // the image.
    EXPECT_EQ(greyAt(img, 20, 50), 0);
    EXPECT_EQ(greyAt(img, 80, 50), 255);
    EXPECT_EQ(greyAt(img, 140, 50), 0);
}

} // namespace
