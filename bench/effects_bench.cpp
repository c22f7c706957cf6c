// Frame effect pipeline benchmark, on one core:
//   pipeline_1080p_to_720p_ms: a decoded 1920 x 1080 frame through the movie image's
//       pipeline into a 1280 x 720 output with colour controls and hue, rendered
//   blur10_720p_ms: the "Blur" effect's Gaussian (radius 10) on a 1280 x 720 picture
//   frame_convert_1080p_ms: a 1920 x 1080 YUV 4:2:0 frame converted into the movie
//       image's RGBA buffer (the decoder's side, for comparison)

#include "BenchSupport.h"
#include "QuorvinMedia/effects/LMMovieImage.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/image/EffectImage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <functional>
#include <sched.h>

namespace {

// The divisors w - 1 and h - 1 bring each gradient to exactly 255 at the far edge (x = 1919 of
// 1920 gives 255), so both sides must be at least 2. The xor of x / 7 and y / 5 adds hard-edged
// detail in blue. qRgb sets full alpha, which keeps every pixel valid as premultiplied.
QImage makePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            row[x] = qRgb(x * 255 / (w - 1), y * 255 / (h - 1), ((x / 7) ^ (y / 5)) & 0xff);
        }
    }
    return img;
}

ff::Frame yuvFrame(const QImage& picture)
{
    // RGBA8888 fixes the byte order in memory, matching AV_PIX_FMT_RGBA on any machine.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    ff::Frame frame = ff::allocFrame();
    frame->width = rgba.width();
    frame->height = rgba.height();
    frame->format = AV_PIX_FMT_YUV420P;
    // The buffer's planes are sized from width, height and format, so those three must be set
    // first.
    av_frame_get_buffer(frame.get(), 32);
    // Source and target sizes are equal, so only the colour format changes and the chroma is
    // reduced.
    ff::Sws sws(sws_getContext(rgba.width(), rgba.height(), AV_PIX_FMT_RGBA, frame->width, frame->height,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    const uint8_t* src[1] = {rgba.constBits()};
    const int stride[1] = {int(rgba.bytesPerLine())};
    sws_scale(sws.get(), src, stride, 0, rgba.height(), frame->data, frame->linesize);
    return frame;
}

double meanMs(int runs, const std::function<void(int)>& work)
{
    // Five untimed calls first keep one-off costs, such as first allocations, out of the mean. The
    // index starts again at 0 for the timed calls, and runs must not be 0.
    for (int i = 0; i < 5; ++i) {
        work(i);
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        work(i);
    }
    return timer.nsecsElapsed() / 1e6 / runs;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    bench::pinToOneCore();

    const ff::Frame decoded = yuvFrame(makePicture(1920, 1080));
    const LMFFImage::Ptr source = LMFFImage::imageWithFrame(decoded.get());
    auto movie = LMMovieImage::create();
    movie->setCropRect(QRectF(0, 0, 1920, 1080));
    movie->setOutputSize(QSizeF(1280, 720));
    movie->setSaturation(0.6f);
    movie->setBrightness(0.55f);
    movie->setContrast(0.3f);
    movie->setHue(0.6f);

    // Within main, only this timing hands the decoded frame to the movie, so it must stay ahead of
    // the pipeline timing.
    const double convertMs = meanMs(50, [&](int) { movie->cache_frame_image_from_ffimage(*source); });

    QImage out;
    const QRectF frame(0, 0, 1280, 720);
    // Fetching the effect image inside the lambda counts building it as well as rendering it.
    const double pipelineMs = meanMs(100, [&](int) { movie->currentEffectImage().renderInto(out, frame); });

    const fm::EffectImage picture = fm::EffectImage::fromImage(makePicture(1280, 720));
    const double blurMs = meanMs(50, [&](int) {
        picture.applyingFilter("CIGaussianBlur", {{"inputRadius", 10.0}}).renderInto(out, frame);
    });

    std::printf("pipeline_1080p_to_720p_ms: %.2f\n", pipelineMs);
    std::printf("blur10_720p_ms: %.2f\n", blurMs);
    std::printf("frame_convert_1080p_ms: %.2f\n", convertMs);
    return 0;
}
