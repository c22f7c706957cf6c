#include "QuorvinMedia/demux/LMReadableLength.h"

#include <algorithm>
#include <cstring>

namespace {

// What one look reads: the second before the time it asks about.
constexpr fftime kLook = 1000000;
// A look reads past other streams' packets until one lies this far beyond its time.
constexpr fftime kPastOthers = 10000000;
// A length guessed from the bit rate is measured by reading the file through up to this
// many bytes; past them the guess stands.
constexpr int64_t kMostBytesReadThrough = int64_t(256) << 20;

bool isAttachedPicture(const AVStream* st)
{
    return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

fftime toMicroseconds(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

// The stream's first time stamp, in microseconds.
fftime streamStart(const AVFormatContext* context, const AVStream* st)
{
    if (st->start_time != AV_NOPTS_VALUE) {
        return toMicroseconds(st->start_time, st->time_base);
    }
    return context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
}

fftime claimedLength(const AVFormatContext* context, const AVStream* st)
{
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        return toMicroseconds(st->duration, st->time_base);
    }
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        const fftime start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        return std::max<fftime>(context->duration - (streamStart(context, st) - start), 0);
    }
    return 0;
}

// MP4, MOV and their kin: every sample is in the index.
bool indexesEverySample(const AVFormatContext* context)
{
    return context->iformat && std::strncmp(context->iformat->name, "mov,", 4) == 0;
}

// Where the stream's first sample lying past the end of the file begins, from its
// start; -1 when every sample lies within the file.
fftime firstSampleOutside(const AVFormatContext* context, AVStream* st, int64_t fileSize)
{
    const int count = avformat_index_get_entries_count(st);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(st, i);
        if (entry && entry->pos + entry->size > fileSize) {
            return std::max<fftime>(
                toMicroseconds(entry->timestamp, st->time_base) - streamStart(context, st), 0);
        }
    }
    return -1;
}

void rewind(AVFormatContext* context)
{
    const fftime start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    if (av_seek_frame(context, -1, start, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(context, -1, start, 0);
    }
}

// Where the stream's packets end, read (not decoded) from where `reader` stands (a file
// opened and not yet read on: its start) to the end of the file, in microseconds from the
// stream's start; -1 when none has a time stamp or the file is larger than a read-through
// is worth.
fftime readThrough(const AVFormatContext* info, AVFormatContext* reader, int stream, int64_t fileSize)
{
    if (fileSize > kMostBytesReadThrough || stream >= int(reader->nb_streams)) {
        return -1;
    }
    const ff::Packet packet(av_packet_alloc());
    if (!packet) {
        return -1;
    }
    // A second demuxer, its header read and nothing more, times a stream without time
    // stamps by the guessed bit rate: it finds its streams' frames first, as the file's own
    // opening did.
    if (reader != info && avformat_find_stream_info(reader, nullptr) < 0) {
        return -1;
    }
    const AVStream* st = reader->streams[stream];
    fftime reached = -1;
    while (av_read_frame(reader, packet.get()) >= 0) {
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == stream && packet->size > 0 && ts != AV_NOPTS_VALUE) {
            reached = std::max(
                reached, toMicroseconds(ts + std::max<int64_t>(packet->duration, 0), st->time_base));
        }
        av_packet_unref(packet.get());
    }
    return reached < 0 ? -1 : std::max<fftime>(reached - streamStart(info, info->streams[stream]), 0);
}

// Where the data of a stream that does not reach `claimed` ends, searched back by halves.
fftime reachesTo(
    const AVFormatContext* info, AVFormatContext* reader, int stream, fftime t, int* error = nullptr);

fftime searchBack(const AVFormatContext* context, AVFormatContext* reader, int stream, fftime claimed)
{
    return lm_search_back(claimed - kLook, [&](fftime t) { return reachesTo(context, reader, stream, t); });
}

} // namespace

int lm_best_stream(AVFormatContext* context, AVMediaType type)
{
    if (!context) {
        return -1;
    }
    const int best = av_find_best_stream(context, type, -1, -1, nullptr, 0);
    if (best >= 0 && !isAttachedPicture(context->streams[best])) {
        return best;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* st = context->streams[i];
        if (st->codecpar->codec_type == type && !isAttachedPicture(st)) {
            return int(i);
        }
    }
    return -1;
}

fftime lm_search_back(fftime notReached, const std::function<fftime(fftime)>& reachesTo)
{
    fftime reached = 0; // reached for certain
    while (notReached - reached > kLook) {
        const fftime middle = reached + (notReached - reached) / 2;
        const fftime r = reachesTo(middle);
        if (r >= middle) {
            reached = middle;
        } else if (r > 0) {
            return r;
        } else {
            notReached = middle - kLook;
        }
    }
    return std::max(reached, reachesTo(std::max<fftime>(notReached, 1)));
}

fftime lm_stream_reaches_to(AVFormatContext* context, int stream, fftime t, int* error)
{
    return reachesTo(context, context, stream, t, error);
}

namespace {

// The look of lm_stream_reaches_to, its times those of `info`'s streams, its reads those
// of `reader` (the same file's streams, in the same order).
fftime reachesTo(const AVFormatContext* info, AVFormatContext* reader, int stream, fftime t, int* error)
{
    if (!info || !reader || stream < 0 || stream >= int(info->nb_streams)
        || stream >= int(reader->nb_streams)) {
        return 0;
    }
    AVFormatContext* context = reader;
    const AVStream* ours = info->streams[stream];
    const fftime start = streamStart(info, ours);
    const fftime target = start + t;
    // A demuxer that cannot seek there is read from where it stands: slower, as true.
    av_seek_frame(context, -1, std::max<fftime>(target - kLook, start), AVSEEK_FLAG_BACKWARD);
    const ff::Packet packet(av_packet_alloc());
    if (!packet) {
        return 0;
    }
    bool any = false;
    fftime reached = start;
    for (;;) {
        const int err = av_read_frame(context, packet.get());
        if (err < 0) {
            if (error && err != AVERROR_EOF) {
                *error = err;
            }
            break;
        }
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const AVStream* st = packet->stream_index >= 0 && packet->stream_index < int(context->nb_streams)
            ? context->streams[packet->stream_index]
            : nullptr;
        bool done = false;
        if (st && ts != AV_NOPTS_VALUE) {
            if (packet->stream_index == stream) {
                if (packet->size > 0) {
                    any = true;
                    reached = std::max(
                        reached, toMicroseconds(ts + std::max<int64_t>(packet->duration, 0), st->time_base));
                    done = reached >= target;
                }
            } else {
                done = toMicroseconds(ts, st->time_base) > target + kPastOthers;
            }
        }
        av_packet_unref(packet.get());
        if (done) {
            break;
        }
    }
    if (!any) {
        return 0;
    }
    return std::clamp<fftime>(reached - start, 1, std::max<fftime>(t, 1));
}

} // namespace

ff::FormatInput lm_look_aside(const AVFormatContext* context)
{
    if (!context || !context->iformat || !context->url || !*context->url
        || (context->ctx_flags & AVFMTCTX_NOHEADER) || indexesEverySample(context)) {
        return {};
    }
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, context->url, context->iformat, nullptr) < 0) {
        return {};
    }
    ff::FormatInput aside(raw);
    if (aside->nb_streams != context->nb_streams) {
        return {};
    }
    for (unsigned i = 0; i < aside->nb_streams; ++i) {
        if (aside->streams[i]->codecpar->codec_type != context->streams[i]->codecpar->codec_type) {
            return {};
        }
    }
    return aside;
}

LMStreamLength lm_readable_length(
    AVFormatContext* context, int stream, int64_t fileSize, bool verifyStart, AVFormatContext* reader)
{
    AVFormatContext* looks = reader ? reader : context;
    LMStreamLength length;
    if (!context || stream < 0 || stream >= int(context->nb_streams)) {
        return length;
    }
    AVStream* st = context->streams[stream];
    length.stream = stream;
    length.claimed = claimedLength(context, st);
    if (fileSize < 0 && context->pb) {
        fileSize = avio_size(context->pb);
    }
    if (indexesEverySample(context) && avformat_index_get_entries_count(st) > 0 && fileSize >= 0) {
        const fftime outside = firstSampleOutside(context, st, fileSize);
        length.readable = outside < 0 ? length.claimed : std::min(outside, length.claimed);
        return length;
    }
    if (context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        // Guessed from the file's size and its first frames' bit rate, which a variable bit
        // rate, a silent start or a damaged stretch put far off (an ADTS AAC of 12 s
        // starting with silence is told as 346 s): measured by reading it through. No
        // header said it, so nothing is shorter than said.
        const fftime measured = readThrough(context, looks, stream, fileSize);
        if (looks == context) {
            rewind(context);
        }
        if (measured >= 0) {
            length.claimed = measured;
            length.readable = measured;
            return length;
        }
    }
    const bool fromHeader = context->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
    if (!fromHeader || length.claimed <= 0) {
        // Measured by the demuxer from the data (or not known): what stands is whether
        // any of it reads.
        if (!verifyStart) {
            length.readable = length.claimed;
            return length;
        }
        const fftime first
            = reachesTo(context, looks, stream, std::min(length.claimed > 0 ? length.claimed : kLook, kLook));
        length.readable = first > 0 ? std::max(length.claimed, first) : 0;
        if (looks == context) {
            rewind(context);
        }
        return length;
    }
    const fftime atEnd = reachesTo(context, looks, stream, length.claimed);
    if (atEnd + LMStreamLength::kSlack >= length.claimed) {
        length.readable = length.claimed;
    } else if (atEnd > 0) {
        length.readable = atEnd;
    } else {
        length.readable = searchBack(context, looks, stream, length.claimed);
    }
    if (looks == context) {
        rewind(context);
    }
    return length;
}
