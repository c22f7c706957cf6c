#pragma once
// Videos whose pixels are not square, as broadcasts, DVDs, DV and HDV cameras record
// them, each showing one white disc on black that is round as the picture is SHOWN (an
// ellipse in its stored pixels): its diameter half the shown picture's height before any
// turn, at the picture's centre. Made with the ffmpeg program, once per build
// (cachedFixture); and a measure of such a disc in a decoded picture from the moments of
// its pixels, so a stretch of a percent shows.
//
// The shapes: a 16:9 DVB recording (MPEG-2 in a transport stream, 720x576 of 64:45
// pixels), a 4:3 PAL DVD's program stream (16:15), DV from an NTSC camera in QuickTime
// (40:33 and 10:11, the container's shape over the DV stream's own 32:27 and 8:9), HDV
// (1440x1080 H.264 of 4:3 pixels, said in the stream only, in a transport stream), square
// pixels (640x360 MP4), and an anamorphic 16:9 MP4 whose display matrix turns it a quarter.

#include "support/fixtures.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace fmtest::shapes {

struct Shape {
    const char* name;
    int width = 0; // stored
    int height = 0;
    int sarNum = 1; // the pixels' shape, as the file says it
    int sarDen = 1;
    int rotate = 0; // the file's "rotate" (degrees)

    double sar() const { return double(sarNum) / sarDen; }
    // The picture as shown before its turn, in whole pixels: the side the shape
    // lengthens is stretched.
    QSizeF shaped() const
    {
        return sar() >= 1.0 ? QSizeF(std::round(width * sar()), height)
                            : QSizeF(width, std::round(height / sar()));
    }
    // As shown: shaped, then turned.
    QSizeF shown() const { return (rotate / 90) % 2 != 0 ? shaped().transposed() : shaped(); }
    // Width over height as shown, exactly.
    double shownAspect() const
    {
        const double a = width * sar() / height;
        return (rotate / 90) % 2 != 0 ? 1.0 / a : a;
    }
    // The disc's diameter over the shown picture's height before the turn.
    static constexpr double kDiscPart = 0.5;
};

inline void PrintTo(const Shape& s, std::ostream* os)
{
    *os << s.name;
}

inline const std::vector<Shape>& table()
{
    static const std::vector<Shape> shapes {
        {"dvb_wide", 720, 576, 64, 45},
        {"pal_dvd", 720, 576, 16, 15},
        {"ntsc_dv_wide", 720, 480, 40, 33},
        {"ntsc_dv", 720, 480, 10, 11},
        {"hdv", 1440, 1080, 4, 3},
        {"square", 640, 360, 1, 1},
        {"wide_turned", 720, 576, 64, 45, 90},
    };
    return shapes;
}

inline const Shape& shape(const char* name)
{
    const auto& all = table();
    return *std::find_if(all.begin(), all.end(), [&](const Shape& s) { return QString(s.name) == name; });
}

// One second of the disc, as `rate` pictures a second, stored at the shape's size: the
// disc is round where x is stretched by the pixels' shape (and y, for a narrow pixel, by
// its inverse, as shaped() does), a single picture looped.
inline QString discSource(const Shape& s, const char* rate, int pictures)
{
    const double sx = s.sar() >= 1.0 ? s.sar() : 1.0;
    const double sy = s.sar() >= 1.0 ? 1.0 : 1.0 / s.sar();
    const QString x = QStringLiteral("((X+0.5)*%1-W*%1/2)").arg(sx, 0, 'g', 17);
    const QString y = QStringLiteral("((Y+0.5)*%1-H*%1/2)").arg(sy, 0, 'g', 17);
    const QString r = QStringLiteral("(H*%1*%2/2)").arg(sy, 0, 'g', 17).arg(Shape::kDiscPart);
    return QStringLiteral("color=c=black:s=%1x%2:r=%3:d=0.001,format=yuv420p,"
                          "geq=lum='if(lte(%4*%4+%5*%5,%6*%6),235,16)':cb=128:cr=128,"
                          "loop=loop=%7:size=1:start=0")
        .arg(s.width)
        .arg(s.height)
        .arg(QString::fromLatin1(rate))
        .arg(x, y, r)
        .arg(pictures - 1);
}

// The shape's movie; empty (and a gtest failure) when ffmpeg could not make it.
inline QString movie(const Shape& s)
{
    const QString base = QStringLiteral("shaped-disc-v1-%1").arg(QString::fromLatin1(s.name));
    const QString ratio = QStringLiteral("%1/%2").arg(s.sarNum).arg(s.sarDen);
    const QString name(s.name);
    if (name == "dvb_wide") {
        return cachedFixture(base + ".ts",
            {"-f", "lavfi", "-i", discSource(s, "25", 25) + ",setsar=" + ratio, "-c:v", "mpeg2video", "-q:v",
                "2", "-f", "mpegts"});
    }
    if (name == "pal_dvd") {
        return cachedFixture(base + ".mpg",
            {"-f", "lavfi", "-i", discSource(s, "25", 25), "-c:v", "mpeg2video", "-q:v", "2", "-aspect",
                "4:3", "-f", "dvd"});
    }
    if (name == "ntsc_dv_wide" || name == "ntsc_dv") {
        // A camera's DV says 32:27 (16:9) or 8:9; its QuickTime file says the shape of the
        // picture's 704 wide active part, which players take.
        const bool wide = name == "ntsc_dv_wide";
        const QString dv = cachedFixture(base + ".dv",
            {"-f", "lavfi", "-i", discSource(s, "30000/1001", 30), "-target", "ntsc-dv", "-aspect",
                wide ? "16:9" : "4:3", "-an"});
        if (dv.isEmpty()) {
            return {};
        }
        return cachedFixture(base + ".mov",
            {"-i", dv, "-map", "0:v", "-c:v", "copy", "-aspect", wide ? "20:11" : "15:11", "-write_tmcd",
                "0"});
    }
    if (name == "hdv") {
        return cachedFixture(base + ".m2ts",
            {"-f", "lavfi", "-i", discSource(s, "25", 25) + ",setsar=" + ratio, "-c:v", "libx264", "-preset",
                "ultrafast", "-crf", "16", "-f", "mpegts"});
    }
    if (name == "square") {
        return cachedFixture(base + ".mp4",
            {"-f", "lavfi", "-i", discSource(s, "25", 25), "-c:v", "libx264", "-preset", "ultrafast", "-crf",
                "16"});
    }
    if (name == "wide_turned") {
        const QString plain = cachedFixture(base + "-plain.mp4",
            {"-f", "lavfi", "-i", discSource(s, "25", 25) + ",setsar=" + ratio, "-c:v", "libx264", "-preset",
                "ultrafast", "-crf", "16"});
        if (plain.isEmpty()) {
            return {};
        }
        return cachedFixture(base + ".mp4",
            {"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(s.rotate)});
    }
    ADD_FAILURE() << "no such shape " << s.name;
    return {};
}

// A bright shape measured from its pixels' moments: each pixel weighs its brightness
// (black 0, white 1), so a disc of diameter d has a variance of d² / 16 along each axis,
// whatever its edge's blur adds at most a fraction of a pixel to.
struct Disc {
    double mass = 0; // in pixels of full white
    double x = 0, y = 0; // centre
    double width = 0, height = 0; // diameters along x and y
    bool found() const { return mass > 16; }
    double roundness() const { return height > 0 ? width / height : 0; }
};

// The disc in a w x h picture whose brightness at (x, y) is level(x, y), from black to
// white; x is counted in units of `sar` (the picture's own pixels' shape), so what is
// measured is the disc as shown. A little above black weighs nothing (an encoder's noise).
inline Disc discIn(
    int w, int h, double sar, double black, double white, const std::function<double(int, int)>& level)
{
    const double floor = black + 0.03 * (white - black);
    double m = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const double v = std::clamp((level(i, j) - floor) / (white - floor), 0.0, 1.0);
            if (v <= 0) {
                continue;
            }
            const double x = (i + 0.5) * sar;
            const double y = j + 0.5;
            m += v;
            sx += v * x;
            sy += v * y;
            sxx += v * x * x;
            syy += v * y * y;
        }
    }
    Disc d;
    d.mass = m;
    if (m <= 0) {
        return d;
    }
    d.x = sx / m;
    d.y = sy / m;
    d.width = 4.0 * std::sqrt(std::max(0.0, sxx / m - d.x * d.x));
    d.height = 4.0 * std::sqrt(std::max(0.0, syy / m - d.y * d.y));
    return d;
}

// The disc in a picture of RGB pixels, square, measured by its grey.
inline Disc discIn(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    return discIn(rgb.width(), rgb.height(), 1.0, 0.0, 255.0,
        [&](int x, int y) { return double(qGray(reinterpret_cast<const QRgb*>(rgb.constScanLine(y))[x])); });
}

// The disc in a decoded picture's luma plane (video range) of pixels of shape `sar`.
inline Disc discInLuma(const uint8_t* luma, int stride, int w, int h, double sar)
{
    return discIn(
        w, h, sar, 16.0, 235.0, [&](int x, int y) { return double(luma[ptrdiff_t(y) * stride + x]); });
}

} // namespace fmtest::shapes
