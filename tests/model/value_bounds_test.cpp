// The bounds a damaged project's numbers are held to where the models read them: a value
// no editor makes is brought back (and noted), a damaged one takes the item's default,
// and the values the program itself writes read back unchanged.
#include "model/model_archive_support.h"

#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <functional>
#include <limits>

using modeltest::readFromKeys;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One stored value of one key, read by its class: what the reader made of it.
using Reader = std::function<double(const std::function<void(fm::KeyedArchiver&)>&)>;

template <class T> Reader readerOf(std::function<double(const T&)> field)
{
    return [field](const std::function<void(fm::KeyedArchiver&)>& write) {
        return field(*readFromKeys<T>(write));
    };
}

struct Case {
    const char* key;
    Reader read;
    QVariant stored; // a double, or a string in a number's place
    double expected;
    bool noted; // whether the reading notes a value brought back
};

void store(fm::KeyedArchiver& a, const char* key, const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        a.encodeString(QString::fromLatin1(key), value.toString());
    } else {
        a.encodeDouble(QString::fromLatin1(key), value.toDouble());
    }
}

} // namespace

TEST(ValueBounds, ModelsHoldWhatTheyReadToWhatTheEditorsMake)
{
    const Reader duration = readerOf<MotionItem>([](const MotionItem& m) { return m.dDuration(); });
    const Reader fadeIn = readerOf<MotionItem>([](const MotionItem& m) { return m.dFadeInDuration(); });
    const Reader startZoom = readerOf<MotionStatusItem>(
        [](const MotionStatusItem& s) { return s.sMotionStatusStart().dZoomRatio; });
    const Reader startX = readerOf<MotionStatusItem>(
        [](const MotionStatusItem& s) { return s.sMotionStatusStart().dXRatio; });
    const Reader cropWidth = readerOf<ImageCropItem>([](const ImageCropItem& c) { return c.dWidthRatio(); });
    const Reader cropCentre
        = readerOf<ImageCropItem>([](const ImageCropItem& c) { return c.dCenterXRatio(); });
    const Reader slot = readerOf<SlideshowItem>([](const SlideshowItem& s) { return s.dStandardDuration(); });
    const Reader slotLength = readerOf<SlideshowItem>([](const SlideshowItem& s) { return s.dDuration(); });
    const Reader transition = readerOf<TransitionItem>([](const TransitionItem& t) { return t.dDuration(); });
    const Reader title = readerOf<TemplateItem>([](const TemplateItem& t) { return t.dDuration(); });
    const Reader moveIn = readerOf<TemplateItem>([](const TemplateItem& t) { return t.dMoveInDuration(); });

    const Case cases[] = {
        // Values this program writes stay as they are.
        {"MI_WholeDuration", duration, 7.25, 7.25, false},
        {"MI_WholeDuration", duration, 86400.0, 86400.0, false},
        {"MI_FadeInDuration", fadeIn, 0.0, 0.0, false},
        {"MSI_StartWidthRatio", startZoom, 0.93, 0.93, false},
        {"MSI_StartXRatio", startX, -1.95, -1.95, false},
        {"ICI_WidthRatio", cropWidth, 0.4, 0.4, false},
        {"SI_BestDuration", slot, 21.6, 21.6, false},
        {"SI_SlideDuration", slotLength, 20.0, 20.0, false},
        {"TI_Duration", transition, 0.0, 0.0, false},
        {"TI_Duration", transition, 10.0, 10.0, false},
        {"TI_Duration", title, 3 * 86400.0, 3 * 86400.0, false},
        {"TI_MoveInDuration", moveIn, 5.0, 5.0, false},
        // Beyond the range: the nearest end.
        {"MI_WholeDuration", duration, 1e9, fm::bounds::kLongest, true},
        {"MI_WholeDuration", duration, 0.0, 0.1, true},
        {"MI_WholeDuration", duration, -1.0, 0.1, true},
        {"MI_FadeInDuration", fadeIn, -3.0, 0.0, true},
        {"MSI_StartWidthRatio", startZoom, 1000.0, 100.0, true},
        {"MSI_StartWidthRatio", startZoom, 0.0, 0.01, true},
        {"MSI_StartXRatio", startX, 1e12, 100.0, true},
        {"ICI_WidthRatio", cropWidth, 5.0, 1.0, true},
        {"ICI_CenterXRatio", cropCentre, -2.0, 0.0, true},
        {"SI_BestDuration", slot, 0.0, 0.1, true},
        {"SI_SlideDuration", slotLength, 25.0, 20.0, true},
        // A transition as long as its panel's slider goes, a title's animation as its
        // field allows, a title as long as the longest show.
        {"TI_Duration", transition, 10.5, 10.0, true},
        {"TI_Duration", transition, 1e9, 10.0, true},
        {"TI_Duration", title, 1e9, fm::bounds::kLongest, true},
        {"TI_MoveInDuration", moveIn, 6.0, 5.0, true},
        // Not a number: the value of a new item.
        {"MI_WholeDuration", duration, kNaN, 5.0, true},
        {"MI_WholeDuration", duration, QStringLiteral("nan"), 5.0, true},
        {"MI_FadeInDuration", fadeIn, kInf, 1.0, true},
        {"MSI_StartWidthRatio", startZoom, -kInf, 1.0, true},
        {"MSI_StartWidthRatio", startZoom, QStringLiteral("1000"), 1.0, true},
        {"ICI_WidthRatio", cropWidth, kNaN, 1.0, true},
        {"SI_BestDuration", slot, kNaN, 5.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        fm::bounds::BoundsNotes notes;
        const double read = c.read([&](fm::KeyedArchiver& a) {
            // The version key keeps the zooms under their own keys.
            a.encodeInt(QStringLiteral("MSI_Version"), 1);
            store(a, c.key, c.stored);
        });
        EXPECT_DOUBLE_EQ(read, c.expected);
        EXPECT_EQ(notes.notes().filter(QString::fromLatin1(c.key)).size(), c.noted ? 1 : 0)
            << notes.notes().join(u'\n').toStdString();
    }
}

TEST(ValueBounds, OutputSizesAreEvenAndWithinTheWindowsLimits)
{
    const QSizeF fallback(1280, 720);
    const std::pair<QSizeF, QSizeF> cases[] = {
        {{1280, 720}, {1280, 720}},
        {{1920, 1080}, {1920, 1080}},
        {{32, 3000}, {32, 3000}},
        {{1281, 721}, {1280, 720}},
        {{1e9, 1e9}, {3000, 3000}},
        {{20000, 20000}, {3000, 3000}},
        {{1, 2}, {30, 30}},
        {{-640, 480}, {30, 480}},
        {{kNaN, 480}, {1280, 480}},
        {{640, kInf}, {640, 720}},
    };
    for (const auto& [size, expected] : cases) {
        fm::bounds::BoundsNotes notes;
        EXPECT_EQ(fm::bounds::outputSize(size, fallback, QStringLiteral("size")), expected)
            << size.width() << " x " << size.height();
        EXPECT_EQ(notes.notes().size(), size == expected ? 0 : 1);
    }
}

TEST(ValueBounds, QuarterTurnsAndNestedNotes)
{
    fm::bounds::BoundsNotes outer;
    EXPECT_EQ(fm::bounds::quarterTurns(3, QStringLiteral("turns")), 3);
    {
        fm::bounds::BoundsNotes inner;
        EXPECT_EQ(fm::bounds::quarterTurns(7, QStringLiteral("turns")), 3);
        EXPECT_EQ(fm::bounds::quarterTurns(-1, QStringLiteral("turns")), 3);
        EXPECT_EQ(inner.notes().size(), 2);
    }
    EXPECT_TRUE(outer.notes().isEmpty());
    EXPECT_EQ(fm::bounds::quarterTurns(1 << 30, QStringLiteral("turns")), 0);
    EXPECT_EQ(outer.notes().size(), 1);
}

// A clip's duration (as used and as typed) is read within its maximum, and a still's
// maximum within the motion panel's 20 s; a video clip keeps the maximum its movie gave.
TEST(ValueBounds, AClipsDurationIsHeldToItsMaximumAndAStillsTo20Seconds)
{
    const auto motionOf = [](double maximum, double duration) {
        auto motion = std::make_shared<MotionItem>();
        motion->setDMaxDuration(maximum);
        motion->setDDuration(duration);
        motion->setDUIDuration(duration);
        return motion;
    };
    const struct {
        double maximum;
        double duration;
        double stillMaximum, stillDuration; // read as a photo's
        double videoMaximum, videoDuration; // read as a video clip's
        int notes; // values brought back when read as a photo's
    } cases[] = {
        {20.0, 7.5, 20.0, 7.5, 20.0, 7.5, 0}, // as the program saves them
        {3600.0, 3600.0, 20.0, 20.0, 3600.0, 3600.0, 3}, // an hour-long video's timing
        {20.0, 1e9, 20.0, 20.0, 20.0, 20.0, 2}, // a damaged duration
        {1e9, 5.0, 20.0, 5.0, fm::bounds::kLongest, 5.0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximum) + " / " + std::to_string(c.duration));
        const auto write = [&](fm::KeyedArchiver& a) {
            a.encodeObject(QStringLiteral("BPI_MotionItem"), motionOf(c.maximum, c.duration));
        };
        fm::bounds::BoundsNotes notes;
        const auto photo = readFromKeys<PhotoLineItemImage>(write);
        ASSERT_TRUE(photo);
        EXPECT_DOUBLE_EQ(photo->oMotionItem()->dMaxDuration(), c.stillMaximum);
        EXPECT_DOUBLE_EQ(photo->oMotionItem()->dDuration(), c.stillDuration);
        EXPECT_DOUBLE_EQ(photo->oMotionItem()->dUIDuration(), c.stillDuration);
        const int photoNotes = int(notes.notes().size());
        EXPECT_EQ(photoNotes, c.notes) << notes.notes().join(u'\n').toStdString();
        const auto video = readFromKeys<PhotoLineItemVideo>(write);
        ASSERT_TRUE(video);
        EXPECT_DOUBLE_EQ(video->oMotionItem()->dMaxDuration(), c.videoMaximum);
        EXPECT_DOUBLE_EQ(video->oMotionItem()->dDuration(), c.videoDuration);
    }
}
// --- the values the editors own ---

TEST(ValueBounds, TheEditorsValuesReadAsThePanelsMakeThem)
{
    const Reader fontSize = readerOf<TextItem>([](const TextItem& t) { return t.dFontSize(); });
    const Reader positionX = readerOf<TextLineItem>([](const TextLineItem& t) { return t.dPositionX(); });
    const Reader slideshowBorder
        = readerOf<SlideshowItem>([](const SlideshowItem& s) { return s.dBorderRatio(); });
    const Reader photoBorder = readerOf<PhotoBorderItem>([](const PhotoBorderItem& b) { return b.dRatio(); });
    const Reader saturation = readerOf<FilterItem>([](const FilterItem& f) { return f.dSaturation(); });
    const Reader brightness = readerOf<FilterItem>([](const FilterItem& f) { return f.dBrightness(); });
    const Reader contrast = readerOf<FilterItem>([](const FilterItem& f) { return f.dContrast(); });

    const Case cases[] = {
        // What the panels and editors make.
        {"TI_FontSize", fontSize, 8.0, 8.0, false},
        {"TI_FontSize", fontSize, 25.0, 25.0, false},
        {"TI_FontSize", fontSize, 200.0, 200.0, false},
        {"SI_PositionX", positionX, 0.0, 0.0, false},
        {"SI_PositionX", positionX, 0.73, 0.73, false},
        // A dragged box's fraction a rounding error outside its span.
        {"SI_PositionX", positionX, 1.0 + 1e-12, 1.0 + 1e-12, false},
        {"SI_PositionX", positionX, -1e-12, -1e-12, false},
        {"SI_BorderRatio", slideshowBorder, 0.35, 0.35, false},
        {"PBI_Ratio", photoBorder, 1.0, 1.0, false},
        {"FI_Saturation", saturation, 0.0, 0.0, false},
        {"FI_Brightness", brightness, -1.0, -1.0, false},
        {"FI_Contrast", contrast, 4.0, 4.0, false},
        // Beyond: the nearest end.
        {"TI_FontSize", fontSize, 0.0, 8.0, true},
        {"TI_FontSize", fontSize, -5.0, 8.0, true},
        {"TI_FontSize", fontSize, 1e9, 200.0, true},
        {"SI_PositionX", positionX, 1e9, 1.0, true},
        {"SI_PositionX", positionX, -1e9, 0.0, true},
        {"SI_BorderRatio", slideshowBorder, 1e9, 1.0, true},
        {"PBI_Ratio", photoBorder, -1.0, 0.0, true},
        {"FI_Saturation", saturation, 1e12, 2.0, true},
        {"FI_Brightness", brightness, -7.0, -1.0, true},
        {"FI_Contrast", contrast, 9.0, 4.0, true},
        // Not a number: a new item's value.
        {"TI_FontSize", fontSize, kNaN, 60.0, true},
        {"SI_PositionX", positionX, kNaN, 0.5, true},
        {"SI_BorderRatio", slideshowBorder, kInf, 0.5, true},
        {"FI_Contrast", contrast, kNaN, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        fm::bounds::BoundsNotes notes;
        const double read = c.read([&](fm::KeyedArchiver& a) { store(a, c.key, c.stored); });
        EXPECT_DOUBLE_EQ(read, c.expected);
        EXPECT_EQ(notes.notes().filter(QString::fromLatin1(c.key)).size(), c.noted ? 1 : 0)
            << notes.notes().join(u'\n').toStdString();
    }
}

TEST(ValueBounds, AMaskStaysInsideTheFrameWithTheSizeThePanelGaveIt)
{
    struct MaskCase {
        double x, y, width, height; // stored
        double ex, ey, ewidth, eheight; // read
        int noted;
    };
    const MaskCase cases[] = {
        // What the panel makes, also a side of no size (a typed 0).
        {0, 0, 1, 1, 0, 0, 1, 1, 0},
        {0.25, 0.5, 0.5, 0.25, 0.25, 0.5, 0.5, 0.25, 0},
        {1000.0 / 1280, 0, 280.0 / 1280, 1, 1000.0 / 1280, 0, 280.0 / 1280, 1, 0},
        {1, 0, 0, 1, 1, 0, 0, 1, 0},
        // A negative side shows the whole side, not nothing; the position makes room.
        {0, 0, -1, 1, 0, 0, 1, 1, 1},
        {0.5, 0, -1, -1, 0, 0, 1, 1, 3},
        // Beyond the frame.
        {-1, -1, 1, 1, 0, 0, 1, 1, 2},
        {1e12, 0, 1, 1, 0, 0, 1, 1, 1},
        {0, 0, 1e12, 1e12, 0, 0, 1, 1, 2},
        {0.75, 0, 0.5, 1, 0.5, 0, 0.5, 1, 1},
        // Not a number: the whole frame's value.
        {kNaN, 0, kNaN, 1, 0, 0, 1, 1, 2},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.width << ", " << c.height);
        fm::bounds::BoundsNotes notes;
        const auto mask = readFromKeys<MaskItem>([&](fm::KeyedArchiver& a) {
            a.encodeDouble(QStringLiteral("MI_X"), c.x);
            a.encodeDouble(QStringLiteral("MI_Y"), c.y);
            a.encodeDouble(QStringLiteral("MI_Width"), c.width);
            a.encodeDouble(QStringLiteral("MI_Height"), c.height);
        });
        EXPECT_DOUBLE_EQ(mask->dX(), c.ex);
        EXPECT_DOUBLE_EQ(mask->dY(), c.ey);
        EXPECT_DOUBLE_EQ(mask->dWidth(), c.ewidth);
        EXPECT_DOUBLE_EQ(mask->dHeight(), c.eheight);
        EXPECT_EQ(notes.notes().size(), c.noted) << notes.notes().join(u'\n').toStdString();
    }
}

TEST(ValueBounds, BackgroundKindsAreThoseThePanelOffers)
{
    struct KindCase {
        int64_t type, colour; // stored, as unsigned 32-bit numbers are
        int32_t etype, ecolour;
    };
    const KindCase cases[] = {
        {0, 0, 0, 0},
        {0, 3, 0, 3},
        {1, 2, 1, 2},
        {0, 7, 0, 3},
        {0, 0xFFFFFFFF, 0, 0}, // -1
        {7, 1, 1, 1},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << ", " << c.colour);
        fm::bounds::BoundsNotes notes;
        const auto background = readFromKeys<SlideshowBGItem>([&](fm::KeyedArchiver& a) {
            a.encodeInt(QStringLiteral("SBG_BackgroundType"), c.type);
            a.encodeInt(QStringLiteral("SBG_ColorType"), c.colour);
        });
        EXPECT_EQ(background->enumBackgroundType(), c.etype);
        EXPECT_EQ(background->enumColorType(), c.ecolour);
        EXPECT_EQ(notes.notes().size(), int(c.etype != c.type) + int(c.ecolour != c.colour));
    }
}

TEST(ValueBounds, ATitleKeepsItsWholeTextWithoutControlCharacters)
{
    const QString longTitle = QString(40000, u'x') + QStringLiteral("\nsecond line\tend");
    // (Our own archiver cannot store a NUL; a foreign file can, and the panels could.)
    const QString damaged = QStringLiteral("Sun") + QChar(1) + QStringLiteral("rise\r\x07 at sea\n\tok");
    const std::pair<QString, QString> cases[] = {
        {longTitle, longTitle},
        {damaged, QStringLiteral("Sunrise at sea\n\tok")},
    };
    for (const auto& c : cases) {
        const QString& stored = c.first;
        const QString& expected = c.second;
        fm::bounds::BoundsNotes notes;
        const auto text = readFromKeys<TextItem>(
            [&](fm::KeyedArchiver& a) { a.encodeString(QStringLiteral("TI_Content"), stored); });
        EXPECT_EQ(text->strContent(), expected);
        EXPECT_EQ(text->droppedOnRead(), static_cast<int>(stored.size() - expected.size()));
        // And saved whole: what is read back is what was kept.
        EXPECT_EQ(modeltest::roundTrip(text)->strContent(), expected);
        // The panels write through the same door.
        TextItem typed;
        typed.setStrContent(stored);
        EXPECT_EQ(typed.strContent(), expected);
    }
    auto pasted = std::make_shared<TextItem>();
    pasted->setStrContent(QStringLiteral("Sun") + QChar(0) + QStringLiteral("rise"));
    EXPECT_EQ(pasted->strContent(), QStringLiteral("Sunrise"));
    EXPECT_EQ(modeltest::roundTrip(pasted)->strContent(), QStringLiteral("Sunrise"));
}

// A title's text read with control characters in it: they are dropped and counted, and
// the track that holds it notes them naming the title as the person sees it: its text on
// one line, cut short, and its place.
TEST(ValueBounds, ATitlesDroppedControlCharactersAreNotedByItsTextAndPlace)
{
    const QString place = QStringLiteral("title 2 of the text track");
    const struct {
        QString stored;
        QString kept;
        QString note; // empty: none
    } cases[] = {
        {QStringLiteral("Harbour\tLights\n"), QStringLiteral("Harbour\tLights\n"), QString()},
        {QStringLiteral("Harbour\x01 Lights"), QStringLiteral("Harbour Lights"),
            QStringLiteral("The title \u201cHarbour Lights\u201d (title 2 of the text track): a text with 1 "
                           "control character \u2192 the text without it")},
        {QStringLiteral("\x02Harbour\x01\nLights\x1b"), QStringLiteral("Harbour\nLights"),
            QStringLiteral("The title \u201cHarbour Lights\u201d (title 2 of the text track): a text with 3 "
                           "control characters \u2192 the text without them")},
        {QString(50, u'w') + QChar(1), QString(50, u'w'),
            QStringLiteral(
                "The title \u201c%1\u2026\u201d (title 2 of the text track): a text with 1 control "
                "character \u2192 the text without it")
                .arg(QString(39, u'w'))},
        {QStringLiteral("\x01"), QString(),
            QStringLiteral(
                "A title without text (title 2 of the text track): a text with 1 control character "
                "\u2192 the text without it")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        fm::bounds::BoundsNotes notes;
        const auto text = readFromKeys<TextItem>(
            [&](fm::KeyedArchiver& a) { a.encodeString(QStringLiteral("TI_Content"), c.stored); });
        EXPECT_EQ(text->strContent(), c.kept);
        EXPECT_TRUE(notes.notes().isEmpty()) << "the read alone cannot name the title";
        text->noteDroppedOnRead(place);
        EXPECT_EQ(notes.notes(), c.note.isEmpty() ? QStringList {} : QStringList {c.note});
    }
}
