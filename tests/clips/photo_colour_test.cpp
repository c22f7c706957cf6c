// Photos with an embedded colour profile: a Display P3 or Adobe RGB photo reaches the
// slideshow in sRGB, as a colour-managed viewer shows it (the reference is computed here
// from the spaces' published matrices and curves); sRGB and untagged photos are left as
// they are.

#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "clips/clip_fixtures.h"

#include <QColorSpace>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Linear RGB to CIE XYZ (D65) of each source space, and XYZ to linear sRGB.
constexpr Matrix kDisplayP3ToXyz {{{0.4865709, 0.2656677, 0.1982173}, {0.2289746, 0.6917385, 0.0792869},
    {0.0000000, 0.0451134, 1.0439444}}};
constexpr Matrix kAdobeRgbToXyz {{{0.5767309, 0.1855540, 0.1881852}, {0.2973769, 0.6273491, 0.0752741},
    {0.0270343, 0.0706872, 0.9911085}}};
constexpr Matrix kXyzToSrgb {{{3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252}}};

double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double srgbEncode(double v)
{
    v = std::clamp(v, 0.0, 1.0); // outside the sRGB gamut: clipped, as viewers show it
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

std::array<double, 3> times(const Matrix& m, const std::array<double, 3>& v)
{
    std::array<double, 3> out {};
    for (int r = 0; r < 3; ++r) {
        out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    }
    return out;
}

// The sRGB a colour-managed viewer shows for a colour of the given space.
QColor viewerSrgb(QColorSpace::NamedColorSpace space, QColor colour)
{
    const bool p3 = space == QColorSpace::DisplayP3;
    // Display P3 uses the sRGB curve; Adobe RGB a pure gamma of 563/256.
    auto decode = [p3](int c) { return p3 ? srgbDecode(c / 255.0) : std::pow(c / 255.0, 563.0 / 256.0); };
    const auto xyz = times(p3 ? kDisplayP3ToXyz : kAdobeRgbToXyz,
        {decode(colour.red()), decode(colour.green()), decode(colour.blue())});
    const auto rgb = times(kXyzToSrgb, xyz);
    auto encode = [](double v) { return int(std::lround(255 * srgbEncode(v))); };
    return QColor(encode(rgb[0]), encode(rgb[1]), encode(rgb[2]));
}

int channelDistance(QRgb a, QColor b)
{
    return std::max(
        {std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

// A photo of one colour, labelled with a colour space (none: no profile).
QString photo(
    const fmtest::TempDir& dir, const QString& name, QColor colour, std::optional<QColorSpace> space)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    if (space) {
        image.setColorSpace(*space);
    }
    const QString path = dir.file(name);
    EXPECT_TRUE(image.save(path, nullptr, 100));
    return path;
}

// The centre of a photo as the slideshow takes it in.
QRgb centreOfPhoto(const QString& path)
{
    const fm::EffectImage picture
        = PhotoLineItem::itemWithSourceImagePath(path, path)->sourceCIImageAtTime(0);
    const QImage pixels = picture.render(picture.extent());
    return pixels.isNull() ? 0 : pixels.pixel(pixels.width() / 2, pixels.height() / 2);
}

} // namespace

TEST(PhotoColour, ProfiledPhotosArriveInSrgbAsAViewerShowsThem)
{
    struct Case {
        const char* name;
        QColorSpace::NamedColorSpace space;
        QColor colour;
    };
    const Case cases[] = {
        {"p3-red.png", QColorSpace::DisplayP3, QColor(255, 0, 0)},
        {"p3-red.jpg", QColorSpace::DisplayP3, QColor(255, 0, 0)},
        {"p3-orange.png", QColorSpace::DisplayP3, QColor(200, 120, 60)},
        {"p3-sky.jpg", QColorSpace::DisplayP3, QColor(90, 150, 210)},
        {"adobe-green.png", QColorSpace::AdobeRgb, QColor(60, 160, 90)},
        {"adobe-skin.jpg", QColorSpace::AdobeRgb, QColor(210, 160, 130)},
    };
    fmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor expected = viewerSrgb(c.space, c.colour);
        // The in-gamut colours move by more than the tolerance: a photo read without the
        // conversion would fail here.
        if (c.colour != QColor(255, 0, 0)) {
            EXPECT_GT(channelDistance(c.colour.rgb(), expected), 6);
        }
        EXPECT_LE(
            channelDistance(centreOfPhoto(photo(dir, c.name, c.colour, QColorSpace(c.space))), expected), 3);
    }

    // Slideshow backgrounds are photos too.
    SlideshowBGItem background;
    background.setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
    background.setStrImagePath(
        photo(dir, "p3-background.png", QColor(200, 120, 60), QColorSpace(QColorSpace::DisplayP3)));
    const QImage shown = background.backgroundImageOfSize(64, 48);
    ASSERT_FALSE(shown.isNull());
    EXPECT_LE(
        channelDistance(shown.pixel(32, 24), viewerSrgb(QColorSpace::DisplayP3, QColor(200, 120, 60))), 3);
}

TEST(PhotoColour, SrgbAndUntaggedPhotosAreLeftAsTheyAre)
{
    fmtest::TempDir dir;
    const QColor colour(200, 120, 60);
    EXPECT_EQ(QColor(centreOfPhoto(photo(dir, "srgb.png", colour, QColorSpace(QColorSpace::SRgb)))), colour);
    EXPECT_EQ(QColor(centreOfPhoto(photo(dir, "plain.png", colour, std::nullopt))), colour);
}
