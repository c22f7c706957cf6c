#include "Fenmoor/Timeline/Common/LevelResampler.h"

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_picture_buffer.h"
#include "platform/foundation/ParallelBands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace {

constexpr int kChannels = 4;
// Bytes of a premultiplied ARGB32 pixel in memory (little-endian): blue, green, red, alpha.
constexpr int kAlphaChannel = 3;
constexpr int kFlags = SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT;

// One grey plane per channel: the scaler then does no colour conversion at all. Rows and
// slack as lm::pictureStride and lm::planeBytes lay them out, as the scaler's vector code
// reads and writes past a row's last pixel. Left uninitialised, as every byte is written
// before it is read: memory is first touched by the bands that fill it, on every core,
// rather than cleared on the caller.
struct Planes {
    std::array<ff::AvMem<uint8_t>, kChannels> plane;
    int stride = 0;
};

// Null planes when there is no memory for them.
Planes planesOf(const QSize& size, int count)
{
    Planes planes;
    planes.stride = lm::pictureStride(size.width());
    const std::size_t bytes = lm::planeBytes(planes.stride, size.height());
    for (int channel = 0; channel < count; ++channel) {
        planes.plane[channel] = lm::allocPlane(bytes);
        if (!planes.plane[channel]) {
            return {};
        }
    }
    return planes;
}

bool isOpaque(const QImage& image)
{
    std::atomic<bool> translucent {false};
    fm::parallelPixelBands(image.height(), image.width(), [&](int begin, int end) {
        for (int y = begin; y < end && !translucent.load(std::memory_order_relaxed); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            quint32 alphas = 0xffffffffu;
            for (int x = 0; x < image.width(); ++x) {
                alphas &= line[x];
            }
            if (qAlpha(alphas) != 255) {
                translucent.store(true, std::memory_order_relaxed);
            }
        }
    });
    return !translucent.load();
}

// Source rows a scaler is fed at a time: the slice being split stays in the cache, and no
// plane of the whole picture is ever held (fresh memory is slow to come by).
constexpr int kSliceRows = 32;

// Resizes the first `count` channels of the picture into planes, each channel with a
// scaler of its own and at the same time, fed in slices of its plane as they are split
// off; false when a scaler cannot be set up.
bool scaleChannels(const QImage& image, int count, const QSize& to, Planes& out)
{
    const int w = image.width();
    const int h = image.height();
    // The slice is read by the scaler as the planes are written: laid out as they are.
    const int sliceStride = lm::pictureStride(w);
    std::atomic<bool> failed {false};
    fm::parallelBands(count, 1, [&](int begin, int end) {
        // On a band worker: no exception may leave it.
        const ff::AvMem<uint8_t> slice = lm::allocPlane(lm::planeBytes(sliceStride, kSliceRows));
        if (!slice) {
            failed.store(true);
            return;
        }
        for (int channel = begin; channel < end; ++channel) {
            const ff::Sws scaler(sws_getContext(w, h, AV_PIX_FMT_GRAY8, to.width(), to.height(),
                AV_PIX_FMT_GRAY8, kFlags, nullptr, nullptr, nullptr));
            if (!scaler) {
                failed.store(true);
                continue;
            }
            const uint8_t* const src[4] = {slice.get(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {sliceStride, 0, 0, 0};
            uint8_t* const dst[4] = {out.plane[channel].get(), nullptr, nullptr, nullptr};
            const int dstStride[4] = {out.stride, 0, 0, 0};
            for (int top = 0; top < h; top += kSliceRows) {
                const int rows = std::min(kSliceRows, h - top);
                for (int y = 0; y < rows; ++y) {
                    const uchar* line = image.constScanLine(top + y) + channel;
                    uint8_t* plane = slice.get() + static_cast<std::size_t>(y) * sliceStride;
                    for (int x = 0; x < w; ++x) {
                        plane[x] = line[x * kChannels];
                    }
                }
                sws_scale(scaler.get(), src, srcStride, top, rows, dst, dstStride);
            }
        }
    });
    return !failed.load();
}

// Puts the planes back together. An opaque picture's alpha needs no filtering, its colours
// no clamping; otherwise colours are clamped to alpha, as the filter's small overshoots
// could break premultiplication.
void merge(const Planes& planes, bool opaque, QImage& image)
{
    const int w = image.width();
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    fm::parallelPixelBands(image.height(), image.width(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
            const std::size_t row = static_cast<std::size_t>(y) * planes.stride;
            const uint8_t* const alpha = opaque ? nullptr : planes.plane[kAlphaChannel].get() + row;
            const uint8_t* const red = planes.plane[2].get() + row;
            const uint8_t* const green = planes.plane[1].get() + row;
            const uint8_t* const blue = planes.plane[0].get() + row;
            for (int x = 0; x < w; ++x) {
                const int a = alpha ? alpha[x] : 255;
                line[x] = qRgba(
                    std::min<int>(red[x], a), std::min<int>(green[x], a), std::min<int>(blue[x], a), a);
            }
        }
    });
}

// The most the scaler reduces a side in one pass. Its filter grows with the reduction,
// and far past this (a damaged project's zoom of a hundredth: 640 x 480 to 7 x 5; a
// picture 32 times the level) it read out of bounds; the rest is averaged by area first.
constexpr int kMostReduction = 4;

} // namespace

QImage LevelResampler::resized(const QImage& picture, const QSize& size)
{
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize reduced(
        static_cast<int>(std::min<qint64>(source.width(), qint64(size.width()) * kMostReduction)),
        static_cast<int>(std::min<qint64>(source.height(), qint64(size.height()) * kMostReduction)));
    if (reduced != source.size()) {
        source = source.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (source.isNull()) {
            return {};
        }
    }
    if (source.size() == size) {
        return source;
    }
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A photo is opaque throughout: its alpha needs no filtering, its colours no clamping.
    const bool opaque = isOpaque(source);
    const int channels = opaque ? kAlphaChannel : kChannels;
    Planes out = planesOf(size, channels);
    if (!out.plane[0]) {
        // No memory for the planes: no level, which draws as no picture.
        return {};
    }
    if (!scaleChannels(source, channels, size, out)) {
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    merge(out, opaque, result);
    return result;
}
