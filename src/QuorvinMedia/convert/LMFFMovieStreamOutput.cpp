#include "QuorvinMedia/convert/LMFFMovieStreamOutput.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/demux/LMFFImage.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMaxInterleaveDelay = 700000;

} // namespace

std::unique_ptr<LMFFMovieStreamOutput> LMFFMovieStreamOutput::outputWithPath(const QString& path)
{
    return std::make_unique<LMFFMovieStreamOutput>(path);
}

LMFFMovieStreamOutput::LMFFMovieStreamOutput(QString path)
    : path_(std::move(path))
    , packet_(ff::allocPacket())
{
    lm_ffmpeg_setup();
}

LMFFMovieStreamOutput::~LMFFMovieStreamOutput()
{
    if (started_) {
        stopOutput();
    }
}

void LMFFMovieStreamOutput::recordError(int code, const char* operation)
{
    if (!lastError_.isEmpty()) {
        return;
    }
    lastError_ = QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(operation), path_, ff::errorText(code));
    qWarning().noquote() << "stream output error" << lastError_;
}

bool LMFFMovieStreamOutput::createMovieOutput()
{
    if (formatContext_) {
        return true;
    }
    const char* name = nullptr;
    if (QFileInfo(path_).suffix().toLower() == QLatin1String("m4r")) {
        if (const AVOutputFormat* m4a = av_guess_format(nullptr, ".m4a", nullptr)) {
            name = m4a->name;
        }
    }
    AVFormatContext* context = nullptr;
    const int ret = avformat_alloc_output_context2(&context, nullptr, name, path_.toUtf8().constData());
    if (!context) {
        recordError(ret < 0 ? ret : AVERROR_MUXER_NOT_FOUND, "avformat_alloc_output_context2");
        return false;
    }
    context->max_delay = kMaxInterleaveDelay;
    formatContext_.reset(context);
    return true;
}

LMFFMovieStream* LMFFMovieStreamOutput::copyOutputStream(const AVStream* input)
{
    if (!input || !input->codecpar || started_ || !createMovieOutput()) {
        return nullptr;
    }
    AVStream* stream = avformat_new_stream(formatContext_.get(), nullptr);
    if (!stream) {
        recordError(AVERROR(ENOMEM), "avformat_new_stream");
        return nullptr;
    }
    const int ret = avcodec_parameters_copy(stream->codecpar, input->codecpar);
    if (ret < 0) {
        recordError(ret, "avcodec_parameters_copy");
        return nullptr;
    }
    // The muxer chooses its own tag for the codec.
    stream->codecpar->codec_tag = 0;
    stream->sample_aspect_ratio = input->sample_aspect_ratio;
    if (input->sample_aspect_ratio.num > 0) {
        stream->codecpar->sample_aspect_ratio = input->sample_aspect_ratio;
    }
    stream->r_frame_rate = input->r_frame_rate;
    stream->avg_frame_rate = input->avg_frame_rate;
    stream->time_base = input->time_base;
    auto record = std::make_unique<LMFFMovieStream>();
    record->setStream(stream);
    record->setIsVideo(input->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
    record->setWrite_pts(0);
    streams_.push_back(std::move(record));
    return streams_.back().get();
}

bool LMFFMovieStreamOutput::startOutput()
{
    if (!formatContext_ || started_ || hasError()) {
        if (!formatContext_) {
            recordError(AVERROR_MUXER_NOT_FOUND, "startOutput");
        }
        return false;
    }
    if (formatContext_->oformat->flags & AVFMT_NOFILE) {
        recordError(AVERROR(EINVAL), "startOutput (the muxer writes no file)");
        return false;
    }
    int ret = avio_open(&formatContext_->pb, QFile::encodeName(path_).constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        recordError(ret, "avio_open");
        return false;
    }
    ret = avformat_write_header(formatContext_.get(), nullptr);
    if (ret < 0) {
        recordError(ret, "avformat_write_header");
        return false;
    }
    started_ = true;
    return true;
}

bool LMFFMovieStreamOutput::writeRawPacket(const LMFFImage& image, LMFFMovieStream* stream)
{
    const AVPacket* source = image.getPacket();
    if (!started_ || hasError() || !stream || !stream->stream()) {
        return false;
    }
    if (!source || (!source->data && !source->side_data_elems)) {
        return true;
    }
    AVPacket* packet = packet_.get();
    const int ret = av_packet_ref(packet, source);
    if (ret < 0) {
        recordError(ret, "av_packet_ref");
        return false;
    }
    if (!stream->retimeCopiedPacket(packet, image.time_base(), stream->stream()->time_base,
            image.get_pkt_offset_time(), video_write_started)) {
        av_packet_unref(packet);
        return true;
    }
    return writePacket(packet, stream->stream());
}

bool LMFFMovieStreamOutput::writePacket(AVPacket* packet, AVStream* stream)
{
    if (!started_ || hasError() || !packet || !stream) {
        return false;
    }
    packet->stream_index = stream->index;
    const int ret = av_interleaved_write_frame(formatContext_.get(), packet);
    if (ret < 0) {
        recordError(ret, "av_interleaved_write_frame");
        return false;
    }
    return true;
}

bool LMFFMovieStreamOutput::stopOutput()
{
    if (!formatContext_) {
        return false;
    }
    if (started_) {
        int ret = av_interleaved_write_frame(formatContext_.get(), nullptr);
        if (ret < 0) {
            recordError(ret, "av_interleaved_write_frame");
        }
        ret = av_write_trailer(formatContext_.get());
        if (ret < 0) {
            recordError(ret, "av_write_trailer");
        }
    }
    if (formatContext_->pb && !(formatContext_->oformat->flags & AVFMT_NOFILE)) {
        const int pending = formatContext_->pb->error;
        const int ret = avio_closep(&formatContext_->pb);
        if (pending < 0 || ret < 0) {
            recordError(pending < 0 ? pending : ret, "avio_closep");
        }
    }
    const bool wrote = started_ && !hasError();
    started_ = false;
    streams_.clear();
    formatContext_.reset();
    return wrote;
}
