/*
 * Reads pictures of a screen rectangle from FFmpeg's x11grab input and lends each one to a
 * callback. grab() drives the work: it opens the device when there is none or the request has
 * changed, reads one packet and wraps its pixels as an image. A successful open fixes the region,
 * cursor setting and pixel format by which later grabs interpret the raw bytes.
 */
#include "QuorvinARecord/screen/X11ScreenGrabber.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_codec_lock.h"
#include "QuorvinMedia/core/lm_format.h"

#include <QDebug>

#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace {

// x11grab paces its reads to this rate; the recorder paces itself, so the grabber
// must never wait.
constexpr const char* kUnpacedRate = "1000";

void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

QImage::Format imageFormat(int pixFmt)
{
    switch (pixFmt) {
    case AV_PIX_FMT_BGR0:
    case AV_PIX_FMT_BGRA:
        // The bytes lie in memory as B, G, R and a fourth one, which on a little-endian machine is
        // the layout of RGB32; that format ignores the fourth byte, so alpha has no effect.
        return QImage::Format_RGB32;
    case AV_PIX_FMT_RGB565LE:
        return QImage::Format_RGB16;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

X11ScreenGrabber::X11ScreenGrabber()
    : packet_(ff::allocPacket())
{
    lm_ffmpeg_setup();
    registerDevices();
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

void X11ScreenGrabber::close()
{
    input_.reset();
    region_ = QRect();
}

void X11ScreenGrabber::fail(const QString& why)
{
    // Compared with the last reason only, and a successful grab does not clear it, so a failure
    // repeated on every frame logs one line.
    if (why != error_) {
        qWarning().noquote() << "screen grab:" << why;
    }
    error_ = why;
}

bool X11ScreenGrabber::open(const QRect& rect, bool drawMouse)
{
    close();
    const AVInputFormat* x11grab = av_find_input_format("x11grab");
    if (!x11grab) {
        fail(QStringLiteral("this FFmpeg has no x11grab device"));
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(
        &options, "video_size", QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height()).toUtf8(), 0);
    av_dict_set_int(&options, "grab_x", rect.x(), 0);
    av_dict_set_int(&options, "grab_y", rect.y(), 0);
    av_dict_set_int(&options, "draw_mouse", drawMouse ? 1 : 0, 0);
    av_dict_set(&options, "framerate", kUnpacedRate, 0);
    ff::Dict owned(options);
    AVFormatContext* context = nullptr;
    const QByteArray display = qgetenv("DISPLAY");
    int ret = 0;
    {
        std::lock_guard lock(lm_codec_lock());
        // avformat_open_input frees the dictionary it is given and puts the unused options in its
        // place, so ownership is given up first and the new pointer taken back afterwards.
        AVDictionary* opts = owned.release();
        ret = avformat_open_input(&context, display.constData(), x11grab, &opts);
        owned.reset(opts);
    }
    if (ret < 0) {
        fail(QStringLiteral("x11grab %1x%2+%3+%4: %5")
                 .arg(rect.width())
                 .arg(rect.height())
                 .arg(rect.x())
                 .arg(rect.y())
                 .arg(ff::errorText(ret)));
        return false;
    }
    input_.reset(context);
    const AVCodecParameters* par = context->nb_streams > 0 ? context->streams[0]->codecpar : nullptr;
    format_ = par ? imageFormat(par->format) : QImage::Format_Invalid;
    // grab() computes its stride from the requested rectangle, so a stream of another size would
    // be misread.
    if (format_ == QImage::Format_Invalid || par->width != rect.width() || par->height != rect.height()) {
        fail(QStringLiteral("x11grab: unsupported screen format %1").arg(par ? par->format : -1));
        close();
        return false;
    }
    // Recorded only on success; after a failure input_ stays null and the next grab tries to open
    // again.
    region_ = rect;
    drawMouse_ = drawMouse;
    return true;
}

bool X11ScreenGrabber::grab(const QRect& rect, bool drawMouse, const std::function<void(const QImage&)>& draw)
{
    if (rect.isEmpty()) {
        return false;
    }
    if (!input_ || rect != region_ || drawMouse != drawMouse_) {
        if (!open(rect, drawMouse)) {
            return false;
        }
    }
    av_packet_unref(packet_.get());
    const int ret = av_read_frame(input_.get(), packet_.get());
    if (ret < 0) {
        fail(QStringLiteral("x11grab read: %1").arg(ff::errorText(ret)));
        // Makes the next grab reopen the device, whereas a short frame leaves it open.
        close();
        return false;
    }
    const int depth = format_ == QImage::Format_RGB16 ? 2 : 4;
    const qsizetype stride = qsizetype(rect.width()) * depth;
    // At 1280x720 and 4 bytes a pixel the stride is 5120, so a packet needs at least 3686400 bytes
    // to back the image.
    if (packet_->size < stride * rect.height()) {
        fail(QStringLiteral("x11grab: short frame"));
        av_packet_unref(packet_.get());
        return false;
    }
    // QImage wraps the buffer without copying it, so the packet may be released only after draw
    // returns.
    const QImage view(packet_->data, rect.width(), rect.height(), stride, format_);
    draw(view);
    av_packet_unref(packet_.get());
    return true;
}
