#include "QuorvinMedia/demux/LMReadableLength.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// What one look reads: the second before the time it asks about.
constexpr fftime kLook = 1000000;
// A look reads past other streams' packets until one lies this far beyond its time.
constexpr fftime kPastOthers = 10000000;
// A header whose length the data reaches past is read on from there for at most this
// many bytes; past them the header's length stands.
constexpr int64_t kMostBytesReadOn = int64_t(256) << 20;

bool interrupted(const AVFormatContext* context)
{
    const AVIOInterruptCB& cb = context->interrupt_callback;
    return cb.callback && cb.callback(cb.opaque) != 0;
}

bool isAttachedPicture(const AVStream* st)
{
    return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

fftime toMicroseconds(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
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
                toMicroseconds(entry->timestamp, st->time_base) - lm_stream_start(context, st), 0);
        }
    }
    return -1;
}

// The error of a read of the file itself that failed (not its end, not an interruption);
// 0 when none did.
int fileReadError(const AVFormatContext* context)
{
    const int error = context && context->pb ? context->pb->error : 0;
    return error < 0 && error != AVERROR_EOF && error != AVERROR_EXIT ? error : 0;
}

// A read of the file that failed, from `at` (microseconds from the stream's start): the
// first one kept in `error`.
void noteReadError(LMReadError* error, const AVFormatContext* context, fftime at)
{
    const int code = fileReadError(context);
    if (error && error->code == 0 && code != 0) {
        error->code = code;
        error->at = std::max<fftime>(at, 0);
    }
}

// Where each stream's packets reach, read (not decoded) from where `reader` stands to
// the end of the file or `mostBytes` further, in microseconds from the stream's start;
// nothing when the read stopped at `mostBytes`, or failed before the end (`error`).
std::optional<fftime> readOn(
    const AVFormatContext* info, AVFormatContext* reader, int stream, int64_t mostBytes, LMReadError* error)
{
    const ff::Packet packet(av_packet_alloc());
    if (!packet || !reader->pb) {
        return std::nullopt;
    }
    const int64_t from = avio_tell(reader->pb);
    const AVStream* st = reader->streams[stream];
    const fftime start = lm_stream_start(info, info->streams[stream]);
    fftime reached = -1;
    while (av_read_frame(reader, packet.get()) >= 0) {
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == stream && packet->size > 0 && ts != AV_NOPTS_VALUE) {
            reached = std::max(reached,
                toMicroseconds(lm_add_sat(ts, std::max<int64_t>(packet->duration, 0)), st->time_base));
        }
        av_packet_unref(packet.get());
        if (avio_tell(reader->pb) - from > mostBytes) {
            return std::nullopt;
        }
    }
    if (fileReadError(reader) != 0) {
        noteReadError(error, reader, reached - start);
        return std::nullopt;
    }
    if (reached < 0) {
        return std::nullopt;
    }
    return std::max<fftime>(reached - start, 0);
}

// Where the data of a stream that does not reach `claimed` ends, searched back by halves.
fftime reachesTo(
    const AVFormatContext* info, AVFormatContext* reader, int stream, fftime t, int* error = nullptr);

// A look of lm_stream_length_by_looks, a read of the file that failed kept in `error`.
fftime look(const AVFormatContext* info, AVFormatContext* reader, int stream, fftime t, LMReadError* error)
{
    const fftime reached = reachesTo(info, reader, stream, t);
    noteReadError(error, reader, t - kLook);
    return reached;
}

fftime searchBack(
    const AVFormatContext* context, AVFormatContext* reader, int stream, fftime claimed, LMReadError* error)
{
    return lm_search_back(claimed - kLook, [&](fftime t) { return look(context, reader, stream, t, error); });
}

} // namespace

int lm_best_stream(AVFormatContext* context, AVMediaType type, int related)
{
    if (!context) {
        return -1;
    }
    const AVProgram* program
        = related >= 0 ? av_find_program_from_stream(context, nullptr, related) : nullptr;
    const auto inProgram = [&](unsigned index) {
        return !program
            || std::find(program->stream_index, program->stream_index + program->nb_stream_indexes, index)
            != program->stream_index + program->nb_stream_indexes;
    };
    // FFmpeg looks beyond the program when it has no stream of the type: not here.
    int best = av_find_best_stream(context, type, -1, program ? related : -1, nullptr, 0);
    if (best < 0 || isAttachedPicture(context->streams[best]) || !inProgram(unsigned(best))) {
        best = -1;
        for (unsigned i = 0; i < context->nb_streams && best < 0; ++i) {
            const AVStream* st = context->streams[i];
            if (st->codecpar->codec_type == type && !isAttachedPicture(st) && inProgram(i)) {
                best = int(i);
            }
        }
    }
    if (best < 0 || type != AVMEDIA_TYPE_VIDEO) {
        return best;
    }
    // FFmpeg takes the first of pictures it ranks alike (a multiplex's services, a
    // recording's screen and camera): of those marked alike, the largest picture.
    const auto marks = [](const AVStream* st) {
        return st->disposition & (AV_DISPOSITION_DEFAULT | AV_DISPOSITION_VISUAL_IMPAIRED);
    };
    const auto area = [](const AVStream* st) {
        return int64_t(std::max(st->codecpar->width, 0)) * std::max(st->codecpar->height, 0);
    };
    const AVStream* chosen = context->streams[best];
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* st = context->streams[i];
        if (st->codecpar->codec_type == type && !isAttachedPicture(st) && inProgram(i)
            && marks(st) == marks(chosen) && area(st) > area(chosen)) {
            best = int(i);
            chosen = st;
        }
    }
    return best;
}

std::optional<std::set<int>> lm_largest_picture_service(AVFormatContext* context)
{
    if (!context || context->nb_programs < 2) {
        return std::nullopt;
    }
    int best = lm_best_stream(context, AVMEDIA_TYPE_VIDEO);
    if (best < 0) {
        best = lm_best_stream(context, AVMEDIA_TYPE_AUDIO);
    }
    const AVProgram* program = best >= 0 ? av_find_program_from_stream(context, nullptr, best) : nullptr;
    if (!program) {
        return std::nullopt;
    }
    std::set<int> streams;
    for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
        if (program->stream_index[i] < context->nb_streams) {
            streams.insert(int(program->stream_index[i]));
        }
    }
    return streams;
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
    const fftime start = lm_stream_start(info, ours);
    const fftime target = lm_add_sat(start, t);
    // A demuxer that cannot seek there is read from where it stands: slower, as true.
    av_seek_frame(context, -1, std::max<fftime>(lm_add_sat(target, -kLook), start), AVSEEK_FLAG_BACKWARD);
    const ff::Packet packet(av_packet_alloc());
    if (!packet) {
        return 0;
    }
    bool any = false;
    fftime reached = start;
    for (;;) {
        const int err = av_read_frame(context, packet.get());
        if (err < 0) {
            // A read of the file that failed, whatever the demuxer made of it.
            const int failed = fileReadError(context) != 0 ? fileReadError(context) : err;
            if (error && failed != AVERROR_EOF) {
                *error = failed;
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
                    reached = std::max(reached,
                        toMicroseconds(
                            lm_add_sat(ts, std::max<int64_t>(packet->duration, 0)), st->time_base));
                    done = reached >= target;
                }
            } else {
                done = toMicroseconds(ts, st->time_base) > lm_add_sat(target, kPastOthers);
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

int lm_read_packet(AVFormatContext* context, AVPacket* packet, int* passedOver)
{
    // Each failed read moves a demuxer on by what it searched (64 KB for a transport
    // stream): this many of them in a row is no stretch of damage but a file of it.
    constexpr int kMostInARow = 4096;
    AVIOContext* pb = context->pb;
    for (int tries = 0;; ++tries) {
        const int64_t before = pb ? avio_tell(pb) : -1;
        const int err = av_read_frame(context, packet);
        // A demuxer may take a read of the file that failed for its end.
        if (err < 0 && pb && pb->error < 0 && pb->error != AVERROR_EOF) {
            return pb->error;
        }
        if (err >= 0 || err == AVERROR_EOF || err == AVERROR_EXIT || !pb || tries >= kMostInARow
            || avio_tell(pb) <= before || avio_feof(pb) || interrupted(context)) {
            return err;
        }
        if (passedOver) {
            ++*passedOver;
        }
    }
}

fftime lm_stream_start(const AVFormatContext* context, const AVStream* st)
{
    if (st->start_time != AV_NOPTS_VALUE) {
        return toMicroseconds(st->start_time, st->time_base);
    }
    return context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
}

fftime lm_claimed_length(const AVFormatContext* context, const AVStream* st)
{
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        return toMicroseconds(st->duration, st->time_base);
    }
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        const fftime start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        return std::max<fftime>(lm_add_sat(context->duration, -(lm_stream_start(context, st) - start)), 0);
    }
    return 0;
}

bool lm_indexes_every_sample(const AVFormatContext* context)
{
    return context && context->iformat && std::strncmp(context->iformat->name, "mov,", 4) == 0;
}

bool lm_is_unindexed_stream(const AVFormatContext* context)
{
    return context && context->iformat
        && (std::strcmp(context->iformat->name, "mpegts") == 0
            || std::strcmp(context->iformat->name, "mpeg") == 0);
}

ff::FormatInput lm_look_aside(const AVFormatContext* context, const AVIOInterruptCB& interrupt)
{
    if (!context || !context->iformat || !context->url || !*context->url
        || (context->ctx_flags & AVFMTCTX_NOHEADER) || lm_indexes_every_sample(context)) {
        return {};
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        return {};
    }
    raw->interrupt_callback = interrupt;
    // A failed open frees the context.
    if (avformat_open_input(&raw, context->url, context->iformat, nullptr) < 0) {
        return {};
    }
    ff::FormatInput aside(raw);
    // Its streams found once, as the file's own opening found them: a stream without time
    // stamps is timed by its frames.
    if (avformat_find_stream_info(aside.get(), nullptr) < 0 || aside->nb_streams != context->nb_streams) {
        return {};
    }
    for (unsigned i = 0; i < aside->nb_streams; ++i) {
        if (aside->streams[i]->codecpar->codec_type != context->streams[i]->codecpar->codec_type) {
            return {};
        }
    }
    return aside;
}

void lm_find_missing_picture_sizes(AVFormatContext* context, const AVIOInterruptCB& interrupt)
{
    // Probing reads this far for them: stills a minute apart, within a radio service's
    // few megabytes of sound.
    constexpr int64_t kProbeFor = int64_t(120) * AV_TIME_BASE;
    constexpr int64_t kProbeBytes = int64_t(64) << 20;
    const auto sizeMissing = [](const AVStream* st) {
        return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !isAttachedPicture(st)
            && (st->codecpar->width <= 0 || st->codecpar->height <= 0);
    };
    if (!lm_is_unindexed_stream(context) || !context->url || !*context->url
        || std::none_of(context->streams, context->streams + context->nb_streams, sizeMissing)) {
        return;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        return;
    }
    raw->interrupt_callback = interrupt;
    raw->max_analyze_duration = kProbeFor;
    raw->probesize = kProbeBytes;
    // A failed open frees the context.
    if (avformat_open_input(&raw, context->url, context->iformat, nullptr) < 0) {
        return;
    }
    const ff::FormatInput aside(raw);
    if (avformat_find_stream_info(aside.get(), nullptr) < 0 || aside->nb_streams != context->nb_streams) {
        return;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* found = aside->streams[i]->codecpar;
        if (sizeMissing(context->streams[i]) && found->codec_id == context->streams[i]->codecpar->codec_id
            && found->width > 0 && found->height > 0) {
            avcodec_parameters_copy(context->streams[i]->codecpar, found);
        }
    }
}

LMStreamLength lm_stream_length_by_looks(
    const AVFormatContext* info, AVFormatContext* looks, int stream, int64_t fileSize, LMReadError* error)
{
    LMStreamLength length;
    if (!info || !looks || stream < 0 || stream >= int(info->nb_streams)
        || stream >= int(looks->nb_streams)) {
        return length;
    }
    AVStream* st = info->streams[stream];
    length.stream = stream;
    length.claimed = lm_claimed_length(info, st);
    if (fileSize < 0 && looks->pb) {
        fileSize = avio_size(looks->pb);
    }
    if (lm_indexes_every_sample(info) && avformat_index_get_entries_count(st) > 0 && fileSize >= 0) {
        const fftime outside = firstSampleOutside(info, st, fileSize);
        length.readable = outside < 0 ? length.claimed : std::min(outside, length.claimed);
        return length;
    }
    const bool fromHeader = info->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
    if (!fromHeader || length.claimed <= 0) {
        // Measured by the demuxer from the data (or not known): what stands is whether
        // any of it reads.
        const fftime first
            = look(info, looks, stream, std::min(length.claimed > 0 ? length.claimed : kLook, kLook), error);
        length.readable = first > 0 ? std::max(length.claimed, first) : 0;
        return length;
    }
    const fftime atEnd = look(info, looks, stream, length.claimed, error);
    if (atEnd + LMStreamLength::kSlack >= length.claimed) {
        length.readable = length.claimed;
        // A header written before its recording ended: the data goes on well past it.
        if (look(info, looks, stream, lm_add_sat(length.claimed, 2 * kLook), error)
            > length.claimed + kLook) {
            if (const auto end = readOn(info, looks, stream, kMostBytesReadOn, error)) {
                length.readable = std::max(length.claimed, *end);
            }
        }
    } else if (atEnd > 0) {
        length.readable = atEnd;
    } else {
        length.readable = searchBack(info, looks, stream, length.claimed, error);
    }
    return length;
}
