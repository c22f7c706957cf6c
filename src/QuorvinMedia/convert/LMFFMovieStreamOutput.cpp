/*
 * Copies compressed packets into a new container without decoding them. The first copied stream
 * creates the output context, startOutput opens the file and writes the header, and from then on
 * no stream can be added. A packet goes through writeRawPacket, which retimes a reference to it,
 * and on to writePacket, which hands it to the muxer. The first error is kept in lastError_ and
 * blocks later writes, while stopOutput still closes the file and releases the context.
 */
#include "QuorvinMedia/convert/LMFFMovieStreamOutput.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/output/LMOutputContext.h"

#include <QDebug>
#include <QFile>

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

// Finishes a file that was started but not stopped, so that it still gets its trailer; the result
// is then visible only in the log.
LMFFMovieStreamOutput::~LMFFMovieStreamOutput()
{
    if (started_) {
        stopOutput();
    }
}

void LMFFMovieStreamOutput::recordError(int code, const char* operation)
{
    // The first error is kept because later ones often follow from it. The text doubles as the
    // error flag that hasError tests.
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
    int ret = 0;
    formatContext_ = lmoutput::allocOutputContext(path_, &ret);
    if (!formatContext_) {
        recordError(ret, "avformat_alloc_output_context2");
        return false;
    }
    return true;
}

LMFFMovieStream* LMFFMovieStreamOutput::copyOutputStream(const AVStream* input)
{
    // The header fixes the set of streams, so nothing can be added after startOutput.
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
    // An unknown ratio (0) does not replace the one just copied with the codec parameters.
    if (input->sample_aspect_ratio.num > 0) {
        stream->codecpar->sample_aspect_ratio = input->sample_aspect_ratio;
    }
    stream->r_frame_rate = input->r_frame_rate;
    stream->avg_frame_rate = input->avg_frame_rate;
    // Only a wish: avformat_write_header may choose another time base, which is why writeRawPacket
    // reads the stream's value for each packet.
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
    // Such a muxer does its own output, so there would be no file to open at path_.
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
    // A packet with neither data nor side data has nothing to write; this counts as success, not
    // as an error.
    if (!source || (!source->data && !source->side_data_elems)) {
        return true;
    }
    AVPacket* packet = packet_.get();
    // Retiming changes the timestamps, so it works on a second reference and the image's own
    // packet stays as it was.
    const int ret = av_packet_ref(packet, source);
    if (ret < 0) {
        recordError(ret, "av_packet_ref");
        return false;
    }
    // A packet that the retiming turns down is dropped, and the caller still gets true.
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
    // The muxer takes over the packet's reference even when it fails, so packet_ comes back blank
    // and ready for the next av_packet_ref.
    const int ret = av_interleaved_write_frame(formatContext_.get(), packet);
    if (ret < 0) {
        recordError(ret, "av_interleaved_write_frame");
        return false;
    }
    return true;
}

// Works in any state after the context exists: without a started output it just closes and
// releases, and returns false. A second call finds no context and also returns false.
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
        // Written even if the flush failed, because it also frees what the muxer allocated for the
        // header.
        ret = av_write_trailer(formatContext_.get());
        if (ret < 0) {
            recordError(ret, "av_write_trailer");
        }
    }
    // Closing pushes out buffered bytes and can fail, so it comes before the result is decided.
    if (const int ret = lmoutput::closeOutputFile(formatContext_.get()); ret < 0) {
        recordError(ret, "avio_closep");
    }
    const bool wrote = started_ && !hasError();
    started_ = false;
    // The records point at streams owned by the context, so they go first.
    streams_.clear();
    formatContext_.reset();
    return wrote;
}
