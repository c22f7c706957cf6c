/*
 * Builds solid test pictures, turns them into FFmpeg frames and measures what comes out of a
 * render. A test usually starts with a solid picture, wraps it as an RGBA frame or converts that
 * on to YUV 4:2:0, and later compares single pixels or the bounds of the bright area. QImage
 * counts rows from the top while the pipeline's coordinates run upwards, so the position readers
 * flip y here and callers need not.
 */
#include "effects/effects_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace efftest {

QImage solid(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(color);
    return img;
}

QImage render(const fm::EffectImage& picture, const QRectF& rect)
{
    return picture.render(rect);
}

QRgb at(const QImage& rendered, int x, int y)
{
    // In a render 8 pixels high, y = 0 reads row 7, the bottom one.
    return rendered.pixel(x, rendered.height() - 1 - y);
}

QRectF brightBounds(const QImage& rendered, int level)
{
    // The bounds start inside out, so the first bright pixel sets all four; right stays at -1 if
    // there is none.
    int left = rendered.width(), right = -1, top = rendered.height(), bottom = -1;
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            const QRgb p = rendered.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > level) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    // Bright rows 2 to 4 of a 10 pixel high render give y = 10 - 1 - 4 = 5 and a height of 3.
    return QRectF(left, rendered.height() - 1 - bottom, right - left + 1, bottom - top + 1);
}

ff::Frame rgbaFrame(const QImage& picture)
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    ff::Frame frame = ff::allocFrame();
    frame->width = rgba.width();
    frame->height = rgba.height();
    frame->format = AV_PIX_FMT_RGBA;
    if (av_frame_get_buffer(frame.get(), 32) < 0) {
        return nullptr;
    }
    // Copied row by row because the aligned frame rows may be longer than width * 4 bytes.
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], rgba.constScanLine(y),
            std::size_t(rgba.width()) * 4);
    }
    return frame;
}

ff::Frame yuvFrame(const QImage& picture, AVColorSpace matrix, bool tagged)
{
    ff::Frame rgba = rgbaFrame(picture);
    ff::Frame frame = ff::allocFrame();
    frame->width = rgba->width;
    frame->height = rgba->height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(frame.get(), 32) < 0) {
        return nullptr;
    }
    ff::Sws sws(sws_getContext(rgba->width, rgba->height, AV_PIX_FMT_RGBA, frame->width, frame->height,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    const int* table = sws_getCoefficients(matrix == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // The zero after the second table asks for video range output, which the tag below declares; 1
    // << 16 is 1.0 in fixed point, so contrast and saturation stay as they are.
    sws_setColorspaceDetails(sws.get(), table, 0, table, 0, 0, 1 << 16, 1 << 16);
    sws_scale(sws.get(), rgba->data, rgba->linesize, 0, rgba->height, frame->data, frame->linesize);
    // Without the tags the pixels are still written with the given matrix, and the reader has to
    // work it out.
    if (tagged) {
        frame->colorspace = matrix;
        frame->color_range = AVCOL_RANGE_MPEG;
    }
    return frame;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace efftest
