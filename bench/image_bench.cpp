// Effect-layer benchmark: placing a 1080p picture in a 720p frame, the way every
// slideshow and movie frame is placed (scale about the centre, a sub-pixel pan, over an
// endless black picture, cropped to the frame), plain and with rotation, and the memory
// a long run of frames leaves behind; and the movie writer's colour conversion of a 720p
// frame to YUV 4:2:0, and the sharpening that ends every slideshow frame. Runs on one core.
//
// Prints:
//   scale_1080p_to_720p_ms: mean time of one placed frame
//   rotate_scale_1080p_to_720p_ms: the same with a turn
//   rss_growth_600_frames_mb: resident memory after 600 mixed frames minus before
//   rgb_to_yuv420_720p_ms: mean time of converting one RGBA frame to YUV 4:2:0
//   sharpen_720p_ms: mean time of sharpening one 720p frame at the slideshow's strength

#include "BenchSupport.h"
#include "QuorvinMedia/image/LMFFImageColorspaceConverter.h"
#include "platform/image/EffectImage.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <fstream>
#include <sched.h>
#include <unistd.h>

using fm::EffectImage;

namespace {

constexpr int kOutW = 1280, kOutH = 720;
const QRectF kFrame(0, 0, kOutW, kOutH);

// A photo-like test picture: smooth gradients with fine detail.
QImage makePicture()
{
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            row[x] = qRgb(x * 255 / 1919, y * 255 / 1079, ((x / 7) ^ (y / 5)) & 0xff);
        }
    }
    return img;
}

// Frame i of a slow pan and zoom: scale s about the picture's centre, turned by
// `degrees`, centred in the frame and moved by a fraction of a pixel per frame.
EffectImage place(const EffectImage& picture, int i, qreal s, qreal degrees)
{
    const QTransform t = QTransform::fromTranslate(-960, -540) * QTransform().rotate(degrees).scale(s, s)
        * QTransform::fromTranslate(kOutW / 2.0 + 0.37 * i, kOutH / 2.0 + 0.21 * i);
    return picture.transformed(t).compositedOver(EffectImage::constantColor(Qt::black)).cropped(kFrame);
}

double meanFrameMs(const EffectImage& picture, qreal degrees, QImage& out)
{
    const qreal s = qreal(kOutW) / 1920;
    for (int i = 0; i < 10; ++i) {
        place(picture, i, s, degrees).renderInto(out, kFrame);
    }
    constexpr int kFrames = 300;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        // Zooming in (and turning) by a hair each frame: the picture is resampled every time.
        place(picture, i, s * (1 + 0.0002 * i), degrees == 0 ? 0 : degrees + 0.01 * i)
            .renderInto(out, kFrame);
    }
    return timer.nsecsElapsed() / 1e6 / kFrames;
}

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The export's case: a rendered 720p frame in RGBA, into the encoder's YUV 4:2:0 frame.
double meanYuvConversionMs(const QImage& picture)
{
    const QImage frame = picture.scaled(kOutW, kOutH).convertToFormat(QImage::Format_RGBA8888);
    LMFFVideoFormat format;
    format.pix_fmt = AV_PIX_FMT_YUV420P;
    format.width = kOutW;
    format.height = kOutH;
    LMFFImageColorspaceConverter converter;
    converter.setOutputFormat(format);
    for (int i = 0; i < 10; ++i) {
        converter.convertContext(frame);
    }
    constexpr int kFrames = 300;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        if (!converter.convertContext(frame)) {
            std::fprintf(stderr, "conversion to YUV 4:2:0 failed\n");
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e6 / kFrames;
}

// The export's case: a drawn 720p photo frame sharpened at the slideshow's strength (0.4)
// straight into the frame it is rendered to.
double meanSharpenMs(const QImage& picture)
{
    const EffectImage frame
        = EffectImage::fromImage(picture.scaled(kOutW, kOutH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const EffectImage sharpened = frame.applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.4}});
    QImage out(kOutW, kOutH, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 10; ++i) {
        sharpened.renderInto(out, kFrame);
    }
    constexpr int kFrames = 300;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kFrames; ++i) {
        sharpened.renderInto(out, kFrame);
    }
    return timer.nsecsElapsed() / 1e6 / kFrames;
}

} // namespace

int main()
{
    bench::pinToOneCore();
    const EffectImage picture = EffectImage::fromImage(makePicture());
    QImage out;

    const double scaleMs = meanFrameMs(picture, 0, out);
    const double rotateMs = meanFrameMs(picture, 8, out);
    const double yuvMs = meanYuvConversionMs(makePicture());
    const double sharpenMs = meanSharpenMs(makePicture());

    // A mixed run: zooms from a third to full size (so reduced copies are made and
    // reused), turns, and the slideshow's sharpening, each frame a fresh image.
    auto frame = [&](int i) {
        const qreal s = 0.3 + 0.7 * ((i % 120) / 119.0);
        EffectImage img = place(picture, i % 50, s, (i % 7) * 3.0);
        if (i % 2) {
            img = img.applyingFilter("CISharpenLuminance", {{"inputSharpness", 0.4}});
        }
        return img.render(kFrame);
    };
    for (int i = 0; i < 120; ++i) {
        frame(i);
    }
    const double before = residentMb();
    for (int i = 0; i < 600; ++i) {
        frame(i);
    }
    const double growth = residentMb() - before;

    std::printf("scale_1080p_to_720p_ms: %.2f\n", scaleMs);
    std::printf("rotate_scale_1080p_to_720p_ms: %.2f\n", rotateMs);
    std::printf("rss_growth_600_frames_mb: %.2f\n", growth);
    std::printf("rgb_to_yuv420_720p_ms: %.2f\n", yuvMs);
    std::printf("sharpen_720p_ms: %.2f\n", sharpenMs);
    return 0;
}
