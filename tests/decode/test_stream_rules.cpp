// Rules of stream decoding that need no file: frame rates, subtitle text, DVD palettes.
#include "QuorvinMedia/demux/LMAssFrame.h"
#include "QuorvinMedia/demux/LMFFMediaStream.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamRules, FrameRateTable)
{
    struct Case {
        AVRational real, average;
        float expected;
    };
    const Case cases[] = {
        {{25, 1}, {25, 1}, 25.0f},
        {{24000, 1001}, {0, 0}, 23.97f},
        {{30000, 1001}, {0, 0}, 29.97f},
        {{60000, 1001}, {30000, 1001}, 29.0f}, // kept quirk: integer quotient of the average
        {{0, 0}, {0, 0}, 30.0f},
        {{120, 1}, {120, 1}, 30.0f},
        {{0, 1}, {15, 1}, 15.0f},
        {{1, 2}, {0, 0}, 30.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(LMFFMediaStream::framerateFor(c.real, c.average), c.expected)
            << c.real.num << "/" << c.real.den << " avg " << c.average.num << "/" << c.average.den;
    }
}

TEST(StreamRules, DialogueTextKeepsCommasAndLineBreaks)
{
    struct Case {
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        // Our decoders: ReadOrder, Layer, Style, Name, MarginL, MarginR, MarginV, Effect, Text.
        {"0,0,Default,,0,0,0,,{\\i1}Hello, world\\Nline", "Hello, world\nline"},
        {"3,0,Default,,0,0,0,,a,b,,c", "a,b,,c"},
        // A dialogue line as an .ass file writes it, with start and end times.
        {"0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\i1}Hello\\Nworld", "Hello\nworld"},
        // Too few fields: the part after the last comma.
        {"Default,x,{\\b1}tail", "tail"},
        {"no commas", ""},
    };
    for (const Case& c : cases) {
        LMAssFrame frame;
        frame.ass = QString::fromUtf8(c.line);
        EXPECT_EQ(frame.dialogString(), QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(StreamRules, AssFieldHelpers)
{
    EXPECT_EQ(LMAssFrame::findAssTextString("a,b,c", 2), "c");
    EXPECT_EQ(LMAssFrame::findAssTextString("a,b,c", 0), "b,c"); // below 2 counts as 1
    EXPECT_EQ(LMAssFrame::findAssTextString("a,b", 5), "");
    EXPECT_EQ(LMAssFrame::findAssTextString("a,b,c,d", 2, 3, 1), 4);
    EXPECT_EQ(LMAssFrame::findAssTextString("a,b,c,d", 2, 1, 1), -1);
    EXPECT_EQ(LMAssFrame::removeBraceFromTextString("{\\i1}x{\\b1}y{}"), "xy");
    EXPECT_EQ(LMAssFrame::removeBraceFromTextString(QString()), "");
    EXPECT_FALSE(LMAssFrame::removeBraceFromTextString(QString()).isNull());
}

TEST(StreamRules, DvdPaletteTextClampsEachComponent)
{
    std::array<uint32_t, 16> palette {};
    palette[0] = 0x00108080; // Y 16, neutral chroma: dark grey
    palette[1] = 0x00ff80ff; // bright with Cb 255: blue overflows, green underflows
    palette[2] = 0x0000ff00; // black with Cr 255 and Cb 0
    const QByteArray text = LMFFMediaStream::paletteText(palette);
    ASSERT_TRUE(text.startsWith("palette:"));
    ASSERT_TRUE(text.endsWith(",\n\r"));
    const QList<QByteArray> entries = text.mid(8, text.size() - 11).split(',');
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries[0], "101010");
    // R = 255, G = 255 - 0.3455 * 127 = 211.12, B = 255 + 1.779 * 127 -> 255.
    EXPECT_EQ(entries[1], "ffd3ff");
    // R = 1.4075 * 127 = 178.75, G = 0.3455 * 128 - 0.7169 * 127 < 0 -> 0, B < 0 -> 0.
    EXPECT_EQ(entries[2], "b20000");
    for (int i = 3; i < 16; ++i) {
        // Y 0, Cb' = Cr' = -128: R and B clamp to 0, G = 0.3455 * 128 + 0.7169 * 128 = 135.
        EXPECT_EQ(entries[i], "8700") << i;
    }
}

} // namespace
