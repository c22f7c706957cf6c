// The background views' pixel rules, read from offscreen grabs.
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using fmtest::greyAt;

TEST(BackgroundViews, TimeLineSeparatorRowsAreExact)
{
    TimeLineBackView v;
    v.resize(120, 250);
    const QImage img = fmtest::grabImage(v);
    // Each band boundary: grey 0.2 on the lower pixel row, black on the upper one.
    for (int yUp : {14, 54, 94, 134, 234}) {
        const int greyRow = 250 - 1 - yUp; // y-up 14.5 is Qt row 235
        EXPECT_EQ(greyAt(img, 60, greyRow), 51) << "row " << greyRow;
        EXPECT_EQ(greyAt(img, 60, greyRow - 1), 0) << "row " << greyRow - 1;
        EXPECT_EQ(greyAt(img, 60, greyRow + 1), 38) << "fill below row " << greyRow;
    }
    EXPECT_EQ(greyAt(img, 0, 235), 51);
    EXPECT_EQ(greyAt(img, 119, 234), 0);
    EXPECT_EQ(greyAt(img, 60, 5), 38); // the flat fill above the last pair
}

TEST(BackgroundViews, LowTimeLineShowsOnlyTheSeparatorsInside)
{
    TimeLineBackView v;
    v.resize(50, 100); // pairs at 14.5/15.5, 54.5/55.5, 94.5/95.5 fall inside
    const QImage img = fmtest::grabImage(v);
    EXPECT_EQ(greyAt(img, 10, 100 - 1 - 94), 51);
    EXPECT_EQ(greyAt(img, 10, 100 - 1 - 95), 0);
    EXPECT_EQ(greyAt(img, 10, 0), 38);
}

TEST(BackgroundViews, FlatFillsGradientsAndEdgeLines)
{
    struct Case {
        fm::look::BackgroundKind kind;
        int x, y;
        int expected;
    };
    // 100 x 40 views. Gradients: top row near the start colour, bottom row near the end.
    const Case cases[] = {
        {fm::look::BackgroundKind::PlayArea, 50, 20, 51},
        {fm::look::BackgroundKind::PlayArea, 50, 0, 0}, // the black line on the top edge
        {fm::look::BackgroundKind::MediaSource, 50, 0, 0}, // likewise
        {fm::look::BackgroundKind::MediaSource, 98, 0, 0}, // the columns stop one point below
        {fm::look::BackgroundKind::MediaSource, 50, 20, 41},
        {fm::look::BackgroundKind::MediaSource, 98, 20, 66}, // grey 0.26 column at w - 1.5
        {fm::look::BackgroundKind::MediaSource, 99, 20, 0}, // black column at w - 0.5
        {fm::look::BackgroundKind::MidControl, 50, 0, 0}, // black top row
        {fm::look::BackgroundKind::MidControl, 50, 39, 0}, // black bottom row
        {fm::look::BackgroundKind::MidControl, 50, 1, 79},
        {fm::look::BackgroundKind::TopMedia, 50, 0, 0},
        {fm::look::BackgroundKind::TopMedia, 50, 38, 21},
        {fm::look::BackgroundKind::Bottom, 50, 0, 70},
        {fm::look::BackgroundKind::Bottom, 50, 39, 50},
        {fm::look::BackgroundKind::WndTitle, 50, 0, 50},
        {fm::look::BackgroundKind::WndTitle, 50, 39, 70},
    };
    for (const auto& c : cases) {
        fm::look::BackgroundView v(c.kind, nullptr);
        v.resize(100, 40);
        const QImage img = fmtest::grabImage(v);
        EXPECT_NEAR(greyAt(img, c.x, c.y), c.expected, 1)
            << "kind " << static_cast<int>(c.kind) << " at " << c.x << "," << c.y;
    }
}

TEST(BackgroundViews, TitleIsCentredInTheTopStripAndNilDrawsOnlyTheGradient)
{
    WndTitleBackView v;
    v.resize(300, 60);
    const QImage plain = fmtest::grabImage(v);
    v.setWndTitle(QStringLiteral("Holiday"));
    v.update();
    const QImage titled = fmtest::grabImage(v);
    // Where the title changed pixels: only within the top 25 points, centred.
    int minX = 300, maxX = -1, maxY = -1;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (plain.pixel(x, y) != titled.pixel(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "no title drawn";
    EXPECT_LT(maxY, 25 + 3); // the shadow may spill a little below the strip
    EXPECT_NEAR((minX + maxX) / 2.0, 150.0, 4.0);
    // The brightest title pixel is the title's grey 0.9.
    int brightest = 0;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 300; ++x) {
            brightest = std::max(brightest, greyAt(titled, x, y));
        }
    }
    EXPECT_NEAR(brightest, 230, 3);
}

TEST(BackgroundViews, TopItemPlateOnlyWhileChosen)
{
    QWidget parent;
    parent.resize(40, 24);
    parent.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(200, 0, 0));
    parent.setPalette(pal);
    TopItemBackView item(&parent);
    item.setGeometry(0, 0, 40, 24);
    EXPECT_EQ(qRed(fmtest::grabImage(parent).pixel(20, 12)), 200);
    item.setIsChoose_(true);
    const QImage chosen = fmtest::grabImage(parent);
    EXPECT_EQ(greyAt(chosen, 20, 12), 16);
    EXPECT_EQ(qGreen(chosen.pixel(20, 12)), 16);
}

TEST(BackgroundViews, ClickOnTheControlStripEndsEditing)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* strip = new MidControlBackView(&window);
    strip->setMinimumHeight(30);
    layout->addWidget(field);
    layout->addWidget(strip);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 1000));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(field->hasFocus());
    EXPECT_TRUE(strip->hasFocus());
}

} // namespace
