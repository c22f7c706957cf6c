// The named video effects: the table, its copies, and what each effect does to a card.
#include "QuorvinMedia/effects/ArrayFilter.h"
#include "QuorvinMedia/effects/EffectManager.h"
#include "effects/effects_support.h"
#include "platform/image/FilterAttributes.h"

#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using fm::EffectFilter;
using fm::EffectImage;

namespace {

// The order is part of the contract: the table must list its names exactly like this, and the
// position checks rely on Blur at 6 and Glow at 16. The last test also walks this list and needs
// one check for every name in it.
const QStringList kNames = {"1935", "1955", "1960", "1970", "Color Invert", "Exposure", "Blur", "Sharpen",
    "Vibrance", "Big Softie", "SpotLight", "Line Screen", "Black White", "Blackout B&W", "Color Control",
    "Monochrome", "Glow", "Gloom", "Bloom", "Pixellate", "Bright", "Copper", "Classical", "New Effection"};

QImage run(const QString& effect, const QImage& card)
{
    // Each call asks for a filter of its own, so the input set here is not carried over into a
    // later run of the same effect.
    EffectFilter f = EffectManager::manager().filterWithName(effect);
    f.setInputImage(EffectImage::fromImage(card));
    const EffectImage out = f.outputImage();
    EXPECT_FALSE(out.isNull()) << effect.toStdString();
    // The render window is the card's own rectangle, not the output's extent. A blur that spreads
    // past the card is cut off there, so the result has the card's size and its pixels can be
    // compared by position.
    return out.render(QRectF(0, 0, card.width(), card.height()));
}

// The colour-controls formula on straight 0..1 colour, luma weights as the effect layer's.
QRgb controls(QRgb in, double s, double b, double c)
{
    // Dividing the channels by 255 gives straight colour only for an opaque pixel, which the cards
    // passed in are.
    const double ch[3] = {qRed(in) / 255.0, qGreen(in) / 255.0, qBlue(in) / 255.0};
    const double l = 0.2125 * ch[0] + 0.7154 * ch[1] + 0.0721 * ch[2];
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // Saturation moves each channel away from or towards the luma, brightness is added, and
        // contrast then scales about 0.5. Clamping waits until the end, so a value may leave 0..1
        // in between. For (180, 90, 60) the luma is 0.4195; with s 0, b 0.00949 and c 1.353 each
        // channel becomes (0.4195 + 0.00949 - 0.5) * 1.353 + 0.5 = 0.404, or 103.
        const double v = ((l + s * (ch[i] - l)) + b - 0.5) * c + 0.5;
        out[i] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    }
    return qRgb(out[0], out[1], out[2]);
}

bool isGrey(QRgb p, int tolerance = 1)
{
    // Green is compared with both others, so red and blue may differ from each other by up to
    // twice the tolerance.
    return std::abs(qRed(p) - qGreen(p)) <= tolerance && std::abs(qGreen(p) - qBlue(p)) <= tolerance;
}

// The channels' proportions match the tint's (a dark grey keeps monochrome below mid
// luma, where the tone is 2 L M: proportional to M).
void expectRatios(QRgb p, double r, double g, double b)
{
    // Green sets the scale, so only red and blue are really tested and g must not be zero. With
    // the tint 132, 97, 153, a green of 97 asks for a red of 132 and a blue of 153, each within
    // 2.5. Overall brightness is left open.
    const double scale = qGreen(p) / g;
    EXPECT_NEAR(qRed(p), r * scale, 2.5);
    EXPECT_NEAR(qBlue(p), b * scale, 2.5);
}

// The x where a row's red channel first reaches `level`, between pixel centres.
double crossing(const QImage& img, int row, double level)
{
    for (int x = 1; x < img.width(); ++x) {
        const double a = qRed(img.pixel(x - 1, row)), b = qRed(img.pixel(x, row));
        if (a < level && b >= level) {
            // Pixel x - 1 has its centre at x - 0.5. With 0 in column 99 and 255 in column 100, a
            // level of 127.5 is met at 99.5 + 0.5 = 100, the edge between them. The condition
            // above makes b greater than a, so the division is never by zero.
            return x - 0.5 + (level - a) / (b - a);
        }
    }
    // A row that never rises through the level gives NaN, which fails a later EXPECT_NEAR instead
    // of passing as some position.
    return NAN;
}

} // namespace

TEST(EffectManager, TwentyFourNamesInTableOrder)
{
    EXPECT_EQ(EffectManager::manager().allFilterNames(), kNames);
    const QList<EffectFilter> all = EffectManager::manager().allFilters();
    // Stops the test on a wrong count, because fixed positions of the list are read below.
    ASSERT_EQ(all.size(), 24);
    for (const EffectFilter& f : all) {
        EXPECT_FALSE(f.isNull());
    }
    EXPECT_EQ(all[6].name(), "CIGaussianBlur");
    EXPECT_EQ(all[16].name(), "ArrayFilter");
}

TEST(EffectManager, OnlyListedNamesAreEffects)
{
    EffectManager& m = EffectManager::manager();
    // Names match exactly: another case or a trailing space gives a null filter, not the nearest
    // effect.
    EXPECT_TRUE(m.filterWithName("glow").isNull());
    EXPECT_TRUE(m.filterWithName("Glow ").isNull());
    EXPECT_TRUE(m.filterWithName("").isNull());
    // The key under which the table keeps its names is not an effect.
    EXPECT_TRUE(m.filterWithName(EffectManager::kEffectNamesKey).isNull());
    // The key is present in the map all the same, so filterWithName has to go by the list of names
    // and not by what the map contains.
    EXPECT_TRUE(m.effects().contains(EffectManager::kEffectNamesKey));
}

TEST(EffectManager, EveryRequestIsAnIndependentCopy)
{
    EffectFilter a = EffectManager::manager().filterWithName("Glow");
    EffectFilter b = EffectManager::manager().filterWithName("Glow");
    ASSERT_EQ(a.name(), "ArrayFilter");
    QList<EffectFilter> inner = ArrayFilter::filters(a);
    ASSERT_EQ(inner.size(), 2);
    EXPECT_EQ(inner[0].name(), "CIGloom");
    EXPECT_EQ(inner[1].name(), "CIColorControls");

    // Changing one copy's inner filter and input leaves the other and the table alone.
    inner[0].setValue("inputRadius", 1.0);
    // Puts the edited list back, so that a really holds the radius of 1 before the other copies
    // are looked at.
    ArrayFilter::setFilters(a, inner);
    a.setInputImage(EffectImage::fromImage(efftest::solid(4, 4, Qt::red)));
    EXPECT_FLOAT_EQ(ArrayFilter::filters(b)[0].value("inputRadius").toFloat(), 30);
    EXPECT_TRUE(b.inputImage().isNull());
    // Fetched after the change, this copy shows whether the edit reached the table; b was taken
    // before it and shows only whether the two copies share state.
    const EffectFilter again = EffectManager::manager().filterWithName("Glow");
    EXPECT_FLOAT_EQ(ArrayFilter::filters(again)[0].value("inputRadius").toFloat(), 30);
    EXPECT_TRUE(again.inputImage().isNull());
}

TEST(EffectManager, ReplacedTableAnswersFromTheNewTable)
{
    EffectManager own;
    // The two insertions below remove no other entry, so whatever the table held for Glow stays in
    // it. Leaving a name off the list is enough to make it unavailable.
    QVariantMap table = own.effects();
    table.insert(EffectManager::kEffectNamesKey, QStringList {"Only"});
    table.insert("Only", QVariant::fromValue(EffectFilter::withName("CIColorInvert")));
    own.setEffects(table);
    EXPECT_EQ(own.allFilterNames(), QStringList {"Only"});
    EXPECT_EQ(own.filterWithName("Only").name(), "CIColorInvert");
    EXPECT_TRUE(own.filterWithName("Glow").isNull()) << "no longer listed";
    EXPECT_EQ(EffectManager::manager().allFilterNames().size(), 24) << "the shared table is untouched";
}

TEST(ArrayFilter, RegisteredAndChainsInOrder)
{
    // Registration comes before the attributes are looked up by the filter's name.
    ArrayFilter::initialize();
    const QVariantMap attributes = fm::filterAttributes("ArrayFilter");
    EXPECT_EQ(attributes.value(fm::kFilterDisplayNameKey).toString(), "Array Filter");
    EXPECT_EQ(attributes.value(fm::kFilterCategoriesKey).toStringList().size(), 5);
    // The name passed in does not choose anything: the result is an ArrayFilter whatever it says.
    EXPECT_EQ(ArrayFilter::filterWithName("anything").name(), "ArrayFilter");

    const QImage card = efftest::solid(8, 8, QColor(200, 100, 40));
    EffectFilter empty = ArrayFilter::filterWithName();
    empty.setInputImage(EffectImage::fromImage(card));
    EXPECT_EQ(empty.outputImage().render(QRectF(0, 0, 8, 8)).pixel(3, 3), card.pixel(3, 3))
        << "passes through";

    // Invert then exposure +1 differs from exposure then invert: the order is kept.
    EffectFilter exposure = EffectFilter::withName("CIExposureAdjust");
    exposure.setValue("inputEV", 1.0);
    // Red tells the two orders apart best. Inverting first gives 55 and then 110; exposure first
    // would clamp 400 to 255 and invert that to 0.
    EffectFilter chain = ArrayFilter::withFilters({EffectFilter::withName("CIColorInvert"), exposure});
    chain.setInputImage(EffectImage::fromImage(card));
    const QRgb p = chain.outputImage().render(QRectF(0, 0, 8, 8)).pixel(3, 3);
    EXPECT_NEAR(qRed(p), 110, 1); // (255 - 200) * 2
    EXPECT_NEAR(qGreen(p), 255, 1); // (255 - 100) * 2, clamped
    EXPECT_NEAR(qBlue(p), 255, 1);
}

TEST(NamedEffects, EachEffectMeetsItsPropertyOnACard)
{
    // Flat cards of one colour for the pointwise effects; 64 x 64 keeps the blurs' edges
    // away from the centre pixel read.
    const QRgb colour = qRgb(180, 90, 60);
    const QImage card = efftest::solid(64, 64, QColor(colour));
    auto centre = [](const QImage& out) { return out.pixel(32, 32); };
    auto expectControls = [&](const char* name, double s, double b, double c) {
        // The centre pixel stands for the whole flat card, and the expected value comes from the
        // same input colour through controls().
        const QRgb got = centre(run(name, card));
        EXPECT_LE(efftest::channelDistance(got, controls(colour, s, b, c)), 2) << name;
    };

    // Building the map runs nothing; the checks are called by name at the end. They capture the
    // card and the helpers by reference, which holds because they are called before this test
    // returns.
    const std::map<QString, std::function<void()>> checks = {
        {"1935", [&] { expectControls("1935", 0, 0.00949, 1.353); }},
        {"1955", [&] { expectControls("1955", 0, 0.3592, 1.6258); }},
        {"1960", [&] { expectControls("1960", 0.664, 0.2781, 1.407); }},
        {"1970", [&] { expectControls("1970", 0.8281, 0.1744, 1.5788); }},
        {"Vibrance", [&] { expectControls("Vibrance", 1.58, -0.02, 1.08); }},
        {"Big Softie", [&] { expectControls("Big Softie", 0.718, 0, 1.0); }},
        {"Bright", [&] { expectControls("Bright", 1.9, 0.3, 1.78); }},
        {"Color Invert",
            [&] {
                // Each channel becomes 255 minus itself: 180, 90, 60 turn into 75, 165, 195.
                EXPECT_LE(efftest::channelDistance(centre(run("Color Invert", card)), qRgb(75, 165, 195)), 1);
            }},
        {"Exposure",
            [&] {
                // +3 EV multiplies by 8, clamped.
                const QRgb got = centre(run("Exposure", efftest::solid(64, 64, QColor(20, 10, 40))));
                // 20 and 10 become 160 and 80, while 40 would reach 320 and stops at 255, so both
                // the factor and the clamp are covered.
                EXPECT_LE(efftest::channelDistance(got, qRgb(160, 80, 255)), 1);
            }},
        {"Blur",
            [&] {
                QImage step = efftest::solid(200, 100, Qt::black);
                QPainter(&step).fillRect(QRect(100, 0, 100, 100), Qt::white);
                const QImage out = run("Blur", step);
                // Row 50 lies midway between the top and bottom edges, where the blur's fade to
                // transparent would pull the red values down and shift the crossings.
                const double low = crossing(out, 50, 0.16 * 255), high = crossing(out, 50, 0.84 * 255);
                EXPECT_NEAR(high - low, 20, 3) << "a step spreads over about 2 σ";
            }},
        {"Sharpen",
            [&] {
                // Greys of 60 and 180 leave room for overshoot on both sides; a step from black to
                // white would be clamped and show none.
                QImage step = efftest::solid(64, 64, QColor(60, 60, 60));
                QPainter(&step).fillRect(QRect(32, 0, 32, 64), QColor(180, 180, 180));
                const QImage out = run("Sharpen", step);
                EXPECT_LT(qRed(out.pixel(31, 32)), 60) << "dark side darkened at the edge";
                EXPECT_GT(qRed(out.pixel(32, 32)), 180) << "bright side brightened at the edge";
                EXPECT_EQ(qRed(out.pixel(8, 32)), 60) << "flat areas untouched";
            }},
        {"SpotLight",
            [&] {
                const QImage out = run("SpotLight", efftest::solid(600, 600, QColor(40, 40, 40)));
                // Brightest around the point the light aims at (200, 200), fading with distance.
                const int aimed = qRed(efftest::at(out, 200, 200));
                // More than 120 from a card of 40: the light has to brighten the aimed point over
                // threefold, not just leave it the least darkened.
                EXPECT_GT(aimed, 40 * 3);
                EXPECT_LT(qRed(efftest::at(out, 599, 599)), aimed);
                // (0, 599) is about 446 from the aimed point and (100, 400) about 224, so the
                // farther one must be darker.
                EXPECT_LT(qRed(efftest::at(out, 0, 599)), qRed(efftest::at(out, 100, 400)));
                EXPECT_TRUE(isGrey(efftest::at(out, 300, 300))) << "white light keeps grey grey";
            }},
        {"Line Screen",
            [&] {
                const QImage out = run("Line Screen", efftest::solid(64, 64, QColor(128, 128, 128)));
                int dark = 0, light = 0;
                double sum = 0;
                for (int y = 0; y < 64; ++y) {
                    for (int x = 0; x < 64; ++x) {
                        const QRgb p = out.pixel(x, y);
                        EXPECT_TRUE(isGrey(p, 0));
                        dark += qRed(p) < 64;
                        light += qRed(p) > 192;
                        sum += qRed(p);
                    }
                }
                // Each kind must cover more than 819 of the 4096 pixels. The average alone would
                // not do, since an unchanged grey card meets it too.
                EXPECT_GT(dark, 64 * 64 / 5) << "stripes of black";
                EXPECT_GT(light, 64 * 64 / 5) << "and of white";
                EXPECT_NEAR(sum / (64 * 64), 128, 25) << "averaging to the input's grey";
            }},
        {"Black White",
            [&] {
                // Luma 0.4195 below mid grey tones to 2 L × 0.6.
                const QRgb got = centre(run("Black White", card));
                EXPECT_TRUE(isGrey(got));
                // Works out at about 128, from the luma of the shared card (180, 90, 60).
                EXPECT_NEAR(qRed(got), 2 * 0.4195 * 0.6 * 255, 2);
            }},
        {"Blackout B&W",
            [&] {
                // Luma 0.1 tones to 2 × 0.1 × 0.6 = 0.12 grey, then × 2^2.5478.
                const QRgb got = centre(run("Blackout B&W", efftest::solid(64, 64, QColor(80, 0, 80))));
                EXPECT_TRUE(isGrey(got));
                // Green is zero on this card and drops out. The luma is 22.77 / 255 = 0.089, so
                // the value expected below is about 160, clear of the clamp at 255.
                const double luma = (0.2125 * 80 + 0.0721 * 80) / 255;
                // The 8-bit grey between the two steps is amplified 5.8 times: ± 6.
                EXPECT_NEAR(qRed(got), std::min(255.0, 2 * luma * 0.6 * std::exp2(2.5478) * 255), 6);
            }},
        {"Color Control",
            [&] {
                // Half a turn of hue: red becomes cyan.
                const QRgb got = centre(run("Color Control", efftest::solid(64, 64, QColor(200, 40, 40))));
                // Only the order of the channels and the match of green and blue are asked for,
                // not exact values. The two start equal at 40 and must still agree after the turn.
                EXPECT_LT(qRed(got), qGreen(got));
                EXPECT_NEAR(qGreen(got), qBlue(got), 2);
            }},
        {"Monochrome",
            [&] {
                expectRatios(
                    centre(run("Monochrome", efftest::solid(64, 64, QColor(90, 90, 90)))), 132, 97, 153);
            }},
        {"Copper",
            [&] {
                expectRatios(centre(run("Copper", efftest::solid(64, 64, QColor(90, 90, 90)))), 43, 222, 248);
            }},
        {"New Effection",
            [&] {
                expectRatios(
                    centre(run("New Effection", efftest::solid(64, 64, QColor(90, 90, 90)))), 252, 146, 41);
            }},
        {"Classical",
            [&] {
                // Sepia: a grey's channels in the proportions of the sepia rows' sums.
                const QRgb got = centre(run("Classical", efftest::solid(64, 64, QColor(100, 100, 100))));
                // The numbers are the row sums of the usual sepia matrix, such as 0.393 + 0.769 +
                // 0.189 = 1.351 for red. The input is kept at 100 because a bright grey would
                // clamp red at 255 and spoil the proportions.
                expectRatios(got, 1.351, 1.203, 0.937);
            }},
        {"Gloom",
            [&] {
                // Multiply with the (flat) surroundings: g → g².
                EXPECT_NEAR(qRed(centre(run("Gloom", efftest::solid(64, 64, QColor(128, 128, 128))))), 64, 2);
            }},
        {"Bloom",
            [&] {
                // Screen with the surroundings: g → 1 - (1 - g)².
                EXPECT_NEAR(
                    qRed(centre(run("Bloom", efftest::solid(64, 64, QColor(128, 128, 128))))), 191, 2);
            }},
        {"Glow",
            [&] {
                // Gloom then controls (1, 0.25, 2.2): contrast grows about mid grey.
                const int dark = qRed(centre(run("Glow", efftest::solid(64, 64, QColor(77, 77, 77)))));
                const int light = qRed(centre(run("Glow", efftest::solid(64, 64, QColor(166, 166, 166)))));
                // 77 is 0.302 of full scale: squared and put through the controls it comes to
                // about 38. 166 is 0.651 and comes to about 225.
                EXPECT_NEAR(dark, std::lround((0.302 * 0.302 + 0.25 - 0.5) * 2.2 * 255 + 127.5), 3);
                EXPECT_NEAR(light, std::lround((0.651 * 0.651 + 0.25 - 0.5) * 2.2 * 255 + 127.5), 3);
                // Compares with the inputs themselves: dark must end darker and light lighter.
                EXPECT_LT(dark, 77);
                EXPECT_GT(light, 166);
            }},
        {"Pixellate",
            [&] {
                // Each pixel's colour names the input pixel it came from: red = x, green = y.
                QImage coords(128, 128, QImage::Format_ARGB32_Premultiplied);
                // A side of 128 keeps every coordinate within an 8-bit channel.
                for (int y = 0; y < 128; ++y) {
                    for (int x = 0; x < 128; ++x) {
                        coords.setPixel(x, y, qRgb(x, y, 0));
                    }
                }
                const QImage out = run("Pixellate", coords);
                QSet<QPair<int, int>> centres;
                for (int y = 0; y < 128; ++y) {
                    for (int x = 0; x < 128; ++x) {
                        const QRgb p = out.pixel(x, y);
                        // Within a hexagon's circumradius s / √3 of its centre (plus a pixel).
                        EXPECT_LE(std::hypot(qRed(p) - x, qGreen(p) - y), 8 / std::sqrt(3.0) + 1.5);
                        // The set folds all pixels of one cell into a single entry, so its size is
                        // the number of distinct cells.
                        centres.insert({qRed(p), qGreen(p)});
                    }
                }
                // Cells of s² √3 / 2 pixels (border cells clamped into the picture).
                EXPECT_NEAR(centres.size(), 128.0 * 128 / (64 * std::sqrt(3.0) / 2), 40);
                // Hexagonal, not square: every inner centre has six neighbours 8 apart.
                int sixes = 0, inners = 0;
                for (const auto& c : centres) {
                    // Sixteen pixels are two cell spacings. A centre kept here has its neighbours
                    // at least about 8 inside the picture, away from the clamped border cells.
                    if (c.first < 16 || c.first > 112 || c.second < 16 || c.second > 112) {
                        continue;
                    }
                    ++inners;
                    int near = 0;
                    for (const auto& d : centres) {
                        const double dist = std::hypot(c.first - d.first, c.second - d.second);
                        // The band from 6 to 10 allows for centres rounded to whole pixels. It
                        // leaves out the centre itself at 0 and the next ring at 8 √3, about 13.9.
                        // A square grid would count only four, its diagonals being 11.3 away.
                        near += dist > 6 && dist < 10;
                    }
                    sixes += near == 6;
                }
                // Without this, no inner centres at all would satisfy the next line as 0 == 0.
                EXPECT_GT(inners, 20);
                EXPECT_EQ(sixes, inners);
            }},
    };
    // An effect added to kNames without a check stops here, before at() could throw for the
    // missing name.
    ASSERT_EQ(checks.size(), std::size_t(kNames.size())) << "one check per effect";
    for (const QString& name : kNames) {
        SCOPED_TRACE(name.toStdString());
        checks.at(name)();
    }
}
