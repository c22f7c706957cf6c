// Compositions rendered offscreen: whole-pixel sizes, inputs and the clock, a missing
// file, copies and archives, and the three snapshots.
#include <gtest/gtest.h>

#include <QFile>

#include "QuorvinMedia/image/LMQCRender.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "support/fixtures.h"

namespace {

// A colour from an input, faded in over the first second of the renderer's clock.
constexpr char kComposition[] = R"json({
  "composition": 1,
  "inputs": {"Fill": {"type": "color", "default": "#ff0000"}},
  "layers": [{"color": "@Fill", "opacity": "clamp(clock, 0, 1)"}]
})json";

// Writes the JSON above into the test's temporary directory and returns its path. The file lasts
// only as long as dir does, so each test keeps its TempDir in scope while it loads.
QString writeComposition(const fmtest::TempDir& dir)
{
    const QString path = dir.file("Fill.qtz");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is written up to its terminating zero, and f closes on return, which flushes the
    // file before a caller loads it.
    f.write(kComposition);
    return path;
}

} // namespace

TEST(LMQCRender, RendersAtWholePixelsWithItsInputsAndClock)
{
    fmtest::TempDir dir;
    auto composition = LMQCComposition::compositionWithPath(writeComposition(dir));
    // Fractions are dropped, not rounded: 320.7 by 240.2 must give 320 by 240, where rounding
    // would give a width of 321.
    auto render = LMQCRender::renderWithSize(QSizeF(320.7, 240.2), composition);
    ASSERT_NE(render, nullptr);
    EXPECT_TRUE(render->isValid());
    EXPECT_EQ(render->size(), QSize(320, 240));
    EXPECT_TRUE(render->snapshotImage().isNull()); // nothing rendered yet

    ASSERT_TRUE(render->renderAtTime(0.0));
    EXPECT_EQ(render->snapshotImage().size(), QSize(320, 240));
    // At time 0 the opacity is clamp(0, 0, 1) = 0, so even the red fill leaves the pixel fully
    // transparent.
    EXPECT_EQ(qAlpha(render->snapshotImage().pixel(10, 10)), 0); // the clock drives the fade

    // At time 2 the clamp holds the opacity at 1, so the colour can be compared exactly, with no
    // blending.
    ASSERT_TRUE(render->renderAtTime(2.0));
    const QImage red = render->snapshotImage();
    EXPECT_EQ(red.pixelColor(160, 120), QColor(Qt::red));
    EXPECT_TRUE(render->setValueForInputKey(QColor(Qt::blue), "Fill"));
    EXPECT_EQ(render->valueForInputKey("Fill").value<QColor>(), QColor(Qt::blue));
    EXPECT_FALSE(render->setValueForInputKey(1.0, "NoSuchPort"));
    // The time is the same as in the previous render, so only the changed input can account for
    // the blue.
    ASSERT_TRUE(render->renderAtTime(2.0));
    EXPECT_EQ(render->snapshotImage().pixelColor(160, 120), QColor(Qt::blue));
    EXPECT_EQ(red.pixelColor(160, 120), QColor(Qt::red)); // an earlier snapshot never changes

    // The three snapshots show the same pixels.
    const QImage image = render->snapshotImage().convertToFormat(QImage::Format_ARGB32);
    const fm::EffectImage effect = render->snapshotCIImage();
    // QImage equality also compares formats, so each snapshot is converted to ARGB32 before the
    // comparison.
    const QImage fromEffect = effect.render(effect.extent()).convertToFormat(QImage::Format_ARGB32);
    const auto data = render->snapshotDataImage();
    ASSERT_NE(data, nullptr);
    const QImage fromData = data->cgImageRef().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(fromEffect, image);
    EXPECT_EQ(fromData, image);
}

TEST(LMQCRender, MissingFileOrEmptySizeGivesNoRenderer)
{
    fmtest::TempDir dir;
    EXPECT_EQ(LMQCRender::renderWithSize(
                  QSizeF(64, 64), LMQCComposition::compositionWithPath(dir.file("none.qtz"))),
        nullptr);
    auto composition = LMQCComposition::compositionWithPath(writeComposition(dir));
    // A width of 0.5 comes to 0 whole pixels, so there is no renderer even though the composition
    // is valid.
    EXPECT_EQ(LMQCRender::renderWithSize(QSizeF(0.5, 64), composition), nullptr);
    EXPECT_EQ(LMQCRender::renderWithSize(QSizeF(64, 64), nullptr), nullptr);
}

TEST(LMQCComposition, CopyAndArchiveKeepOnlyThePath)
{
    fmtest::TempDir dir;
    const QString path = writeComposition(dir);
    auto composition = LMQCComposition::compositionWithPath(path);
    ASSERT_NE(composition->getComposition(), nullptr);
    auto copy = composition->copy();
    EXPECT_EQ(copy->path(), path);
    // The copy shares the path but not the loaded object, so the two pointers must differ.
    EXPECT_NE(copy->getComposition(), composition->getComposition()); // loaded anew

    const QByteArray archive = fm::KeyedArchiver::archivedDataWithRootObject(composition);
    auto back = std::dynamic_pointer_cast<LMQCComposition>(fm::KeyedUnarchiver::unarchiveRootObject(archive));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->path(), path);
    // The composition's record in the archive holds its class and "path", nothing else.
    const QVariantList objects = fm::PropertyList::fromData(archive).toMap().value("$objects").toList();
    int records = 0;
    // Entries that are not maps turn into empty ones here, so their class never matches and they
    // are passed over.
    for (const QVariant& o : objects) {
        const QVariantMap record = o.toMap();
        if (record.value("$class").toString() == "LMQCComposition") {
            ++records;
            QStringList keys = record.keys();
            keys.sort();
            EXPECT_EQ(keys, QStringList({"$class", "path"}));
        }
    }
    // Without this count the loop would also pass if no record matched; it rules out a second
    // record too.
    EXPECT_EQ(records, 1);
}
