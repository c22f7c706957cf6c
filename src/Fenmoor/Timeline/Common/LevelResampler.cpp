#include "Fenmoor/Timeline/Common/LevelResampler.h"

#include "QuorvinMedia/core/ff_ptr.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kChannels = 4;
// Bytes of a premultiplied ARGB32 pixel in memory (little-endian): blue, green, red, alpha.
constexpr int kAlphaChannel = 3;

void extractPlane(const QImage& image, int channel, std::vector<uint8_t>& plane)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        uint8_t* out = plane.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            out[x] = line[x * kChannels + channel];
        }
    }
}

void insertPlane(QImage& image, int channel, const std::vector<uint8_t>& plane)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        const uint8_t* in = plane.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            line[x * kChannels + channel] = in[x];
        }
    }
}

bool isOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

void clampToAlpha(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            line[x] = qRgba(std::min(qRed(p), a), std::min(qGreen(p), a), std::min(qBlue(p), a), a);
        }
    }
}

} // namespace

QImage LevelResampler::resized(const QImage& picture, const QSize& size)
{
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.size() == size) {
        return source;
    }
    // One grey plane per channel: the scaler then does no colour conversion at all.
    ff::Sws scaler(
        sws_getContext(source.width(), source.height(), AV_PIX_FMT_GRAY8, size.width(), size.height(),
            AV_PIX_FMT_GRAY8, SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr));
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (!scaler || result.isNull()) {
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    std::vector<uint8_t> in(static_cast<std::size_t>(source.width()) * source.height());
    std::vector<uint8_t> out(static_cast<std::size_t>(size.width()) * size.height());
    // A photo is opaque throughout: its alpha needs no filtering, its colours no clamping.
    const bool opaque = isOpaque(source);
    if (opaque) {
        result.fill(0xff000000u);
    }
    for (int channel = 0; channel < (opaque ? kAlphaChannel : kChannels); ++channel) {
        extractPlane(source, channel, in);
        const uint8_t* const src[4] = {in.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {source.width(), 0, 0, 0};
        uint8_t* const dst[4] = {out.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {size.width(), 0, 0, 0};
        sws_scale(scaler.get(), src, srcStride, 0, source.height(), dst, dstStride);
        insertPlane(result, channel, out);
    }
    if (!opaque) {
        clampToAlpha(result);
    }
    return result;
}
