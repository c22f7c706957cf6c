// Masks: what each shape leaves visible, hard and soft, at known progress values; and the
// ends of every sweep (0 shows nothing, 1 everything), which transitions rely on.

#include "templates/template_support.h"

#include <gtest/gtest.h>

namespace {

// Renders a white layer through a mask over a black background, so the red value of a pixel tells
// how much the mask lets through at that point. The table of cases probes single points, given as
// fractions of the frame with y pointing up, and asks only for clearly shown or clearly hidden.
// The tests after it compare whole frames with solid black and white at the ends of each sweep,
// and look for dark seams between checker cells. They share renderMask, which puts the mask's JSON
// into a one-layer composition.
struct Probe {
    double x;
    double y;
    bool visible;
};

// One mask and the points to look at. The mask is JSON text that goes into the composition as it
// stands, and the name serves both the failure messages and the generated test name.
struct MaskCase {
    const char* name;
    const char* mask;
    std::vector<Probe> probes;
};

// Gives a null image when the composition does not load, so a caller that reads pixels has to
// check for that first.
QImage renderMask(const QString& mask, QSize size = QSize(160, 90))
{
    auto r = fmtest::rendererFor(QStringLiteral(
        R"J({"composition": 1, "background": "#000000", "layers": [{"color": "#ffffff", "mask": %1}]})J")
                                     .arg(mask));
    return r ? r->render(size) : QImage();
}

class MaskShapes : public ::testing::TestWithParam<MaskCase> { };

TEST_P(MaskShapes, ShowWhatTheShapeCovers)
{
    const MaskCase& c = GetParam();
    const QImage frame = renderMask(QString::fromUtf8(c.mask));
    // A mask that fails to parse ends the case here, before pixels are read from an empty image.
    ASSERT_FALSE(frame.isNull());
    for (const Probe& p : c.probes) {
        const int value = fmtest::pixelAt(frame, p.x, p.y).red();
        // Values from 55 to 200 fail a probe whichever way it was meant, so a point on a soft edge
        // cannot pass by luck. Probes therefore need to stay clear of the feathered band.
        if (p.visible) {
            EXPECT_GT(value, 200) << c.name << " at (" << p.x << ", " << p.y << ")";
        } else {
            EXPECT_LT(value, 55) << c.name << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

// Angles turn counter-clockwise from the right: 0 wipes to the right, 90 upwards, 270 downwards.
// Four blinds are strips 0.25 wide, and at progress 0.5 the first 0.125 of each is open, so x =
// 0.2 is hidden while x = 0.3, only 0.05 into the second strip, shows. A clock at 0.25 has swept
// the upper right quarter, or the upper left one for "ccw". The checker at 0.5 shows one colour of
// its board in full: the top left cell but not the one below it.
INSTANTIATE_TEST_SUITE_P(Masks, MaskShapes,
    ::testing::Values(MaskCase {"wipe right, hard", R"J({"type": "wipe", "angle": 0, "progress": 0.5})J",
                          {{0.2, 0.5, true}, {0.45, 0.1, true}, {0.55, 0.9, false}, {0.9, 0.5, false}}},
        MaskCase {"wipe up, soft", R"J({"type": "wipe", "angle": 90, "progress": 0.5, "feather": 0.1})J",
            {{0.5, 0.1, true}, {0.5, 0.4, true}, {0.5, 0.6, false}, {0.5, 0.95, false}}},
        MaskCase {"wipe inverted", R"J({"type": "wipe", "angle": 0, "progress": 0.5, "invert": true})J",
            {{0.2, 0.5, false}, {0.9, 0.5, true}}},
        MaskCase {"split, hard", R"J({"type": "split", "angle": 0, "progress": 0.5})J",
            {{0.5, 0.5, true}, {0.35, 0.2, true}, {0.1, 0.5, false}, {0.9, 0.5, false}}},
        MaskCase {"split, soft", R"J({"type": "split", "angle": 90, "progress": 0.5, "feather": 0.2})J",
            {{0.5, 0.5, true}, {0.5, 0.02, false}, {0.5, 0.98, false}}},
        MaskCase {"iris circle, soft", R"J({"type": "iris", "progress": 0.3, "feather": 0.1})J",
            {{0.5, 0.5, true}, {0.02, 0.02, false}, {0.98, 0.98, false}}},
        MaskCase {"iris star", R"J({"type": "iris", "shape": "star", "progress": 0.3})J",
            {{0.5, 0.5, true}, {0.02, 0.5, false}}},
        MaskCase {"iris off centre", R"J({"type": "iris", "center": [0.25, 0.25], "progress": 0.2})J",
            {{0.25, 0.25, true}, {0.75, 0.75, false}}},
        MaskCase {"clock clockwise from twelve, hard", R"J({"type": "clock", "progress": 0.25})J",
            {{0.75, 0.9, true}, {0.9, 0.6, true}, {0.25, 0.9, false}, {0.75, 0.1, false},
                {0.25, 0.1, false}}},
        MaskCase {"clock clockwise from twelve, soft",
            R"J({"type": "clock", "progress": 0.25, "feather": 6})J",
            {{0.75, 0.9, true}, {0.9, 0.6, true}, {0.25, 0.9, false}, {0.75, 0.1, false},
                {0.25, 0.1, false}}},
        MaskCase {"clock counter-clockwise, soft",
            R"J({"type": "clock", "progress": 0.25, "feather": 6, "direction": "ccw"})J",
            {{0.25, 0.9, true}, {0.1, 0.6, true}, {0.75, 0.9, false}, {0.75, 0.1, false}}},
        MaskCase {"clock three quarters", R"J({"type": "clock", "progress": 0.75, "feather": 6})J",
            {{0.75, 0.9, true}, {0.75, 0.1, true}, {0.25, 0.1, true}, {0.1, 0.9, false}}},
        MaskCase {"blinds, hard", R"J({"type": "blinds", "angle": 0, "count": 4, "progress": 0.5})J",
            {{0.05, 0.5, true}, {0.2, 0.5, false}, {0.3, 0.5, true}, {0.45, 0.5, false}, {0.8, 0.5, true}}},
        MaskCase {"blinds, soft",
            R"J({"type": "blinds", "angle": 0, "count": 4, "progress": 0.5, "feather": 0.2})J",
            {{0.03, 0.5, true}, {0.23, 0.5, false}, {0.28, 0.5, true}, {0.48, 0.5, false},
                {0.78, 0.5, true}}},
        MaskCase {"blinds downwards, soft",
            R"J({"type": "blinds", "angle": 270, "count": 2, "progress": 0.5, "feather": 0.2})J",
            {{0.5, 0.97, true}, {0.5, 0.55, false}, {0.5, 0.47, true}, {0.5, 0.05, false}}},
        MaskCase {"checker, first half", R"J({"type": "checker", "columns": 4, "rows": 2, "progress": 0.5})J",
            {{0.125, 0.75, true}, {0.375, 0.75, false}, {0.125, 0.25, false}, {0.375, 0.25, true}}},
        MaskCase {"rect", R"J({"type": "rect", "rect": [0.5, 0.5, 0.5, 0.5]})J",
            {{0.75, 0.75, true}, {0.25, 0.25, false}, {0.25, 0.75, false}}},
        MaskCase {"ellipse, inverted",
            R"J({"type": "ellipse", "rect": [0.25, 0.25, 0.5, 0.5], "invert": true})J",
            {{0.5, 0.5, false}, {0.05, 0.05, true}}}),
    [](const ::testing::TestParamInfo<MaskCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "wipe right, hard"
        // becomes "wipe_right__hard". Names must stay distinct after the replacement, as a
        // duplicate test name is an error.
        std::string n = info.param.name;
        for (char& ch : n) {
            // The cast matters because std::isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return n;
    });

// Every sweep shows exactly nothing at 0 and exactly everything at 1, feather or not: a
// transition built on them starts on its first picture and ends on its second.
TEST(MaskEnds, SweepsAreExactAtTheirEnds)
{
    // Same size as renderMask's default, so the frames can be compared pixel by pixel.
    const QImage black = fmtest::solidImage(Qt::black, QSize(160, 90));
    const QImage white = fmtest::solidImage(Qt::white, QSize(160, 90));
    // These are the shapes driven by progress; "rect" and "ellipse" are placed by a rectangle in
    // the cases above and have no sweep to test.
    for (const char* type : {"wipe", "split", "iris", "clock", "blinds", "checker"}) {
        for (const char* feather : {"0", "0.3"}) {
            const QString at0
                = QStringLiteral(R"J({"type": "%1", "progress": 0, "feather": %2})J").arg(type, feather);
            const QString at1
                = QStringLiteral(R"J({"type": "%1", "progress": 1, "feather": %2})J").arg(type, feather);
            // No tolerance: a single pixel one level off, such as a feather reaching into a
            // corner, would show as a flash when a transition starts or ends.
            EXPECT_EQ(fmtest::maxAbsDiff(renderMask(at0), black), 0) << type << " feather " << feather;
            EXPECT_EQ(fmtest::maxAbsDiff(renderMask(at1), white), 0) << type << " feather " << feather;
        }
    }
}

// Abutting hard cells must not leave seams where both sides are shown.
TEST(MaskEnds, CheckerCellsLeaveNoSeams)
{
    // Seven columns over 203 pixels are 29 wide, but five rows over 117 are 23.4 high, so borders
    // between rows fall inside pixels, where a seam would appear. Progress stays just short of 1,
    // the end that the test above already covers.
    const QImage frame
        = renderMask(QStringLiteral(R"J({"type": "checker", "columns": 7, "rows": 5, "progress": 0.999})J"),
            QSize(203, 117));
    // The left 150 columns still hold five borders between columns (29, 58, 87, 116, 145) and all
    // four between rows.
    const QImage half = frame.copy(0, 0, 150, 117);
    int darkest = 255;
    for (int y = 0; y < half.height(); ++y) {
        for (int x = 0; x < half.width(); ++x) {
            darkest = std::min(darkest, qRed(half.pixel(x, y)));
        }
    }
    // Two edges that each cover half a pixel, blended one over the other, would leave 255 * 0.75,
    // about 191. The limit of 250 catches that and forgives slight rounding.
    EXPECT_GT(darkest, 250);
}

} // namespace
