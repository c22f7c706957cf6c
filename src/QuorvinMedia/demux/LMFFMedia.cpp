#include "QuorvinMedia/demux/LMFFMedia.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/demux/LMFileMeasure.h"

#include <QDebug>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr size_t kMaxCachedVideoPackets = 16;
constexpr fftime kReadPastLimit = 2000000;
constexpr int kPacketRounds = 10;
constexpr int kSeekRetries = 10;
constexpr fftime kSeekRetryStep = 500000;
constexpr fftime kRmSeekLead = 100000;
constexpr fftime kAsfBackOff = 2500000;
constexpr fftime kKeyPictureBackOff = 1000000;

} // namespace

LMFFMedia::LMFFMedia()
    : readPacket_(ff::allocPacket())
{ }

LMFFMedia::LMFFMedia(std::shared_ptr<LMMediaSource> source)
    : source_(std::move(source))
    , readPacket_(ff::allocPacket())
{ }

LMFFMedia::~LMFFMedia()
{
    // Streams close their decoders while the source's context is still alive.
    streams_.clear();
}

bool LMFFMedia::isOpen() const
{
    return source_ && source_->isOpen();
}

AVFormatContext* LMFFMedia::formatContext() const
{
    return source_ ? source_->formatContext() : nullptr;
}

void LMFFMedia::interrupt()
{
    if (source_) {
        source_->interrupt();
    }
}

bool LMFFMedia::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == "movie_position") {
        setMovie_position(value.toLongLong());
        return true;
    }
    return false;
}

bool LMFFMedia::open()
{
    if (!source_ || !source_->open()) {
        return false;
    }
    AVFormatContext* ctx = source_->formatContext();
    if (streams_.empty()) {
        const auto& measure = source_->measure();
        succession_ = LMStreamSuccession(measure ? measure->successors : std::vector<LMStreamSuccessor> {});
    }
    for (unsigned i = static_cast<unsigned>(streams_.size()); i < ctx->nb_streams; ++i) {
        auto stream = std::make_unique<LMFFMediaStream>(this, ctx->streams[i]);
        if (stream->isSubtitle() && source_->palette()) {
            stream->fillPalette(*source_->palette());
        }
        if (isSelected(static_cast<int>(i))) {
            stream->enable = stream->open();
        }
        streams_.push_back(std::move(stream));
    }
    updateSelectStreams();
    return true;
}

void LMFFMedia::updateSelectStreams()
{
    const bool dvd = source_ && source_->isDVD();
    int audioCount = 0;
    int subtitleCount = 0;
    for (size_t i = 0; i < streams_.size(); ++i) {
        LMFFMediaStream* s = streams_[i].get();
        if (isSelected(static_cast<int>(i))) {
            s->enable = s->open();
        } else {
            s->close();
            s->enable = false;
        }
        if (!s->isOpen()) {
            continue;
        }
        if (s->isAudio() && selectAudios_) {
            const int number = dvd ? (s->stream()->id & 15) : audioCount;
            s->enable = selectAudios_->count(number) > 0;
            ++audioCount;
        } else if (s->isSubtitle() && selectSubtitles_) {
            const int number = dvd ? (s->stream()->id & 15) : subtitleCount;
            s->enable = selectSubtitles_->count(number) > 0;
            ++subtitleCount;
        }
    }
}

bool LMFFMedia::isSelected(int index) const
{
    // A stream carrying on another (its service's, on a new PID) is read as that one.
    const AVFormatContext* ctx = formatContext();
    if (ctx && succession_.carries(ctx, index) != index) {
        return false;
    }
    return !selectStreams_ || selectStreams_->count(index) > 0;
}

std::shared_ptr<LMFFMedia> LMFFMedia::copy() const
{
    auto media = std::make_shared<LMFFMedia>(source_ ? source_->copy() : nullptr);
    media->setMovie_position(movie_position());
    media->selectStreams_ = selectStreams_;
    media->selectAudios_ = selectAudios_;
    media->selectSubtitles_ = selectSubtitles_;
    return media;
}

std::vector<LMFFMediaStream*> LMFFMedia::enabledStreams(int mediaType) const
{
    std::vector<LMFFMediaStream*> out;
    for (const auto& s : streams_) {
        if (s->enable && s->mediaType() == mediaType) {
            out.push_back(s.get());
        }
    }
    return out;
}

std::vector<LMFFMediaStream*> LMFFMedia::audios() const
{
    return enabledStreams(AVMEDIA_TYPE_AUDIO);
}

std::vector<LMFFMediaStream*> LMFFMedia::videos() const
{
    return enabledStreams(AVMEDIA_TYPE_VIDEO);
}

std::vector<LMFFMediaStream*> LMFFMedia::subtitles() const
{
    return enabledStreams(AVMEDIA_TYPE_SUBTITLE);
}

LMFFMediaStream* LMFFMedia::audioStream() const
{
    const auto list = audios();
    return list.empty() ? nullptr : list.back();
}

LMFFMediaStream* LMFFMedia::videoStream() const
{
    const auto list = videos();
    return list.empty() ? nullptr : list.front();
}

LMFFMediaStream* LMFFMedia::subtitleStream() const
{
    const auto list = subtitles();
    return list.empty() ? nullptr : list.back();
}

bool LMFFMedia::hasAudio() const
{
    return audioStream() != nullptr;
}

bool LMFFMedia::hasVideo() const
{
    return !disableVideo() && videoStream() != nullptr;
}

bool LMFFMedia::hasSubtitle() const
{
    return subtitleStream() != nullptr;
}

fftime LMFFMedia::start_time() const
{
    return source_ ? source_->start_time() : 0;
}

fftime LMFFMedia::durationInStreams() const
{
    fftime longest = 0;
    for (const auto& s : streams_) {
        if (s->enable && (s->isAudio() || s->isVideo()) && s->duration() > 0) {
            longest = std::max(longest, av_rescale_q(s->duration(), s->timebase(), AV_TIME_BASE_Q));
        }
    }
    return longest;
}

fftime LMFFMedia::duration() const
{
    const fftime d = durationInStreams();
    return d != 0 ? d : (source_ ? source_->duration() : 0);
}

LMFFVideoFormat LMFFMedia::videoFormat() const
{
    const LMFFMediaStream* s = videoStream();
    return s ? s->videoFormat() : LMFFVideoFormat {AV_PIX_FMT_NONE, 0, 0};
}

float LMFFMedia::framerate() const
{
    const LMFFMediaStream* s = videoStream();
    return s ? s->framerate() : 0.0f;
}

double LMFFMedia::sample_aspect_ratio() const
{
    const LMFFMediaStream* s = videoStream();
    return s ? s->sample_aspect_ratio() : 1.0;
}

int64_t LMFFMedia::videoBitrate() const
{
    const LMFFMediaStream* s = videoStream();
    return s ? s->bitrate() : 0;
}

LMFFAudioFormat LMFFMedia::audioFormat() const
{
    const LMFFMediaStream* s = audioStream();
    return s ? s->audioFormat() : LMFFAudioFormat {};
}

int64_t LMFFMedia::audioBitrate() const
{
    const LMFFMediaStream* s = audioStream();
    return s ? s->bitrate() : 0;
}

int64_t LMFFMedia::fileBitrate() const
{
    const AVFormatContext* ctx = formatContext();
    return ctx ? ctx->bit_rate : 0;
}

QStringList LMFFMedia::languagesOfOpenStreams(int mediaType) const
{
    QStringList out;
    for (const auto& s : streams_) {
        if (s->mediaType() == mediaType && s->isOpen()) {
            out << s->language();
        }
    }
    return out;
}

QStringList LMFFMedia::audioNames() const
{
    const auto names = source_ ? source_->audioNames() : std::nullopt;
    return names ? *names : languagesOfOpenStreams(AVMEDIA_TYPE_AUDIO);
}

QStringList LMFFMedia::subtitleNames() const
{
    const auto names = source_ ? source_->subtitleNames() : std::nullopt;
    return names ? *names : languagesOfOpenStreams(AVMEDIA_TYPE_SUBTITLE);
}

int64_t LMFFMedia::toStreamTime(const LMFFMediaStream* stream, fftime t) const
{
    return av_rescale_q(t, AV_TIME_BASE_Q, stream->timebase());
}

int64_t LMFFMedia::lastDueTick(const LMFFMediaStream* stream, fftime t)
{
    // Due at t: stored at or before t + 1/2 µs + allowance. The show's times come in
    // microseconds rounded to the nearest, so its own time lies within half a microsecond
    // of t. A clock of 500 ticks a second or more (a millisecond in Matroska, a phone's
    // 1/600, 90 kHz) stores a picture's time rounded to its tick: the allowance is half a
    // tick. A coarser clock counts the pictures themselves (an AVI's 1/25, a QuickTime
    // movie's 1/30): its times are the pictures' own, and half its tick would be half a
    // picture, so there is none.
    constexpr int64_t kRoundingClock = 500;
    constexpr fftime kFar = fftime(1) << 50;
    const AVRational tb = stream->timebase();
    const int64_t allowance = int64_t(tb.den) >= kRoundingClock * tb.num ? 1 : 0; // in half ticks
    // The time and its half microsecond in half ticks, whole ones counted.
    const int64_t halfTicks = av_rescale_rnd(
        2 * std::clamp(t, -kFar, kFar) + 1, tb.den, int64_t(AV_TIME_BASE) * tb.num, AV_ROUND_DOWN);
    return (halfTicks + allowance) >> 1;
}

bool LMFFMedia::pictureShownIsKnown(LMFFMediaStream* stream, int64_t tick)
{
    // Pictures already decoded cost nothing to step over. A picture exactly at the tick
    // is the one shown (times only grow): the one after it is not waited for, and the one
    // before it goes, so a clip stepped at its own pictures' times (a 30 or 60 fps clip in
    // a 30 fps movie, a first picture at 0) holds one picture, not two.
    for (;;) {
        if (stream->currentIsAfter(tick)) {
            return true;
        }
        if (stream->frameHasPicture() && stream->framePts() == tick) {
            stream->letPreviousPictureGo();
            return true;
        }
        if (!stream->popPendingFrame()) {
            return false;
        }
    }
}

LMFFMediaStream* LMFFMedia::mediaStreamForStreamIndex(int index)
{
    if (index < 0) {
        return nullptr;
    }
    if (static_cast<size_t>(index) >= streams_.size()) {
        open();
    }
    if (static_cast<size_t>(index) >= streams_.size()) {
        return nullptr;
    }
    // A stream carrying on another: the packets are that one's.
    const int carried = succession_.carries(formatContext(), index);
    return carried >= 0 && static_cast<size_t>(carried) < streams_.size()
        ? streams_[static_cast<size_t>(carried)].get()
        : nullptr;
}

bool LMFFMedia::takeAsCarried()
{
    AVPacket* packet = readPacket_.get();
    AVFormatContext* ctx = formatContext();
    const int index = packet->stream_index;
    std::vector<ff::Packet> tail;
    const int carried = succession_.take(ctx, *packet, &tail);
    if (carried < 0) {
        return false; // a late packet of a stream its successor has carried on since
    }
    if (carried != index && carried < int(ctx->nb_streams) && index >= 0 && index < int(ctx->nb_streams)) {
        av_packet_rescale_ts(packet, ctx->streams[index]->time_base, ctx->streams[carried]->time_base);
        packet->stream_index = carried;
    }
    if (!tail.empty()) {
        // The last packets of the stream carried on go first; the one read waits behind.
        ff::Packet read = ff::allocPacket();
        av_packet_move_ref(read.get(), packet);
        for (ff::Packet& held : tail) {
            taken_.push_back(std::move(held));
        }
        taken_.push_back(std::move(read));
        av_packet_move_ref(packet, taken_.front().get());
        taken_.pop_front();
    }
    return true;
}

bool LMFFMedia::isEnableForwardPacket(const LMFFMediaStream* stream) const
{
    return stream && stream->enable && (!stream->isVideo() || !disableVideo());
}

void LMFFMedia::forwardPacket(const AVPacket* packet)
{
    if (!packet) {
        return;
    }
    LMFFMediaStream* s = mediaStreamForStreamIndex(packet->stream_index);
    if (!isEnableForwardPacket(s)) {
        return;
    }
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts != AV_NOPTS_VALUE) {
        last_pts_ = av_rescale_q(ts, s->timebase(), AV_TIME_BASE_Q);
    }
    s->decodePacket(packet);
}

LMFFImage::Ptr LMFFMedia::cacheVideoPacket(const AVPacket* packet, bool pop)
{
    cached_packets.push_back(LMFFImage::imageWithPacket(packet));
    if (!pop && cached_packets.size() < kMaxCachedVideoPackets + 1) {
        return nullptr;
    }
    LMFFImage::Ptr oldest = cached_packets.front();
    cached_packets.pop_front();
    return oldest;
}

bool LMFFMedia::drainDecoders()
{
    // Progress is a frame new out of a decoder. Pictures already waiting are taken by
    // their own reader (videoFrameAtTime, forwardStream) without a read; counted here, a
    // reader of another stream, or of none (a second video stream's, never shown), would
    // read on for them at the end of the file for ever.
    bool produced = false;
    for (const auto& s : streams_) {
        if (!isEnableForwardPacket(s.get())) {
            continue;
        }
        // A video decoder is drained only once its parked packets have gone in.
        if (s->isVideo() && !cached_packets.empty()) {
            continue;
        }
        produced = s->decodePacket(nullptr) || produced;
    }
    return produced;
}

bool LMFFMedia::forwardNextPacketCacheVideo(bool cacheVideo)
{
    if (!cacheVideo && !cached_packets.empty()) {
        LMFFImage::Ptr parked = cached_packets.front();
        cached_packets.pop_front();
        forwardPacket(parked->getPacket());
        return true;
    }
    AVFormatContext* ctx = formatContext();
    if (!ctx) {
        return false;
    }
    // A damaged stretch in the middle of the file is read over: taken for its end, the
    // decoders would be drained and take nothing after it, the last picture before the
    // damage shown for every later time.
    int damaged = 0;
    const bool taken = !taken_.empty();
    if (taken) {
        av_packet_move_ref(readPacket_.get(), taken_.front().get());
        taken_.pop_front();
    }
    const int err = taken ? 0 : lm_read_packet(ctx, readPacket_.get(), &damaged);
    if (damaged > 0) {
        qWarning().noquote() << "read" << source_->path() << "passed over a damaged stretch";
    }
    readEnded_ = err < 0;
    if (err < 0) {
        if (err != AVERROR_EOF && err != AVERROR_EXIT) {
            qWarning().noquote() << "read" << source_->path() << ff::errorText(err);
        }
        // At the end the decoders still hold their last frames: drain them once.
        return err != AVERROR_EXIT && drainDecoders();
    }
    if (!taken && !takeAsCarried()) {
        av_packet_unref(readPacket_.get());
        return true;
    }
    LMFFMediaStream* s = mediaStreamForStreamIndex(readPacket_->stream_index);
    if (!takeOnClock(s)) {
        av_packet_unref(readPacket_.get());
        return true;
    }
    if (cacheVideo && s && s->isVideo() && isEnableForwardPacket(s)) {
        LMFFImage::Ptr oldest = cacheVideoPacket(readPacket_.get(), false);
        av_packet_unref(readPacket_.get());
        if (oldest) {
            forwardPacket(oldest->getPacket());
        }
        return true;
    }
    forwardPacket(readPacket_.get());
    av_packet_unref(readPacket_.get());
    return true;
}

bool LMFFMedia::takeOnClock(const LMFFMediaStream* stream)
{
    AVPacket* packet = readPacket_.get();
    const int64_t byte = clock_.byteOf(*packet, packet->stream_index);
    // After a seek to a key picture, the pictures before it in the file do not decode.
    if (stream && stream->isVideo() && skipPicturesBefore_ >= 0) {
        if (packet->pos >= 0 && packet->pos < skipPicturesBefore_) {
            return false;
        }
        skipPicturesBefore_ = -1;
    }
    // Read at each packet: the source's own measurement, set before its first read.
    std::shared_ptr<const LMFileMeasure> measure = source_ ? source_->measure() : nullptr;
    if (!stream || !measure) {
        return true;
    }
    if (clockMeasure_ != measure) {
        clock_.setSteps(measure->steps);
        clockMeasure_ = std::move(measure);
    }
    // The clock made continuous where it started again, as the file's measurement found.
    const fftime offset = clock_.offsetAt(byte);
    if (offset != 0) {
        const int64_t ticks = av_rescale_q(offset, AV_TIME_BASE_Q, stream->timebase());
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts = lm_add_sat(packet->pts, ticks);
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts = lm_add_sat(packet->dts, ticks);
        }
    }
    if (stream->isAudio()) {
        noteDamageReached(stream, *clockMeasure_);
    }
    return true;
}

void LMFFMedia::noteDamageReached(const LMFFMediaStream* stream, const LMFileMeasure& measure)
{
    const AVPacket* packet = readPacket_.get();
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (measure.damaged.empty() || ts == AV_NOPTS_VALUE) {
        return;
    }
    const fftime t = av_rescale_q(ts, stream->timebase(), AV_TIME_BASE_Q);
    const fftime start = measure.clockStart(formatContext());
    for (const LMClockSpan& d : measure.damaged) {
        const fftime from = lm_add_sat(d.from, start);
        if (lm_add_sat(d.to, start) > damageReached_ && from <= t) {
            noteUndecoded(stream, av_rescale_q(from, AV_TIME_BASE_Q, stream->timebase()), d.to - d.from);
        }
    }
    damageReached_ = std::max(damageReached_, t);
}

bool LMFFMedia::forwardStream(LMFFMediaStream* stream)
{
    if (!stream) {
        return false;
    }
    fftime limit = last_pts_;
    if (stream->isAudio() && !copy_audio_stream()) {
        const fftime position
            = av_rescale_q(stream->audio_sync_frame, stream->audioOutputTimebase(), AV_TIME_BASE_Q);
        limit = limit == AV_NOPTS_VALUE ? position : std::min(limit, position);
    }
    const bool cacheVideo = !stream->isVideo() && hasVideo() && !disableCacheVideo();
    stream->hasFrame = false;
    for (;;) {
        if (stream->hasFrame || stream->hasPacket()) {
            return true;
        }
        if (!cacheVideo && !stream->isVideo() && hasVideo()) {
            return true;
        }
        if (stream->popPendingFrame()) {
            return true;
        }
        if (last_pts_ != AV_NOPTS_VALUE && limit != AV_NOPTS_VALUE
            && last_pts_ >= lm_add_sat(limit, kReadPastLimit)) {
            return true;
        }
        if (!forwardNextPacketCacheVideo(cacheVideo)) {
            return false;
        }
    }
}

ff::SharedFrame LMFFMedia::videoFrameAtTime(fftime t)
{
    LMFFMediaStream* s = videoStream();
    if (!s) {
        return {};
    }
    const int64_t target = lastDueTick(s, t + start_time());
    // Copied packets and a video that is not read give no pictures to read on for.
    if (copy_video_stream() || !isEnableForwardPacket(s)) {
        return s->frame();
    }
    // Decoded on until the picture after the target has come out (or the file ends, its
    // last picture shown): however far the target lies ahead, the picture shown is never
    // one from short of it.
    while (!pictureShownIsKnown(s, target) && forwardStream(s)) { }
    return s->pictureAt(target);
}

bool LMFFMedia::readSample(std::span<float> buffer, int nb_stream, int frames)
{
    if (frames <= 0) {
        return true;
    }
    const size_t block = static_cast<size_t>(frames) * 2;
    const size_t blocks = static_cast<size_t>(std::max(nb_stream, 1));
    if (buffer.size() < block * blocks) {
        return false;
    }
    const auto streams = audios();
    if (nb_stream >= 1) {
        for (size_t i = 0; i < std::min(blocks, streams.size()); ++i) {
            readAudioStream(streams[i], buffer.subspan(i * block, block), frames);
        }
        return true;
    }
    std::vector<float> scratch(block);
    for (LMFFMediaStream* s : streams) {
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        readAudioStream(s, scratch, frames);
        for (size_t i = 0; i < block; ++i) {
            buffer[i] += scratch[i];
        }
    }
    return true;
}

void LMFFMedia::readAudioStream(LMFFMediaStream* stream, std::span<float> data, int frames)
{
    if (!stream || frames <= 0) {
        return;
    }
    const int64_t p = stream->audio_sync_frame;
    bool dataEnded = false;
    int n = fillAudio(stream, frames, &dataEnded);
    AudioPlace place = placeAudio(*stream, p, n);
    // Sound buffered from before the time asked for is not heard, so that what follows
    // it is at its own time on the file's clock: the first frame of a read may begin
    // before that time (a frame across a seek's target; a program stream's sound that
    // starts before its picture, or whose encoder stamped it early by its delay), and
    // over a join of recordings the sound of the part before may run on past where the
    // next part's begins.
    while (n > 0 && place.lead < 0) {
        stream->dropOutputSamples(static_cast<int>(std::min<int64_t>(-place.lead, n)));
        n = fillAudio(stream, frames, &dataEnded);
        place = placeAudio(*stream, p, n);
    }
    if (dataEnded) {
        noteAudioEnd(stream, place.dataEnd, p + frames);
    }
    if (n > 0 && place.lead < frames) {
        const int offset = static_cast<int>(std::max<int64_t>(place.lead, 0));
        const int count = std::min(frames - offset, n);
        const size_t channels = static_cast<size_t>(stream->audioOutputChannels());
        stream->readSample(data.subspan(static_cast<size_t>(offset) * channels), count);
    }
    stream->audio_sync_frame += frames;
}

int LMFFMedia::fillAudio(LMFFMediaStream* stream, int frames, bool* dataEnded)
{
    int n = stream->outputSamples();
    while (n < frames) {
        if (!forwardStream(stream)) {
            *dataEnded = true;
            break;
        }
        const int more = stream->outputSamples();
        if (more == n) {
            break;
        }
        n = more;
    }
    return n;
}

LMFFMedia::AudioPlace LMFFMedia::placeAudio(const LMFFMediaStream& stream, int64_t p, int n)
{
    AudioPlace place {0, p + n};
    if (stream.framePts() != AV_NOPTS_VALUE) {
        const AVRational fb = stream.framebase();
        const AVRational ob = stream.audioOutputTimebase();
        // The last decoded frame's end, less what the resampler still holds of it.
        const int64_t end
            = av_rescale_q(
                  av_rescale_q(stream.framePts(), stream.timebase(), fb) + stream.frameSamples(), fb, ob)
            - stream.heldOutputSamples();
        // Where the buffered audio begins relative to the requested span: audio that
        // starts inside the span is placed at its own position, after silence.
        place.lead = end - n - p;
        place.dataEnd = end;
    }
    // A container whose clock counts coarser than the samples (whole milliseconds) gives
    // frames times up to half its tick off: sound that far from where the samples before
    // it end (and a sample or two for the rescaling) follows on from them.
    const int64_t rounding
        = (av_rescale_q_rnd(1, stream.timebase(), stream.audioOutputTimebase(), AV_ROUND_UP) + 1) / 2 + 2;
    if (std::llabs(place.lead) <= rounding) {
        place.lead = 0;
    }
    return place;
}

void LMFFMedia::noteAudioEnd(const LMFFMediaStream* stream, int64_t dataEnd, int64_t wanted)
{
    if (source_ && source_->isInterrupted()) {
        return;
    }
    const AVRational ob = stream->audioOutputTimebase();
    if (stream->audioOutputFormat().sample_rate <= 0) {
        return; // nothing is read without an output format
    }
    int64_t knownEnd = 0;
    if (stream->duration() > 0) {
        const AVStream* st = stream->stream();
        const int64_t first = st && st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        knownEnd = av_rescale_q(first + stream->duration(), stream->timebase(), ob);
    } else if (duration() > 0) {
        knownEnd = av_rescale_q(start_time() + duration(), AV_TIME_BASE_Q, ob);
    }
    // A compressed stream's stated length counts its encoder's priming and the padding of
    // its last frame, which decode to nothing: an MP3 at 22.05 kHz states some 80 ms more
    // than it plays, one at 8 kHz 200 ms. Four of its frames (or 2,048 samples for a codec
    // that does not say) and a twentieth of a second, whichever is more.
    constexpr int kUnknownFrameSamples = 2048;
    constexpr int kPaddedFrames = 4;
    const AVCodecParameters* par = stream->stream() ? stream->stream()->codecpar : nullptr;
    const int frameSamples = par && par->frame_size > 0 ? par->frame_size : kUnknownFrameSamples;
    const int rate = par && par->sample_rate > 0 ? par->sample_rate : stream->audioOutputFormat().sample_rate;
    const int64_t slack = std::max<int64_t>(
        ob.den / ob.num / 20, av_rescale_q(int64_t(kPaddedFrames) * frameSamples, AVRational {1, rate}, ob));
    if (knownEnd <= 0 || dataEnd + slack >= std::min(wanted, knownEnd)) {
        return;
    }
    fftime none = AV_NOPTS_VALUE;
    audioRanOutAt_.compare_exchange_strong(none, av_rescale_q(dataEnd, ob, AV_TIME_BASE_Q) - start_time());
}

void LMFFMedia::noteUndecoded(const LMFFMediaStream* stream, int64_t at, fftime length)
{
    if (!stream || at == AV_NOPTS_VALUE) {
        return;
    }
    // Damage a little apart is one stretch for the person.
    constexpr fftime kJoin = 500000;
    const fftime from
        = std::max<fftime>(av_rescale_q(at, stream->timebase(), AV_TIME_BASE_Q) - start_time(), 0);
    const fftime to = from + std::max<fftime>(length, 1);
    undecoded_.update([&](std::vector<Span>& spans) {
        for (Span& span : spans) {
            if (from <= span.to + kJoin && to + kJoin >= span.from) {
                span.from = std::min(span.from, from);
                span.to = std::max(span.to, to);
                return;
            }
        }
        if (spans.size() < kMostSpans) {
            spans.push_back({from, to});
        }
    });
}

fm::EffectImage LMFFMedia::subtitleAtTime(fftime t) const
{
    const LMFFMediaStream* s = subtitleStream();
    if (!s || s->subtitleImage().isNull() || s->framePts() == AV_NOPTS_VALUE) {
        return {};
    }
    const int64_t ts = toStreamTime(s, t + start_time());
    if (ts > s->framePts() && ts < s->framePts() + s->frameDuration()) {
        return s->subtitleImage();
    }
    return {};
}

std::optional<QString> LMFFMedia::subtitleStringAtTime(fftime t)
{
    LMFFMediaStream* s = subtitleStream();
    if (!s) {
        return std::nullopt;
    }
    const int64_t ts = toStreamTime(s, t + start_time());
    auto endsBefore = [&] {
        return !s->assFrame() || s->framePts() == AV_NOPTS_VALUE || s->framePts() + s->frameDuration() < ts;
    };
    // A media that reads no other stream ahead of its pictures (an export's) reads nothing
    // for its text here: the text is the one read with the pictures.
    const bool readsAhead = !hasVideo() || !disableCacheVideo();
    while (readsAhead && endsBefore()) {
        if (!forwardStream(s)) {
            break;
        }
    }
    const auto ass = s->assFrame();
    if (ass && s->framePts() != AV_NOPTS_VALUE && ts > s->framePts()
        && ts < s->framePts() + s->frameDuration()) {
        return ass->dialogString();
    }
    return std::nullopt;
}

std::shared_ptr<LMAssFrame> LMFFMedia::readNextSubtitle()
{
    LMFFMediaStream* s = subtitleStream();
    if (!s) {
        return nullptr;
    }
    s->clearAssFrame();
    while (!s->assFrame()) {
        if (!forwardNextPacket()) {
            break;
        }
    }
    return s->assFrame();
}

LMFFImage::Ptr LMFFMedia::readNextPacketInStream(LMFFMediaStream* stream)
{
    if (!stream) {
        return nullptr;
    }
    for (int i = 0; i < kPacketRounds && !stream->hasPacket(); ++i) {
        if (!forwardStream(stream)) {
            break;
        }
    }
    LMFFImage::Ptr packet = stream->popFirstRawPacket();
    if (packet) {
        packet->setPkt_time_offset(start_time());
        packet->setPkt_display_time(movie_position());
    }
    return packet;
}

LMFFImage::Ptr LMFFMedia::readNextVideoPacket()
{
    return readNextPacketInStream(videoStream());
}

LMFFImage::Ptr LMFFMedia::readNextAudioPacket()
{
    return readNextPacketInStream(audioStream());
}

void LMFFMedia::thumbnailAtTime(
    fftime t, fftime currentTime, const std::function<void(const ff::SharedFrame&)>& block)
{
    if (!videoStream()) {
        return;
    }
    seek(t);
    const ff::SharedFrame frame = videoFrameAtTime(t);
    if (block) {
        block(frame);
    }
    seek(currentTime);
}

bool LMFFMedia::videoReachedTarget(fftime target)
{
    LMFFMediaStream* v = hasVideo() ? videoStream() : nullptr;
    if (!v || copy_video_stream()) {
        return true;
    }
    return pictureShownIsKnown(v, lastDueTick(v, target));
}

bool LMFFMedia::seekContainer(fftime target, fftime seekTime)
{
    AVFormatContext* ctx = formatContext();
    if (av_seek_frame(ctx, -1, seekTime, AVSEEK_FLAG_BACKWARD) >= 0) {
        return true;
    }
    const bool onlySubtitle = streams_.size() == 1 && streams_.front()->isSubtitle();
    for (int k = 0; k < kSeekRetries; ++k) {
        if (onlySubtitle && target == 0) {
            return avformat_seek_file(ctx, -1, 0, 0, 0, AVSEEK_FLAG_FRAME) >= 0;
        }
        if (av_seek_frame(ctx, -1, std::max(target, k * kSeekRetryStep), AVSEEK_FLAG_BACKWARD) >= 0) {
            return true;
        }
    }
    return false;
}

void LMFFMedia::restartStreams(fftime target)
{
    clearCacheVideoPackets();
    last_pts_ = AV_NOPTS_VALUE;
    succession_.restart();
    taken_.clear();
    clock_.forgetStreams();
    damageReached_ = target;
    audioRanOutAt_.store(AV_NOPTS_VALUE);
    for (const auto& s : streams_) {
        if (s->isOpen()) {
            s->seek(toStreamTime(s.get(), target));
        }
    }
}

void LMFFMedia::fillToTarget(fftime target, int mostPackets)
{
    // Decoders that work on several pictures at once hand them out some packets late, so
    // reading also goes on until the picture at the target has come out.
    // Past the end of the file only the decoders' last frames are still to come: a
    // target past the end is not read for without a bound.
    constexpr int kDrainsAtTheEnd = 256;
    int drains = 0;
    for (int read = 0; read < mostPackets; ++read) {
        if (last_pts_ != AV_NOPTS_VALUE && last_pts_ >= target && videoReachedTarget(target)) {
            break;
        }
        if (!forwardNextPacket() || (readEnded_ && ++drains > kDrainsAtTheEnd)) {
            break;
        }
    }
}

bool LMFFMedia::landedPastKeyPicture(fftime target)
{
    LMFFMediaStream* v = hasVideo() ? videoStream() : nullptr;
    const AVStream* st = v ? v->stream() : nullptr;
    // A cover picture comes once, before the sound, and never after a seek.
    if (!st || !v->isOpen() || !isEnableForwardPacket(v) || copy_video_stream()
        || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->start_time == AV_NOPTS_VALUE) {
        return false;
    }
    const int64_t tick = lastDueTick(v, target);
    if (tick < st->start_time) {
        return false; // before the video's first picture nothing is drawn
    }
    videoReachedTarget(target);
    const ff::SharedFrame shown = v->pictureAt(tick);
    return !shown || !shown->data[0] || !LMFFMediaStream::isDueBy(shown->pts, tick);
}

bool LMFFMedia::seekMayLandPastKeyPicture() const
{
    // An MPEG transport or program stream (a camcorder's .mts, a .mpg) has no index: its
    // seek finds the time of any packet. A QuickTime or MP4 movie's index finds the key
    // picture by the time it is decoded, which with B-pictures comes before the time it
    // is shown: a target in a gap just before a key picture (a phone's dropped picture)
    // finds that key picture, though the picture shown there is an earlier one.
    const QString format = source_ ? source_->formatName() : QString();
    return format == "mpegts" || format == "mpeg" || format.startsWith("mov,");
}

bool LMFFMedia::seekByKeyPictures(fftime target)
{
    const LMFileMeasure* measure = source_ ? source_->measure().get() : nullptr;
    const LMKeyPicture* key = measure ? measure->keyAtOrBeforeElseFirst(target) : nullptr;
    if (!key || av_seek_frame(formatContext(), -1, key->pos, AVSEEK_FLAG_BYTE) < 0) {
        return false;
    }
    clock_.restartAt(key->pos);
    skipPicturesBefore_ = key->picturePos;
    // From the key picture forward to the exact one: at most the span between two key
    // pictures is read and decoded.
    fillToTarget(target, std::numeric_limits<int>::max());
    return true;
}

void LMFFMedia::seek(fftime t)
{
    AVFormatContext* ctx = formatContext();
    const fftime target = lm_add_sat(start_time(), t);
    restartStreams(target);
    skipPicturesBefore_ = -1;
    if (!ctx) {
        return;
    }
    // A stream without an index is sought by the key pictures its measurement listed.
    if (seekByKeyPictures(target)) {
        return;
    }
    const QString format = source_->formatName();
    const fftime seekTime = format == "rm" ? target - kRmSeekLead : std::max<fftime>(target, 0);
    seekContainer(target, seekTime);
    if (format == "asf" && forwardNextPacket()) {
        for (int j = 0; j < kSeekRetries && last_pts_ != AV_NOPTS_VALUE && last_pts_ > target; ++j) {
            av_seek_frame(ctx, -1, std::max<fftime>(target - j * kAsfBackOff, 0), AVSEEK_FLAG_BACKWARD);
            if (!forwardNextPacket()) {
                break;
            }
        }
    }
    fillToTarget(target);
    // A seek can land past the key picture that the target's picture is decoded from
    // (seekMayLandPastKeyPicture). The decoder then gives nothing before the key picture
    // it landed on, which comes after the target, or not at all. Read again from further
    // back, the distance doubling, and from the start at last: an MPEG stream's first
    // byte (it has no header there: a byte seek resynchronises on its packets).
    const bool mayLandPast = seekMayLandPastKeyPicture();
    const bool byteSeeks = format == "mpegts" || format == "mpeg";
    for (fftime back = kKeyPictureBackOff; mayLandPast && landedPastKeyPicture(target); back *= 2) {
        const fftime from = target - back;
        const bool fromStart = from <= std::max<fftime>(start_time(), 0);
        restartStreams(target);
        if (!fromStart) {
            av_seek_frame(ctx, -1, from, AVSEEK_FLAG_BACKWARD);
        } else if (!byteSeeks || av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
            av_seek_frame(ctx, -1, std::max<fftime>(start_time(), 0), AVSEEK_FLAG_BACKWARD);
        }
        fillToTarget(target);
        if (fromStart) {
            break;
        }
    }
    if (format == "mp3" && hasAudio()) {
        LMFFMediaStream* a = audioStream();
        while (a->outputSamples() == 0 && forwardNextPacket()) { }
    }
}
