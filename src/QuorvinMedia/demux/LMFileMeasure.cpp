#include "QuorvinMedia/demux/LMFileMeasure.h"

#include <algorithm>
#include <deque>

namespace {

// A length guessed from the bit rate is measured by reading the file through up to this
// many bytes; past them the guess stands.
constexpr int64_t kMostBytesReadThrough = int64_t(256) << 20;
// A time stamp this far from where its stream's last packet ended is a jump of the clock
// (a wrap the demuxer did not mend, the start of a recording joined on), not a gap.
constexpr fftime kClockJump = 10000000;
// Sound-only streams without an index are sought by points this far apart.
constexpr fftime kSoundKeySpacing = 500000;
// How far back the packets of the other streams are remembered, for where a key
// picture's reading must start.
constexpr fftime kRemembered = 10000000;
// A read through the file tells how far it has come about this many times, at most once
// each this many bytes.
constexpr int64_t kProgressSteps = 200;
constexpr int64_t kProgressBytes = int64_t(1) << 20;

fftime toMicroseconds(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

bool isSoundOrPicture(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)
        && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// One pass over every packet of the file, from where `reader` stands: where each stream's
// data begins and ends, and, for a file without an index, its key pictures and the steps
// of its clock. False when interrupted, or when `mostBytes` were read before the end.
class PacketPass {
public:
    PacketPass(AVFormatContext* reader, LMFileMeasure& measure, bool unindexed)
        : reader_(reader)
        , measure_(measure)
        , unindexed_(unindexed)
        , streams_(reader->nb_streams)
    { }

    bool run(int64_t mostBytes, int64_t fileSize, const LMMeasureControl& control)
    {
        const ff::Packet packet(av_packet_alloc());
        if (!packet) {
            return false;
        }
        const int64_t from = reader_->pb ? avio_tell(reader_->pb) : 0;
        const int64_t reportEvery = std::max(kProgressBytes, fileSize / kProgressSteps);
        int64_t reported = from;
        while (av_read_frame(reader_, packet.get()) >= 0) {
            take(*packet);
            av_packet_unref(packet.get());
            if (control.stopped()) {
                return false;
            }
            const int64_t at = reader_->pb ? avio_tell(reader_->pb) : 0;
            if (mostBytes > 0 && at - from > mostBytes) {
                return false;
            }
            if (fileSize > 0 && at - reported >= reportEvery) {
                reported = at;
                control.report(std::min(1.0, double(at) / double(fileSize)));
            }
        }
        return !control.stopped();
    }

    // Each measured stream's first time and where its data ends, continuous, in
    // microseconds; none when it had no packet.
    std::optional<std::pair<fftime, fftime>> reach(int stream) const
    {
        const Stream& s = streams_[size_t(stream)];
        if (!s.any) {
            return std::nullopt;
        }
        return std::make_pair(s.first, s.reached);
    }

private:
    struct Stream {
        bool any = false;
        fftime first = 0;
        fftime reached = 0;
        bool expecting = false;
        fftime expected = 0; // where its next packet's decoding time should be
        std::deque<std::pair<fftime, int64_t>> recent; // (time, byte) of its last packets
    };

    void take(const AVPacket& packet)
    {
        if (packet.stream_index < 0 || packet.stream_index >= int(streams_.size())) {
            return;
        }
        if (packet.pos >= 0) {
            lastPos_ = packet.pos;
        }
        const int64_t pos = packet.pos >= 0 ? packet.pos : lastPos_;
        const AVStream* st = reader_->streams[packet.stream_index];
        if (!isSoundOrPicture(st)) {
            return;
        }
        const int64_t decodeTs = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (decodeTs == AV_NOPTS_VALUE) {
            return;
        }
        Stream& s = streams_[size_t(packet.stream_index)];
        const fftime duration = toMicroseconds(std::max<int64_t>(packet.duration, 0), st->time_base);
        const fftime decodeAt = toMicroseconds(decodeTs, st->time_base);
        if (unindexed_ && s.expecting) {
            // The demuxer mends a wrap of the clock it can see coming; a clock that starts
            // again (recordings joined one after another) or jumps is made continuous
            // here, from this byte on, as the packets before it ran.
            const fftime delta = lm_add_sat(lm_add_sat(decodeAt, offset_), -s.expected);
            if (delta > kClockJump || delta < -kClockJump) {
                offset_ = lm_add_sat(offset_, -delta);
                measure_.steps.push_back({pos, offset_});
            }
        }
        const fftime continuous = lm_add_sat(decodeAt, offset_);
        s.expecting = true;
        s.expected = lm_add_sat(continuous, duration);
        const fftime shown = packet.pts != AV_NOPTS_VALUE
            ? lm_add_sat(toMicroseconds(packet.pts, st->time_base), offset_)
            : continuous;
        if (packet.size > 0) {
            s.first = s.any ? std::min(s.first, shown) : shown;
            s.reached
                = s.any ? std::max(s.reached, lm_add_sat(shown, duration)) : lm_add_sat(shown, duration);
            s.any = true;
        }
        if (!unindexed_) {
            return;
        }
        if (packet.stream_index == measure_.keyStream) {
            addKey(packet, pos, shown, st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO);
        } else {
            s.recent.emplace_back(shown, pos);
            while (!s.recent.empty() && s.recent.front().first < shown - kRemembered) {
                s.recent.pop_front();
            }
        }
    }

    void addKey(const AVPacket& packet, int64_t pos, fftime time, bool video)
    {
        if (video ? !(packet.flags & AV_PKT_FLAG_KEY)
                  : !measure_.keys.empty() && time < measure_.keys.back().time + kSoundKeySpacing) {
            return;
        }
        // The other streams' packets of its time and after may come before it in the file
        // (a multiplexer sends the sound a little ahead): reading starts at the first.
        int64_t start = pos;
        for (const Stream& other : streams_) {
            for (const auto& [t, at] : other.recent) {
                if (t >= time) {
                    start = std::min(start, at);
                    break;
                }
            }
        }
        measure_.keys.push_back({start, pos, time});
    }

    AVFormatContext* reader_;
    LMFileMeasure& measure_;
    bool unindexed_;
    std::vector<Stream> streams_;
    fftime offset_ = 0;
    int64_t lastPos_ = 0;
};

void seekToStart(AVFormatContext* context)
{
    const fftime start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    if (av_seek_frame(context, -1, start, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(context, -1, start, 0);
    }
}

} // namespace

LMStreamLength LMFileMeasure::length(int stream) const
{
    LMStreamLength out;
    if (stream < 0 || stream >= int(streams.size()) || !streams[size_t(stream)].measured) {
        return out;
    }
    out.stream = stream;
    out.claimed = streams[size_t(stream)].claimed;
    out.readable = streams[size_t(stream)].readable;
    return out;
}

fftime LMFileMeasure::offsetAt(int64_t pos) const
{
    const auto after = std::upper_bound(
        steps.begin(), steps.end(), pos, [](int64_t p, const LMClockStep& s) { return p < s.pos; });
    return after == steps.begin() ? 0 : std::prev(after)->offset;
}

const LMKeyPicture* LMFileMeasure::keyFor(fftime t) const
{
    if (keys.empty()) {
        return nullptr;
    }
    const auto after = std::upper_bound(
        keys.begin(), keys.end(), t, [](fftime v, const LMKeyPicture& k) { return v < k.time; });
    return after == keys.begin() ? &keys.front() : &*std::prev(after);
}

std::shared_ptr<const LMFileMeasure> lm_measure_file(
    AVFormatContext* info, AVFormatContext* reader, int64_t fileSize, const LMMeasureControl& control)
{
    if (!info || !reader || reader->nb_streams < info->nb_streams) {
        return nullptr;
    }
    auto measure = std::make_shared<LMFileMeasure>();
    measure->streams.resize(info->nb_streams);
    measure->bestVideo = lm_best_stream(info, AVMEDIA_TYPE_VIDEO);
    measure->bestAudio = lm_best_stream(info, AVMEDIA_TYPE_AUDIO);
    if (fileSize < 0 && reader->pb) {
        fileSize = avio_size(reader->pb);
    }
    for (unsigned i = 0; i < info->nb_streams; ++i) {
        LMStreamFacts& facts = measure->streams[i];
        facts.type = info->streams[i]->codecpar->codec_type;
        facts.measured = isSoundOrPicture(info->streams[i]);
        facts.claimed = facts.measured ? lm_claimed_length(info, info->streams[i]) : 0;
    }
    const bool unindexed = lm_is_unindexed_stream(info);
    const bool guessed = info->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    if (unindexed || guessed) {
        // Every packet read once, over all the streams together.
        measure->keyStream
            = unindexed ? (measure->bestVideo >= 0 ? measure->bestVideo : measure->bestAudio) : -1;
        PacketPass pass(reader, *measure, unindexed);
        const bool whole = pass.run(unindexed ? 0 : kMostBytesReadThrough, fileSize, control);
        if (control.stopped()) {
            return nullptr;
        }
        if (whole) {
            for (unsigned i = 0; i < info->nb_streams; ++i) {
                LMStreamFacts& facts = measure->streams[i];
                const auto reach = pass.reach(int(i));
                if (!facts.measured) {
                    continue;
                }
                // No header said it (or a clock that starts again said it wrong): what the
                // data holds is both.
                const fftime start = lm_stream_start(info, info->streams[i]);
                facts.readable = reach ? std::max<fftime>(reach->second - start, 0) : 0;
                facts.claimed = facts.readable;
            }
            std::stable_sort(measure->keys.begin(), measure->keys.end(),
                [](const LMKeyPicture& a, const LMKeyPicture& b) { return a.time < b.time; });
            return measure;
        }
        // Larger than a read-through is worth: the guess stands, once its start reads.
        measure->keys.clear();
        measure->steps.clear();
        measure->keyStream = -1;
        seekToStart(reader);
    }
    for (unsigned i = 0; i < info->nb_streams; ++i) {
        LMStreamFacts& facts = measure->streams[i];
        if (!facts.measured) {
            continue;
        }
        if (control.stopped()) {
            return nullptr;
        }
        const LMStreamLength length = lm_stream_length_by_looks(info, reader, int(i), fileSize);
        facts.claimed = length.claimed;
        facts.readable = length.readable;
    }
    if (control.stopped()) {
        return nullptr;
    }
    return measure;
}

LMStreamLength lm_readable_length(AVFormatContext* context, int stream, int64_t fileSize)
{
    const auto measure = lm_measure_file(context, context, fileSize);
    if (context) {
        seekToStart(context);
    }
    return measure ? measure->length(stream) : LMStreamLength {};
}
