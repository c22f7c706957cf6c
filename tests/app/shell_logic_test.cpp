// The output-size menu's titles and the import progress bar's values.
#include "Fenmoor/Shell/ImportProgressLogic.h"
#include "Fenmoor/Shell/OutputSizeMenuLogic.h"

#include <gtest/gtest.h>

TEST(OutputSizeMenu, TitlesAreSizesOnlyWhenBothPartsArePositiveIntegers)
{
    struct Case {
        const char* title;
        int w, h; // 0: not a size
    } cases[] = {{"1280*720", 1280, 720}, {"1*1", 1, 1}, {" 640 * 480 ", 640, 480}, {"0*720", 0, 0},
        {"1280*0", 0, 0}, {"-1280*720", 0, 0}, {"12.5*720", 0, 0}, {"wide*720", 0, 0}, {"1280*720*2", 0, 0},
        {"1280", 0, 0}, {"Custom Size...", 0, 0}, {"*", 0, 0}, {"99999999*1", 0, 0}};
    for (const Case& c : cases) {
        const auto size = fm::OutputSizeMenuLogic::parseTitle(QString::fromLatin1(c.title));
        if (c.w == 0) {
            EXPECT_FALSE(size.has_value()) << c.title;
        } else {
            ASSERT_TRUE(size.has_value()) << c.title;
            EXPECT_EQ(*size, QSize(c.w, c.h)) << c.title;
        }
    }
    EXPECT_EQ(fm::OutputSizeMenuLogic::titleFor(QSizeF(853.9, 480.2)), "853*480");
}

TEST(OutputSizeMenu, ACustomSizeIsInsertedOnceThenRetitled)
{
    fm::OutputSizeMenuLogic menu;
    ASSERT_EQ(menu.titles().size(), fm::OutputSizeMenuLogic::kPresetMenuItems);
    EXPECT_EQ(menu.flushExportSize(QSizeF(1920, 1080)), menu.titles().indexOf("1920*1080"));
    EXPECT_EQ(menu.titles().size(), 9);

    EXPECT_EQ(menu.flushExportSize(QSizeF(800, 600)), 1);
    EXPECT_EQ(menu.titles().size(), 10);
    EXPECT_EQ(menu.titles()[1], "800*600");
    EXPECT_EQ(menu.titles()[0], fm::OutputSizeMenuLogic::kCustomEntry);

    EXPECT_EQ(menu.flushExportSize(QSizeF(1000, 500)), 1);
    EXPECT_EQ(menu.titles().size(), 10);
    EXPECT_EQ(menu.titles()[1], "1000*500");
    EXPECT_EQ(menu.titles().count("800*600"), 0);
    // A preset is selected where it is; the custom entry stays.
    EXPECT_EQ(menu.titles()[menu.flushExportSize(QSizeF(1280, 720))], "1280*720");
    EXPECT_EQ(menu.titles()[1], "1000*500");
}

TEST(ImportProgress, KnownCountsStepAndOpenCountsCreepTo98Percent)
{
    fm::ImportProgressLogic logic;
    EXPECT_FALSE(logic.startProgress(4));
    EXPECT_DOUBLE_EQ(logic.value(), 0.005);
    for (double expected : {0.25, 0.5, 0.75, 1.0}) {
        logic.finishOneItemAdd();
        EXPECT_DOUBLE_EQ(logic.value(), expected);
    }

    EXPECT_TRUE(logic.startProgress(-1));
    EXPECT_DOUBLE_EQ(logic.value(), 0.005);
    int ticks = 0;
    while (logic.value() < 0.98 && ticks < 500) {
        logic.timerProgress();
        ++ticks;
    }
    EXPECT_EQ(ticks, 98); // 19.6 s at one tick each 0.2 s
    for (int i = 0; i < 50; ++i) {
        logic.timerProgress();
    }
    EXPECT_DOUBLE_EQ(logic.value(), 0.98);
    logic.endProgress();
    EXPECT_FALSE(logic.isStartProgress());
}

TEST(ImportProgress, ACountOfZeroIsFullAtOnceAndNeverDividesByZero)
{
    fm::ImportProgressLogic logic;
    EXPECT_FALSE(logic.startProgress(0));
    EXPECT_DOUBLE_EQ(logic.value(), 1.0);
    logic.finishOneItemAdd();
    EXPECT_DOUBLE_EQ(logic.value(), 1.0);
    EXPECT_TRUE(logic.isStartProgress());
}

#include "Fenmoor/Shell/FrameComposite.h"

TEST(FrameComposite, TheTextIsDrawnOverTheFrameWhereItsExtentIsYUp)
{
    QImage frame(40, 30, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 255));
    EXPECT_EQ(fm::compositeTextOverlay(frame, fm::EffectImage()), frame);

    QImage title(10, 5, QImage::Format_ARGB32_Premultiplied);
    title.fill(QColor(255, 0, 0));
    title.setPixelColor(0, 0, Qt::transparent); // the title's top-left pixel lets the frame through
    // 3 px from the left, 2 px from the bottom (y up).
    const QImage out = fm::compositeTextOverlay(frame, fm::EffectImage::fromImage(title).translated(3, 2));
    ASSERT_EQ(out.size(), frame.size());
    const int top = 30 - 2 - 5; // the title's top row in y-down rows
    EXPECT_EQ(out.pixelColor(3 + 5, top + 2), QColor(255, 0, 0));
    EXPECT_EQ(out.pixelColor(3, top), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(2, top + 2), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(3 + 5, 30 - 1), QColor(0, 0, 255)); // below the title
    EXPECT_EQ(out.pixelColor(3 + 5, 30 - 2 - 1), QColor(255, 0, 0)); // its bottom row

    // A frame handed over whole is drawn on where it lies; one the caller keeps is not
    // touched.
    const QImage kept = frame.copy();
    const fm::EffectImage overlay = fm::EffectImage::fromImage(title).translated(3, 2);
    EXPECT_EQ(fm::compositeTextOverlay(frame, overlay), out);
    EXPECT_EQ(frame, kept);
    QImage handed = frame.copy();
    const uchar* pixels = handed.constBits();
    const QImage drawn = fm::compositeTextOverlay(std::move(handed), overlay);
    EXPECT_EQ(drawn.constBits(), pixels);
    EXPECT_EQ(drawn, out);
}

TEST(FrameComposite, AnOpaqueFrameStaysOpaqueWithTheSameColours)
{
    // An RGB32 frame (its alpha bytes all 255) under a title with soft edges: the colour
    // bytes are what the premultiplied frame gets, and it comes back RGB32, in place.
    QImage premultiplied(64, 20, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < premultiplied.height(); ++y) {
        for (int x = 0; x < premultiplied.width(); ++x) {
            premultiplied.setPixel(x, y, qRgb(x * 4, y * 12, 200 - x));
        }
    }
    QImage title(30, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < title.height(); ++y) {
        for (int x = 0; x < title.width(); ++x) {
            const int a = (x * 255 / (title.width() - 1) + y * 20) % 256;
            title.setPixel(x, y, qRgba(a, a / 2, a / 3, a));
        }
    }
    // Moved by whole pixels (blended where it lies) and by a fraction (rendered first).
    for (const QPointF at : {QPointF(5, 4), QPointF(20.5, 7.25)}) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        const fm::EffectImage overlay = fm::EffectImage::fromImage(title).translated(at.x(), at.y());
        const QImage expected = fm::compositeTextOverlay(premultiplied.copy(), overlay);
        QImage opaque = premultiplied.copy();
        opaque.reinterpretAsFormat(QImage::Format_RGB32);
        const uchar* pixels = opaque.constBits();
        QImage out = fm::compositeTextOverlay(std::move(opaque), overlay);
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        EXPECT_EQ(out.constBits(), pixels);
        out.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(out, expected);
        EXPECT_NE(expected, premultiplied) << "the title was drawn";
    }
}
