// Every template the project ships: it loads without a complaint, renders, animates, and
// keeps the contract the renderers rely on (a transition starts on its first picture and
// ends on its second; a theme's "Indexs" name the slots it draws; a text template draws
// nothing outside its text).

#include "Fenmoor/Timeline/Quartz/QuartzType.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/composition/SlotTimeline.h"
#include "platform/foundation/PropertyList.h"
#include "templates/template_support.h"

#include <QDir>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Small frames keep the many renders here cheap. The transition test makes its pictures at this
// same size, because the difference helpers count unequal sizes as the largest difference.
const QSize kSize(192, 108);

struct Loaded {
    std::unique_ptr<RenderController> catalogue;
    QStringList log;
};

// Loads the shipped resources once, on the first call, and hands the same result to every later
// caller. The log holds only what was written while the catalogue was being built, because the
// capture ends with the lambda; messages from later renders are not in it.
const Loaded& shipped()
{
    static const Loaded loaded = [] {
        fmtest::LogCapture capture;
        Loaded l;
        l.catalogue = std::make_unique<RenderController>(fmtest::shippedResources());
        // The lines must be copied out here, while the capture is still alive.
        l.log = capture.lines();
        return l;
    }();
    return loaded;
}

const RenderController& catalogue()
{
    return *shipped().catalogue;
}

// Keeps the catalogue's order, which the check on the text templates depends on.
QStringList namesOf(int type)
{
    QStringList names;
    for (const auto& item : catalogue().quartzItemsOfQuartzType(type)) {
        names << item->strQuartzName();
    }
    return names;
}

// The theme must have a composition with slot timing, since both are dereferenced unchecked. The
// timeline depends on the photo count, so each count needs a timeline of its own.
fm::composition::SlotTimeline timelineOf(const QuartzItem& theme, int count)
{
    return fm::composition::SlotTimeline(*theme.oComposition()->slotTiming(), count);
}

// The list has count entries whatever is filled, so that a picture's position is its slot number.
// For count 3 and filled {1} it is an empty map, the picture of seed 2, and an empty map. The
// picture depends on the slot number alone, so a partly filled list holds the same pixels in its
// filled slots as a full one.
QVariantList slotPictures(int count, const std::set<int>& filled)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        if (filled.count(i)) {
            list << QVariantMap {{"Image", fmtest::patternImage(QSize(160, 120), i + 1)}};
        } else {
            list << QVariantMap {};
        }
    }
    return list;
}

std::set<int> allSlots(int count)
{
    std::set<int> s;
    for (int i = 0; i < count; ++i) {
        s.insert(i);
    }
    return s;
}

// Sets what a template of the type reads for a sample frame.
void feed(fm::CompositionRenderer& r, int type)
{
    // Inputs the composition has no port for are skipped, which lets one sample set serve
    // templates of every type. Where the port exists, a refused value is a test failure.
    auto set = [&](const char* name, const QVariant& v) {
        if (r.composition().port(QString::fromUtf8(name))) {
            EXPECT_TRUE(r.setInput(QString::fromUtf8(name), v)) << name;
        }
    };
    set("ImageA", fmtest::patternImage(QSize(320, 180), 1));
    set("ImageB", fmtest::patternImage(QSize(320, 180), 2));
    set("Images", slotPictures(5, allSlots(5)));
    set("Content", QStringLiteral("Hello World"));
    set("FontSize", 60);
    set("MoveIn", 0.2);
    set("MoveOut", 0.8);
    (void)type;
}

TEST(ShippedTemplates, LoadWithoutAComplaint)
{
    EXPECT_TRUE(shipped().log.isEmpty()) << shipped().log.join(u'\n').toStdString();
    // A type without any items passes this loop silently; the minimum counts in the next test are
    // what notice missing transitions, themes, subtitles and texts.
    for (int type = 0; type < QuartzType::Count; ++type) {
        for (const auto& item : catalogue().quartzItemsOfQuartzType(type)) {
            EXPECT_TRUE(item->oComposition()) << item->strQuartzName().toStdString();
            EXPECT_FALSE(item->imgThumbnailImage().isNull()) << item->strQuartzName().toStdString();
            EXPECT_GT(item->dBestDuration(), 0) << item->strQuartzName().toStdString();
        }
    }
}

TEST(ShippedTemplates, TheSetIsComplete)
{
    const QStringList transitions = namesOf(QuartzType::Transition);
    // A lower bound, so adding a transition does not break the test, while the names below must
    // stay.
    EXPECT_GE(transitions.size(), 20);
    for (const char* id : {"Fold 1.qtz", "Float Up.qtz", "Furl1.qtz", "Evert2.qtz", "Close3.qtz",
             "Page Curl Mid.qtz", "Mid Open.qtz", "Zoom Dissolve.qtz", "Dissolve.qtz", "Circle Close.qtz"}) {
        EXPECT_TRUE(transitions.contains(QString::fromUtf8(id))) << id;
    }
    EXPECT_GE(namesOf(QuartzType::Slideshow).size(), 6);
    EXPECT_GE(namesOf(QuartzType::Subtitle).size(), 1);
    // New text clips take the template at index 1: the order is fixed.
    const QStringList texts = namesOf(QuartzType::Text);
    ASSERT_GE(texts.size(), 6);
    // Only the first six are compared. A new text template may follow them, but one placed among
    // or before them shifts the indices and fails here.
    EXPECT_EQ(texts.mid(0, 6),
        (QStringList {"Plain.qtz", "Fade.qtz", "Slide In.qtz", "Zoom.qtz", "Typewriter.qtz", "Drop.qtz"}));
    QStringList motions;
    // Motions are looked up by the Name in their information, not by strQuartzName as the other
    // types are.
    for (const auto& item : catalogue().quartzItemsOfQuartzType(QuartzType::Motion)) {
        motions << item->dicInformation().value(QStringLiteral("Name")).toString();
    }
    for (const char* name : {"ZoomIn", "ZoomOut", "UpToDown", "DownToUp", "Custom"}) {
        EXPECT_TRUE(motions.contains(QString::fromUtf8(name))) << name;
    }
    for (const char* picture : {"TransitionImageA.png", "TransitionImageB.png"}) {
        EXPECT_FALSE(QImage(QDir(fmtest::shippedResources()).filePath(QString::fromUtf8(picture))).isNull())
            << picture;
    }
}

TEST(ShippedTemplates, EveryTemplateRendersAndAnimates)
{
    for (int type = 0; type < QuartzType::Count; ++type) {
        for (const auto& item : catalogue().quartzItemsOfQuartzType(type)) {
            // A fresh renderer for each template keeps inputs set for one from reaching the next.
            fm::CompositionRenderer r(item->oComposition());
            feed(r, type);
            // A theme is sampled over the whole length of its five slots, the same number of
            // pictures that feed supplies. The other types are sampled from 0 to 1.
            const double length = type == QuartzType::Slideshow ? timelineOf(*item, 5).totalDuration() : 1.0;
            std::vector<QImage> frames;
            for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                frames.push_back(r.renderAtTime(f * length, kSize));
            }
            const std::string name = item->strQuartzName().toStdString();
            // Some frames may be flat (a fade through black at its middle), not all of them.
            EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), fmtest::isNonConstant)) << name;
            bool moves = false;
            for (size_t k = 1; k < frames.size(); ++k) {
                // Comparing with the first frame is enough: if no frame differs from it, they are
                // all alike. A difference of one step in one channel of one pixel already counts
                // as movement.
                moves = moves || fmtest::maxAbsDiff(frames[k], frames[0]) > 0;
            }
            EXPECT_TRUE(moves) << name << " shows the same frame at every time";
        }
    }
}

TEST(ShippedTemplates, TransitionsStartOnTheFirstPictureAndEndOnTheSecond)
{
    // Made at the frame size so that rendered frames can be compared with them pixel by pixel,
    // with no scaling in between.
    const QImage a = fmtest::patternImage(kSize, 1);
    const QImage b = fmtest::patternImage(kSize, 2);
    for (const auto& item : catalogue().quartzItemsOfQuartzType(QuartzType::Transition)) {
        fm::CompositionRenderer r(item->oComposition());
        r.setInput(QStringLiteral("ImageA"), a);
        r.setInput(QStringLiteral("ImageB"), b);
        // Magenta is far from both patterns, so a background showing through at either end raises
        // the difference measured below.
        r.setInput(QStringLiteral("BackgroundImage"), fmtest::solidImage(Qt::magenta));
        const std::string name = item->strQuartzName().toStdString();
        // The mean runs over four channels, alpha included, and leaves room for small resampling
        // errors. If 4% of the pixels were off by 100 in red, green and blue and equal in alpha,
        // the mean would be 0.04 * 300 / 4 = 3, which already fails.
        EXPECT_LT(fmtest::meanAbsDiff(r.renderAtTime(0.0, kSize), a), 3.0) << name;
        EXPECT_LT(fmtest::meanAbsDiff(r.renderAtTime(1.0, kSize), b), 3.0) << name;
        // In between it is neither picture (at some moment: a star may still be small at half time).
        double awayFromA = 0;
        double awayFromB = 0;
        for (double t : {0.25, 0.5, 0.75}) {
            const QImage between = r.renderAtTime(t, kSize);
            // The largest distance from each picture is kept separately, so the two may be reached
            // at different moments.
            awayFromA = std::max(awayFromA, fmtest::meanAbsDiff(between, a));
            awayFromB = std::max(awayFromB, fmtest::meanAbsDiff(between, b));
        }
        EXPECT_GT(awayFromA, 3.0) << name;
        EXPECT_GT(awayFromB, 3.0) << name;
    }
}

TEST(ShippedTemplates, ThemesCarryTheKeysTheModelReads)
{
    for (const auto& item : catalogue().quartzItemsOfQuartzType(QuartzType::Slideshow)) {
        const QVariantMap info = item->dicInformation();
        const std::string name = item->strQuartzName().toStdString();
        // These two stop the test at once, because the lines below dereference both pointers.
        ASSERT_TRUE(item->oCompositionIndexs()) << name;
        ASSERT_TRUE(item->oComposition()->slotTiming()) << name;
        const auto& timing = *item->oComposition()->slotTiming();
        // The plist and the compositions tell the same slot lengths.
        EXPECT_GT(info.value(QStringLiteral("NormalDuration")).toDouble(), 0) << name;
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("NormalDuration")).toDouble(), timing.duration) << name;
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("FirstRatio")).toDouble(), timing.first) << name;
        EXPECT_DOUBLE_EQ(info.value(QStringLiteral("LastRatio")).toDouble(), timing.last) << name;
        // The default of -1 makes a missing key fail the range check; without it the value would
        // read as 0, which is allowed.
        const double videoStart = info.value(QStringLiteral("VideoStartRatio"), -1).toDouble();
        EXPECT_TRUE(videoStart >= 0 && videoStart <= 1) << name;
        // The stored type is checked instead of the converted value, since a missing key would
        // quietly convert to false.
        EXPECT_EQ(info.value(QStringLiteral("PhotoBorder")).metaType().id(), QMetaType::Bool) << name;
        EXPECT_EQ(info.value(QStringLiteral("PhotoBack")).metaType().id(), QMetaType::Bool) << name;
        // A missing key reads as 0 and fails the check for at least two.
        const int bestCount = info.value(QStringLiteral("BestCount")).toInt();
        EXPECT_GE(bestCount, 2) << name;
        // BestDuration is a derived value: it must be the total length of the timeline for
        // BestCount photos. Changing the slot timing or BestCount therefore means updating it too.
        EXPECT_NEAR(info.value(QStringLiteral("BestDuration")).toDouble(),
            timelineOf(*item, bestCount).totalDuration(), 1e-9)
            << name;
        // The index composition decides which slots are filled at a given time, so it must work
        // with the same slot length as the theme.
        EXPECT_EQ(item->oCompositionIndexs()->slotTiming()->duration, timing.duration) << name;
        // The library shows a theme with BestCount of the sample pictures.
        for (int i = 0; i < bestCount; ++i) {
            EXPECT_FALSE(
                QImage(QDir(fmtest::shippedResources()).filePath(QStringLiteral("Preview%1.jpg").arg(i)))
                    .isNull())
                << name << " Preview" << i;
        }
    }
}

// For 1 to 8 photos and times across the whole block: the slots a theme draws are exactly
// the "Indexs" of its index composition, and a frame made with only those slots filled
// (as the render controller fills them) is the frame made with every slot filled.
TEST(ShippedTemplates, ThemesAndTheirIndexsAgree)
{
    const QSize small(64, 36);
    for (const auto& item : catalogue().quartzItemsOfQuartzType(QuartzType::Slideshow)) {
        const std::string name = item->strQuartzName().toStdString();
        fm::CompositionRenderer theme(item->oComposition());
        // A second renderer of the same composition, so that its partly filled input does not
        // disturb the one with every slot filled.
        fm::CompositionRenderer partial(item->oComposition());
        fm::CompositionRenderer index(item->oCompositionIndexs());
        for (int count = 1; count <= 8; ++count) {
            theme.setInput(QStringLiteral("Images"), slotPictures(count, allSlots(count)));
            index.setInput(QStringLiteral("Count"), count);
            const auto timeline = timelineOf(*item, count);
            std::vector<double> times;
            // Starts half a unit before the block and runs half a unit past it, to cover times
            // when slots are missing on one side. A total of 4 gives 21 times, from -0.5 to 4.5.
            // The step 0.25 is exact in binary, so the sum gathers no rounding error.
            for (double t = -0.5; t <= timeline.totalDuration() + 0.5; t += 0.25) {
                times.push_back(t);
            }
            for (int i = 0; i < count; ++i) { // both edges of every window
                times.push_back(timeline.start(i));
                times.push_back(timeline.end(i));
            }
            for (double t : times) {
                // Count and Time are both inputs of the index composition, so both must be set
                // before its output is read.
                index.setInput(QStringLiteral("Time"), t);
                std::set<int> published;
                // Iterating a QVariantMap gives its values, not its keys; the slot numbers are the
                // values. The set drops their order and any repeats.
                for (const QVariant& v : index.output(QStringLiteral("Indexs")).toMap()) {
                    published.insert(static_cast<int>(v.toLongLong()));
                }
                const QImage full = theme.renderAtTime(t, small);
                // Describes the latest frame of this renderer, so it is read right after that
                // frame is made.
                const std::set<int> drawn(theme.lastDrawnSlots().begin(), theme.lastDrawnSlots().end());
                EXPECT_EQ(drawn, published) << name << " count " << count << " at " << t;
                partial.setInput(QStringLiteral("Images"), slotPictures(count, published));
                // No tolerance here: if the theme used a slot that was not published, its picture
                // would be absent from the partial frame and the pixels would differ.
                EXPECT_EQ(fmtest::maxAbsDiff(partial.renderAtTime(t, small), full), 0)
                    << name << " count " << count << " at " << t;
            }
        }
    }
}

// A text template draws on a transparent picture, and only within reach of its text.
TEST(ShippedTemplates, TextTemplatesAreTransparentOutsideTheirText)
{
    const QSize size(640, 360);
    for (int type : {QuartzType::Text, QuartzType::Subtitle}) {
        for (const auto& item : catalogue().quartzItemsOfQuartzType(type)) {
            const std::string name = item->strQuartzName().toStdString();
            fm::CompositionRenderer r(item->oComposition());
            feed(r, type);
            for (QPointF at : {QPointF(0.5, 0.5), QPointF(0.3, 0.75)}) {
                r.setInput(QStringLiteral("X"), at.x());
                r.setInput(QStringLiteral("Y"), at.y());
                // Half time lies between MoveIn at 0.2 and MoveOut at 0.8, so the text is past its
                // entrance and not yet leaving.
                const QImage f = r.renderAtTime(0.5, size);
                QRect ink;
                for (int y = 0; y < f.height(); ++y) {
                    for (int x = 0; x < f.width(); ++x) {
                        // Even the faintest alpha counts as ink, so a soft shadow edge is part of
                        // the box.
                        if (qAlpha(f.pixel(x, y)) > 0) {
                            // Uniting with the initial null rectangle gives the single pixel
                            // itself, so the box starts at the first ink found and not at the
                            // corner of the frame.
                            ink |= QRect(x, y, 1, 1);
                        }
                    }
                }
                // A blank frame has no box to place, so the test ends here instead of going on to
                // the position checks.
                ASSERT_FALSE(ink.isEmpty()) << name;
                // The text block at its size (60 points at 720 lines: 30 pixels here), with
                // an em of room for shadows, outlines and letters at rest.
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(30);
                const QFontMetricsF fm(font);
                const double em = 30;
                const QSizeF text(fm.horizontalAdvance(QStringLiteral("Hello World")), fm.height());
                if (type == QuartzType::Text) {
                    // Y counts up from the bottom while pixel rows count down, hence 1 - y. For
                    // (0.3, 0.75) in a 640 by 360 frame the centre is (192, 90).
                    const QPointF centre(at.x() * size.width(), (1 - at.y()) * size.height());
                    const QRectF allowed(centre.x() - text.width() / 2 - em,
                        centre.y() - text.height() / 2 - em, text.width() + 2 * em, text.height() + 2 * em);
                    EXPECT_TRUE(allowed.contains(QRectF(ink))) << name << " ink " << ink.x() << "," << ink.y()
                                                               << " " << ink.width() << "x" << ink.height();
                } else {
                    // Subtitles sit at the bottom, on a band at most a fifth of the frame high.
                    EXPECT_GT(ink.top(), size.height() * 0.75) << name;
                }
            }
        }
    }
}

TEST(ShippedTemplates, MotionListsHoldTheStandardAndStarterMotions)
{
    for (const char* list : {"StandardKenBurns.plist", "CustomKenBurns.plist"}) {
        QString error;
        const QVariantMap plist = fm::PropertyList::readFile(
            QDir(fmtest::shippedResources()).filePath(QString::fromUtf8(list)), &error)
                                      .toMap();
        const QVariantList records = plist.value(QStringLiteral("KenBurns")).toList();
        // A file that cannot be read also ends up here, as an empty list, and the reader's error
        // text then appears in the message.
        ASSERT_FALSE(records.isEmpty()) << list << error.toStdString();
        for (const QVariant& v : records) {
            const QVariantMap record = v.toMap();
            EXPECT_FALSE(record.value(QStringLiteral("Name")).toString().isEmpty()) << list;
            EXPECT_EQ(
                record.value(QStringLiteral("QuartzType")).toString(), QStringLiteral("QuartzType_Motion"))
                << list;
            for (const char* side : {"FromInfo", "ToInfo"}) {
                const QVariantMap state = record.value(QString::fromUtf8(side)).toMap();
                for (const char* key : {"X", "Y", "Zoom"}) {
                    // Presence is checked on its own because a missing X or Y would read as 0 and
                    // look like a real position.
                    EXPECT_TRUE(state.contains(QString::fromUtf8(key))) << list << " " << side << " " << key;
                }
                EXPECT_GT(state.value(QStringLiteral("Zoom")).toDouble(), 0) << list;
            }
        }
    }
}

} // namespace
