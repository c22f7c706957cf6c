/*
 * Opens a libavdevice source, finds its video stream and pairs it with a decoder, then hands out
 * decoded pictures one at a time. create() does the opening, and an object it returns has input,
 * stream and decoder in place, which readFrame(), timeBase() and frameRate() use without checking.
 * The interrupted flag is shared with FFmpeg through a callback, so a read that blocks inside the
 * library ends as well.
 */
#include "QuorvinARecord/camera/CaptureDeviceInput.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_codec_lock.h"
#include "QuorvinMedia/core/lm_format.h"

#include <chrono>
#include <mutex>
#include <thread>

extern "C" {
#include <libavdevice/avdevice.h>
}

namespace {

void registerDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

} // namespace

int CaptureDeviceInput::interruptCallback(void* opaque)
{
    return static_cast<CaptureDeviceInput*>(opaque)->interrupted_.load() ? 1 : 0;
}

CaptureDeviceInput::~CaptureDeviceInput()
{
    std::lock_guard lock(lm_codec_lock());
    decoder_.reset();
    input_.reset();
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const CaptureDevice& device, QString& error)
{
    lm_ffmpeg_setup();
    registerDevices();
    std::shared_ptr<CaptureDeviceInput> input(new CaptureDeviceInput);
    input->device_ = device;
    const AVInputFormat* format = av_find_input_format(device.source.inputFormat.toUtf8().constData());
    if (!format) {
        error = QStringLiteral("no capture input \"%1\" in this FFmpeg").arg(device.source.inputFormat);
        return nullptr;
    }
    AVDictionary* options = nullptr;
    for (auto it = device.source.options.begin(); it != device.source.options.end(); ++it) {
        av_dict_set(&options, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    }
    ff::Dict owned(options);
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        error = QStringLiteral("out of memory");
        return nullptr;
    }
    // The raw pointer stays valid for as long as FFmpeg may use it, because input owns the context
    // and closes it in its destructor.
    context->interrupt_callback.callback = &CaptureDeviceInput::interruptCallback;
    context->interrupt_callback.opaque = input.get();
    // Declared after input, so a failed return releases the lock before input's destructor takes
    // it.
    std::lock_guard lock(lm_codec_lock());
    // avformat_open_input() swaps the dictionary for the options it did not use, so ownership
    // leaves owned for the call and the remainder is taken back after it.
    AVDictionary* opts = owned.release();
    int ret = avformat_open_input(&context, device.source.url.toUtf8().constData(), format, &opts);
    owned.reset(opts);
    // On failure FFmpeg has already freed the context; input_ takes it only after success, or it
    // would be freed twice.
    if (ret < 0) {
        error = QStringLiteral("cannot open camera %1: %2").arg(device.source.url, ff::errorText(ret));
        return nullptr;
    }
    input->input_.reset(context);
    ret = avformat_find_stream_info(context, nullptr);
    const AVCodec* codec = nullptr;
    input->stream_ = ret < 0 ? ret : av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (input->stream_ < 0 || !codec) {
        error = QStringLiteral("camera %1 gives no video").arg(device.source.url);
        return nullptr;
    }
    input->decoder_.reset(avcodec_alloc_context3(codec));
    if (!input->decoder_
        || avcodec_parameters_to_context(input->decoder_.get(), context->streams[input->stream_]->codecpar)
            < 0
        || (ret = avcodec_open2(input->decoder_.get(), codec, nullptr)) < 0) {
        error = QStringLiteral("camera %1: no decoder: %2").arg(device.source.url, ff::errorText(ret));
        return nullptr;
    }
    input->packet_ = ff::allocPacket();
    return input;
}

AVRational CaptureDeviceInput::timeBase() const
{
    return input_->streams[stream_]->time_base;
}

AVRational CaptureDeviceInput::frameRate() const
{
    const AVRational rate = input_->streams[stream_]->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? rate : AVRational {30, 1};
}

int CaptureDeviceInput::readFrame(AVFrame* frame, QString& error)
{
    for (;;) {
        // The decoder is asked first, since one packet may yield several pictures; EAGAIN means it
        // needs another packet.
        int ret = avcodec_receive_frame(decoder_.get(), frame);
        if (ret >= 0) {
            return 1;
        }
        if (ret != AVERROR(EAGAIN)) {
            error = QStringLiteral("camera decoding: %1").arg(ff::errorText(ret));
            return -1;
        }
        if (interrupted_.load()) {
            return 0;
        }
        av_packet_unref(packet_.get());
        ret = av_read_frame(input_.get(), packet_.get());
        if (ret == AVERROR(EAGAIN)) {
            // No data is ready yet. The short sleep keeps the loop from spinning, and the
            // interrupt check above runs again afterwards.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (ret < 0) {
            // A read cut short by interrupt() is a requested stop, so it counts as 0 and leaves
            // error unset.
            if (interrupted_.load() || ret == AVERROR_EXIT) {
                return 0;
            }
            error = QStringLiteral("camera %1: %2").arg(device_.source.url, ff::errorText(ret));
            return -1;
        }
        if (packet_->stream_index != stream_) {
            continue;
        }
        ret = avcodec_send_packet(decoder_.get(), packet_.get());
        if (ret < 0 && ret != AVERROR(EAGAIN)) {
            error = QStringLiteral("camera decoding: %1").arg(ff::errorText(ret));
            return -1;
        }
    }
}
