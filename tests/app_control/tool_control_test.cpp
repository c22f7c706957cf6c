/*
 * Checks small helpers that mostly turn a value into another without keeping state: times into
 * text, rectangles into fitted ones, paths into yes, no or a path, pictures into turned or boxed
 * ones. The expected values are written out by hand, with unusable input among them, such as NaN,
 * empty sizes, missing files and null pictures. Tests that need files make them in a temporary
 * folder, so the sizes they compare are known exactly.
 */
#include "Fenmoor/Source/Control/ToolControl.h"
#include "support/fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

#include <limits>

namespace {

void writeBytes(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // resize() leaves a sparse file: a 3.5 GB size costs no disk.
    ASSERT_TRUE(f.resize(size));
}

// showWindowNib works with any type that has these three calls, so a recorder can stand in for a
// window and show the order in which they were made.
struct FakeWindow {
    QStringList calls;
    void show() { calls << "show"; }
    void raise() { calls << "raise"; }
    void activateWindow() { calls << "activate"; }
};

} // namespace

TEST(ToolControl, TimeTexts)
{
    // Whole hours are dropped and just minutes and seconds remain: 3725 s is 1 h 2 min 5 s and
    // gives 02:05, and 3600 gives 00:00. Negative times count as zero.
    const std::pair<int64_t, const char*> forMin[]
        = {{59, "00:59"}, {3600, "00:00"}, {3725, "02:05"}, {0, "00:00"}, {-30, "00:00"}};
    for (const auto& [s, text] : forMin) {
        EXPECT_EQ(ToolControl::getTimeStringForMin(s), text) << s;
    }
    // Here the minutes run on past 59 instead: 3725 = 62 * 60 + 5, so the text is 62:05.
    const std::pair<int64_t, const char*> total[]
        = {{3600, "60:00"}, {3725, "62:05"}, {5, "00:05"}, {-1, "00:00"}};
    for (const auto& [s, text] : total) {
        EXPECT_EQ(ToolControl::getTimeString(s), text) << s;
        EXPECT_EQ(ToolControl::getTimeStringMinute(s), text) << s;
    }
    EXPECT_EQ(ToolControl::getHourTimeString(3725), "01");
    // Below a minute the ruler shows seconds with an "s", from 60 on minutes and padded seconds.
    // Fractions are cut off, so 59.9 stays 59s and never reads as 60s. NaN and negative values are
    // shown as 0s.
    const std::pair<float, const char*> ruler[] = {{59.9f, "59s"}, {60, "1:00"}, {75, "1:15"}, {65, "1:05"},
        {5, "5s"}, {3600, "60:00"}, {std::numeric_limits<float>::quiet_NaN(), "0s"}, {-3, "0s"}};
    for (const auto& [s, text] : ruler) {
        EXPECT_EQ(ToolControl::getTimeStringForLineScale(s), text) << s;
    }
}

TEST(ToolControl, RectangleFitting)
{
    const QRectF square(0, 0, 100, 100);
    // Fitting takes the smaller of the two ratios: min(100/200, 100/100) = 0.5 gives 100 x 50,
    // centred at y = (100 - 50) / 2 = 25.
    EXPECT_EQ(ToolControl::sizeMaxInSourceRect(square, {200, 100}), QRectF(0, 25, 100, 50));
    EXPECT_EQ(ToolControl::sizeMaxInSourceRect(square, {100, 200}), QRectF(25, 0, 50, 100));
    // Filling takes the larger ratio, here 1, so the width stays 200 and hangs over by 50 on each
    // side, hence x = -50.
    EXPECT_EQ(ToolControl::sizeCenterFillSourceRect(square, {200, 100}), QRectF(-50, 0, 200, 100));
    // Nothing is scaled here: the source's centre (60, 35) less half the size (10, 5) gives the
    // corner (50, 30).
    EXPECT_EQ(ToolControl::sizeInMidSourceRect(QRectF(10, 10, 100, 50), {20, 10}), QRectF(50, 30, 20, 10));
    // A zero side leaves no ratio to scale by. The result is an empty rectangle that still sits on
    // the centre of the source.
    for (const QSizeF& empty : {QSizeF(0, 100), QSizeF(100, 0), QSizeF(0, 0)}) {
        const QRectF r = ToolControl::sizeMaxInSourceRect(square, empty);
        EXPECT_TRUE(r.isEmpty());
        EXPECT_EQ(r.center(), QPointF(50, 50));
    }
    EXPECT_TRUE(ToolControl::sizeCenterFillSourceRect(QRectF(0, 0, 0, 10), {4, 3}).isEmpty());
}

TEST(ToolControl, NamesAndPaths)
{
    // Only the ASCII digits count, so Arabic digits, a sign or a leading space make it false. An
    // empty text passes, because it holds no character that fails.
    const std::pair<QString, bool> numbers[] = {{"", true}, {"1280", true}, {"12a4", false}, {" 12", false},
        {QString::fromUtf8("١٢"), false}, {"-5", false}};
    for (const auto& [text, all] : numbers) {
        EXPECT_EQ(ToolControl::isAllNumber(text), all) << text.toStdString();
    }
    EXPECT_TRUE(ToolControl::isAvailable("My Movie"));
    for (const char* bad : {"a:b", "a/b", "a\\b"}) {
        EXPECT_FALSE(ToolControl::isAvailable(bad)) << bad;
    }
    // The answer is the path itself, in the case it was given, or an empty text for no match. The
    // extension is compared without regard to case.
    EXPECT_EQ(ToolControl::isISO("/x/disc.ISO"), "/x/disc.ISO");
    EXPECT_TRUE(ToolControl::isISO("/x/disc.dmg").isEmpty());
    EXPECT_EQ(ToolControl::isDMG("/x/a.Dmg"), "/x/a.Dmg");
    // The order of the list decides, not the kind of image: the .dmg comes before the .iso and is
    // the one returned.
    EXPECT_EQ(ToolControl::getFirstImageFile({"/a.mov", "/b.dmg", "/c.iso"}), "/b.dmg");
    EXPECT_TRUE(ToolControl::getFirstImageFile({"/a.mov"}).isEmpty());
    EXPECT_TRUE(ToolControl::isDVDpath("/media/user/DVD"));
    EXPECT_TRUE(ToolControl::isDVDpath("/run/media/user/DVD"));
    // The media folder must stand at the start of the path; the same name further down does not
    // count.
    EXPECT_FALSE(ToolControl::isDVDpath("/home/user/media/x"));

    fmtest::TempDir dir;
    // A path that already ends in VIDEO_TS is returned as it is, although the folder is not made
    // until later. For its parent, the answer depends on the folder being there, so it changes
    // after mkdir.
    EXPECT_EQ(ToolControl::isVIDEO_TS(dir.file("VIDEO_TS")), dir.file("VIDEO_TS"));
    EXPECT_TRUE(ToolControl::isVIDEO_TS(dir.path()).isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir("VIDEO_TS"));
    EXPECT_EQ(ToolControl::isVIDEO_TS(dir.path()), dir.file("VIDEO_TS"));
}

TEST(ToolControl, OnlyExactCaseVideoExtensionsAreTakenAsMovies)
{
    for (const char* name : {"clip.mov", "clip.MOV", "clip.mp4", "clip.F4V", "clip.3gp", "/a.b/c.m4v"}) {
        EXPECT_TRUE(ToolControl::hasVideoSuffix(QString::fromLatin1(name))) << name;
    }
    // Mixed case is not on the list: the file is tried as anything else.
    for (const char* name : {"clip.Mov", "photo.png", "mov", "/a.mov/photo", "clip.mkv"}) {
        // A bare "mov" has no dot, and in /a.mov/photo the dot belongs to the folder, so neither
        // name has a suffix.
        EXPECT_FALSE(ToolControl::hasVideoSuffix(QString::fromLatin1(name))) << name;
    }
}

TEST(ToolControl, FileAndFolderSizes)
{
    fmtest::TempDir dir;
    // A megabyte is 1,000,000 bytes and the rest is cut off, so 2999999 gives 2. Small files are
    // told as 1 rather than 0, as 11 and 500000 show, though 5 bytes still give 0. The 3.5 GB case
    // is beyond a signed 32-bit byte count.
    const std::pair<qint64, int32_t> files[]
        = {{500000, 1}, {5, 0}, {11, 1}, {3500000000LL, 3500}, {2999999, 2}};
    for (const auto& [bytes, megabytes] : files) {
        const QString path = dir.file(QString("f%1").arg(bytes));
        writeBytes(path, bytes);
        EXPECT_EQ(ToolControl::getDirectorySize(path), megabytes) << bytes;
        EXPECT_EQ(ToolControl::getFileSize(path), bytes);
    }
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder/inner"));
    writeBytes(dir.file("folder/a"), 600000);
    writeBytes(dir.file("folder/inner/b"), 2600000);
    // The inner folder counts too: 600000 + 2600000 = 3200000 bytes, which is 3 whole megabytes.
    EXPECT_EQ(ToolControl::getDirectorySize(dir.file("folder")), 3);
    EXPECT_EQ(ToolControl::getFileSize(dir.file("missing")), 0);
    EXPECT_EQ(ToolControl::getDirectorySize(dir.file("missing")), 0);
    EXPECT_GT(ToolControl::getLocalSize(dir.path()), 0);
    EXPECT_EQ(ToolControl::getLocalSize(dir.file("no/such/folder")), 0);
}

TEST(ToolControl, RotatesAndLetterboxesPictures)
{
    QImage picture(2, 1, QImage::Format_ARGB32_Premultiplied);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    struct Case {
        int degrees;
        QSize size;
        QPoint redAt, blueAt;
    };
    // Counter-clockwise: a quarter turn takes the right edge to the top.
    for (const Case& c : {Case {0, {2, 1}, {0, 0}, {1, 0}}, Case {90, {1, 2}, {0, 1}, {0, 0}},
             Case {180, {2, 1}, {1, 0}, {0, 0}}, Case {270, {1, 2}, {0, 0}, {0, 1}}}) {
        const QImage turned = ToolControl::rotateImage(c.degrees, picture);
        // A wrong size ends the test here, before pixels are read at places the picture may not
        // have.
        ASSERT_EQ(turned.size(), c.size) << c.degrees;
        EXPECT_EQ(QColor(turned.pixel(c.redAt)), QColor(Qt::red)) << c.degrees;
        EXPECT_EQ(QColor(turned.pixel(c.blueAt)), QColor(Qt::blue)) << c.degrees;
    }
    // Only quarter turns are done; for 45 degrees the result is a null image rather than the
    // picture unturned.
    EXPECT_TRUE(ToolControl::rotateImage(45, picture).isNull());
    EXPECT_TRUE(ToolControl::rotateImage(90, QImage()).isNull());

    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The picture is scaled by 0.5 to 100 x 50, leaving bars of 25 rows above and below. Rows 5
    // and 94 therefore lie in the black bars and row 50 in the picture.
    const QImage boxed = ToolControl::createImageForImage(wide, {100, 100});
    ASSERT_EQ(boxed.size(), QSize(100, 100));
    EXPECT_EQ(QColor(boxed.pixel(50, 5)), QColor(Qt::black));
    EXPECT_EQ(QColor(boxed.pixel(50, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(boxed.pixel(50, 94)), QColor(Qt::black));
    EXPECT_TRUE(ToolControl::createImageForImage(QImage(), {10, 10}).isNull());
}

TEST(ToolControl, SequenceByFrameIsStableAndWindowsComeUp)
{
    struct Item {
        int value;
        char tag;
    };
    // Two items share the value 1, with b ahead of d. A stable sort keeps them that way, which
    // gives b, d, c, a.
    const std::vector<Item> items {{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    const auto sorted = ToolControl::sequAryByFrame(items, [](const Item& i) { return i.value; });
    std::string order;
    for (const Item& i : sorted) {
        order += i.tag;
    }
    EXPECT_EQ(order, "bdca");
    // The text "1" is compared as the number 1 but stays a text, and it keeps its place behind the
    // equal integer.
    EXPECT_EQ(ToolControl::sequAryByFrame(QVariantList {3, 1, 2, "1"}), (QVariantList {1, "1", 2, 3}));
    EXPECT_TRUE(ToolControl::sequAryByFrame(QVariantList {}).isEmpty());

    FakeWindow window;
    ToolControl::showWindowNib(&window);
    EXPECT_EQ(window.calls, (QStringList {"show", "raise", "activate"}));
    // A null window is accepted and nothing is called on it. The cast is needed because a bare
    // nullptr gives the template no window type to work with.
    ToolControl::showWindowNib(static_cast<FakeWindow*>(nullptr));
}
