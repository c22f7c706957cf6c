#include "QuorvinMedia/demux/LMFileMeasure.h"

#include <algorithm>
#include <deque>
#include <limits>

namespace {

// A length guessed from the bit rate is measured by reading the file through up to this
// many bytes; past them the guess stands.
constexpr int64_t kMostBytesReadThrough = int64_t(256) << 20;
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

// One pass over every packet of the file, from where `reader` stands: where each measured
// stream's data begins and ends, and, for a file without an index, its key pictures and
// the steps of its clock. False when interrupted, or when `mostBytes` were read before the
// end.
class PacketPass {
public:
    PacketPass(AVFormatContext* reader, LMFileMeasure& measure, bool unindexed)
        : reader_(reader)
        , measure_(measure)
        , unindexed_(unindexed)
        , streams_(measure.streams.size())
        , clock_(unindexed)
        , succession_(int(measure.streams.size()))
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
        for (;;) {
            // Damage read over lies after every packet before it.
            const int64_t readFrom = reader_->pb ? avio_tell(reader_->pb) : 0;
            int passedOver = 0;
            if (const int err = lm_read_packet(reader_, packet.get(), &passedOver); err < 0) {
                readError_ = err == AVERROR_EOF || err == AVERROR_EXIT ? 0 : err;
                break;
            }
            if (unindexed_ && passedOver > 0) {
                clock_.noteDamage(readFrom, false);
            }
            takeCarried(*packet);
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
        if (hasPendingKey_) {
            keepPendingKey(std::max(pendingKey_.time, pendingShownEnd_));
        }
        measure_.steps = clock_.steps();
        measure_.successors = succession_.successors();
        return !control.stopped();
    }

    // The stretches of the clock that damage met (LMFileClock::damage).
    std::vector<LMClockSpan> damage() const { return clock_.damage(); }
    // The error of a read of the file that failed before its end (0: none), and where the
    // streams had reached then, continuous.
    int readError() const { return readError_; }
    fftime reached() const { return clock_.reached(); }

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
        bool any = false; // a packet with data was met
        fftime first = 0;
        fftime reached = 0;
        std::deque<std::pair<fftime, int64_t>> recent; // (time, byte) of its last packets
    };

    // The packet as one of the stream it carries on: the streams its opening found, and
    // those carrying them on (a stream that appears later is numbered past them), the last
    // packets of a stream carried on before its successor's first.
    void takeCarried(const AVPacket& packet)
    {
        std::vector<ff::Packet> tail;
        const int index = succession_.take(reader_, packet, &tail);
        if (index < 0 || index >= int(streams_.size())) {
            return;
        }
        for (const ff::Packet& held : tail) {
            take(*held, index);
        }
        take(packet, index);
    }

    // A packet read as one of stream `index`'s.
    void take(const AVPacket& packet, int index)
    {
        const int64_t byte = clock_.byteOf(packet, index);
        if (!measure_.streams[size_t(index)].measured) {
            return;
        }
        if (unindexed_ && (packet.flags & AV_PKT_FLAG_CORRUPT)) {
            clock_.noteDamage(byte, true);
        }
        // Its times are in its own stream's time base (a stream carried on's last packets:
        // in that one's).
        const AVStream* st = reader_->streams[packet.stream_index];
        const bool key = index == measure_.keyStream;
        const std::optional<LMFileClock::Placed> placed
            = clock_.take(packet, index, byte, st->time_base, key);
        for (const LMFileClock::Moved& moved : clock_.takeMoved()) {
            follow(moved);
        }
        if (!placed) {
            return;
        }
        Stream& s = streams_[size_t(index)];
        const fftime shown = packet.pts != AV_NOPTS_VALUE
            ? lm_add_sat(toMicroseconds(packet.pts, st->time_base), placed->offset)
            : placed->decoded;
        if (packet.size > 0) {
            reachTo(s, shown, placed->duration);
        }
        if (!unindexed_) {
            return;
        }
        if (key) {
            takeKeyStream(packet, st, byte, shown, placed->duration, placed->decoded);
        } else {
            remember(s, shown, byte);
        }
    }

    static void reachTo(Stream& s, fftime shown, fftime duration)
    {
        const fftime end = lm_add_sat(shown, duration);
        s.first = s.any ? std::min(s.first, shown) : shown;
        s.reached = s.any ? std::max(s.reached, end) : end;
        s.any = true;
    }

    // The packets of the streams other than the key stream are remembered for a while,
    // for where a key picture's reading must start.
    static void remember(Stream& s, fftime shown, int64_t byte)
    {
        s.recent.emplace_back(shown, byte);
        while (!s.recent.empty() && s.recent.front().first < shown - kRemembered) {
            s.recent.pop_front();
        }
    }

    // The times the clock moved (a step made continuous for another stream, or gone) move
    // here too: the reach of the streams that stood on it, the packets remembered and, when
    // the key stream stood on it, the key pictures placed there.
    void follow(const LMFileClock::Moved& moved)
    {
        const auto within = [&moved](int64_t at) { return at >= moved.from && at < moved.until; };
        for (const int i : moved.streams) {
            if (i >= 0 && i < int(streams_.size())) {
                streams_[size_t(i)].reached = lm_add_sat(streams_[size_t(i)].reached, moved.by);
            }
            if (i != measure_.keyStream) {
                continue;
            }
            for (LMKeyPicture& key : measure_.keys) {
                if (within(key.picturePos)) {
                    key.time = lm_add_sat(key.time, moved.by);
                }
            }
            if (hasPendingKey_ && within(pendingKey_.picturePos)) {
                pendingKey_.time = lm_add_sat(pendingKey_.time, moved.by);
                pendingShownEnd_ = lm_add_sat(pendingShownEnd_, moved.by);
            }
        }
        for (Stream& s : streams_) {
            for (auto& [t, at] : s.recent) {
                if (within(at)) {
                    t = lm_add_sat(t, moved.by);
                }
            }
        }
    }

    void takeKeyStream(const AVPacket& packet, const AVStream* st, int64_t pos, fftime shown, fftime duration,
        fftime decoded)
    {
        const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (hasPendingKey_) {
            // An MPEG picture that came without its presentation time: with B-pictures it
            // is shown when the next picture that is not one is decoded (B-pictures come
            // with their time, equal to their decoding time).
            if (packet.pts == AV_NOPTS_VALUE || packet.pts != packet.dts) {
                keepPendingKey(decoded);
            } else {
                pendingShownEnd_ = std::max(pendingShownEnd_, lm_add_sat(shown, duration));
            }
        }
        if (video ? !(packet.flags & AV_PKT_FLAG_KEY)
                  : !measure_.keys.empty() && shown < measure_.keys.back().time + kSoundKeySpacing) {
            return;
        }
        // A picture that says no byte of its own (a program stream's, often) starts in the
        // PES the last one saying one began. Reading from there decodes from this picture
        // on; the pictures before it that begin there do not decode without theirs, and
        // are passed over.
        LMKeyPicture keyPicture {pos, pos, shown};
        if (video && packet.pts == AV_NOPTS_VALUE && st->codecpar->video_delay > 0) {
            pendingKey_ = keyPicture;
            hasPendingKey_ = true;
            pendingShownEnd_ = decoded;
            return;
        }
        keep(keyPicture);
    }

    void keepPendingKey(fftime time)
    {
        LMKeyPicture key = pendingKey_;
        hasPendingKey_ = false;
        key.time = time;
        keep(key);
    }

    void keep(LMKeyPicture key)
    {
        // The other streams' packets of its time and after may come before it in the file
        // (a multiplexer sends the sound a little ahead): reading starts at the first.
        for (const Stream& other : streams_) {
            for (const auto& [t, at] : other.recent) {
                if (t >= key.time) {
                    key.pos = std::min(key.pos, at);
                    break;
                }
            }
        }
        measure_.keys.push_back(key);
    }

    AVFormatContext* reader_;
    LMFileMeasure& measure_;
    bool unindexed_;
    std::vector<Stream> streams_;
    LMFileClock clock_;
    LMStreamSuccession succession_;
    int readError_ = 0;
    // A key picture whose presentation time is still to come. A flag beside a plain value,
    // not an optional: GCC 12 at -O3 takes an optional's copy for a read of unset bytes.
    LMKeyPicture pendingKey_;
    bool hasPendingKey_ = false;
    fftime pendingShownEnd_ = 0; // where the pictures after it end, shown
};

// Whether the stream carries on none found before it.
bool carriesItself(const LMFileMeasure& measure, const AVStream* st)
{
    return std::none_of(measure.successors.begin(), measure.successors.end(),
        [st](const LMStreamSuccessor& s) { return s.id == st->id; });
}

// The stream that `stream` carries on, else itself.
int carriedOn(const LMFileMeasure& measure, const AVFormatContext* info, int stream)
{
    if (stream < 0 || stream >= int(info->nb_streams)) {
        return stream;
    }
    const auto found = std::find_if(measure.successors.begin(), measure.successors.end(),
        [&](const LMStreamSuccessor& s) { return s.id == info->streams[stream]->id; });
    return found != measure.successors.end() ? found->stream : stream;
}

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

fftime LMFileMeasure::clockStart(const AVFormatContext* context) const
{
    for (const int stream : {keyStream, bestVideo, bestAudio}) {
        if (context && stream >= 0 && stream < int(context->nb_streams)) {
            return lm_stream_start(context, context->streams[stream]);
        }
    }
    return context && context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
}

const LMKeyPicture* LMFileMeasure::keyAtOrBeforeElseFirst(fftime t) const
{
    if (keys.empty()) {
        return nullptr;
    }
    const auto after = std::upper_bound(
        keys.begin(), keys.end(), t, [](fftime v, const LMKeyPicture& k) { return v < k.time; });
    return after == keys.begin() ? &keys.front() : &*std::prev(after);
}

namespace {

// The measurement's streams as the file's header finds them (its opening: a read of the
// same demuxer adds those that appear later in the file): their kinds, which are measured
// (a multiplex of services: those of the one its clip plays), what their header says they
// last, and the best picture and sound.
std::shared_ptr<LMFileMeasure> describeStreams(AVFormatContext* info)
{
    auto measure = std::make_shared<LMFileMeasure>();
    measure->streams.resize(info->nb_streams);
    // A multiplex of services is measured for the one its clip plays.
    const std::optional<std::set<int>> program = lm_largest_picture_service(info);
    measure->bestVideo = lm_best_stream(info, AVMEDIA_TYPE_VIDEO);
    measure->bestAudio = lm_best_stream(info, AVMEDIA_TYPE_AUDIO, program ? *program->begin() : -1);
    for (unsigned i = 0; i < info->nb_streams; ++i) {
        LMStreamFacts& facts = measure->streams[i];
        facts.type = info->streams[i]->codecpar->codec_type;
        facts.measured = isSoundOrPicture(info->streams[i]) && (!program || program->count(int(i)) > 0);
        facts.claimed = facts.measured ? lm_claimed_length(info, info->streams[i]) : 0;
    }
    return measure;
}

enum class ReadThrough { Whole, TooLong, Stopped };

// Every packet read once, over all the streams together: what the data holds is each
// stream's length, both claimed and readable (no header said it, or a clock that starts
// again said it wrong); for a file without an index, its key pictures and clock steps
// too. A file whose length was guessed is read up to kMostBytesReadThrough.
ReadThrough readThrough(AVFormatContext* info, AVFormatContext* reader, LMFileMeasure& measure,
    bool unindexed, int64_t fileSize, const LMMeasureControl& control)
{
    measure.keyStream = unindexed ? (measure.bestVideo >= 0 ? measure.bestVideo : measure.bestAudio) : -1;
    PacketPass pass(reader, measure, unindexed);
    const bool whole = pass.run(unindexed ? 0 : kMostBytesReadThrough, fileSize, control);
    if (control.stopped()) {
        return ReadThrough::Stopped;
    }
    if (!whole) {
        return ReadThrough::TooLong;
    }
    for (size_t i = 0; i < measure.streams.size(); ++i) {
        LMStreamFacts& facts = measure.streams[i];
        const auto reach = pass.reach(int(i));
        // One carrying on another is measured as the one it carries on.
        facts.measured = facts.measured && carriesItself(measure, info->streams[i]);
        if (!facts.measured) {
            facts.claimed = 0;
            continue;
        }
        const fftime start = lm_stream_start(info, info->streams[i]);
        facts.readable = reach ? std::max<fftime>(reach->second - start, 0) : 0;
        facts.claimed = facts.readable;
    }
    measure.bestVideo = carriedOn(measure, info, measure.bestVideo);
    measure.bestAudio = carriedOn(measure, info, measure.bestAudio);
    std::stable_sort(measure.keys.begin(), measure.keys.end(),
        [](const LMKeyPicture& a, const LMKeyPicture& b) { return a.time < b.time; });
    const fftime start = measure.clockStart(info);
    for (const LMClockSpan& d : pass.damage()) {
        measure.damaged.push_back(
            {std::max<fftime>(lm_add_sat(d.from, -start), 0), std::max<fftime>(lm_add_sat(d.to, -start), 0)});
    }
    // What was read before a read failed is all it holds for now.
    measure.readError = pass.readError();
    measure.readErrorAt = measure.readError ? std::max<fftime>(lm_add_sat(pass.reached(), -start), 0) : 0;
    return ReadThrough::Whole;
}

// Each measured stream's length by its header, its index and looks at its data; false
// when `control` stopped it.
bool measureByLooks(const AVFormatContext* info, AVFormatContext* reader, LMFileMeasure& measure,
    int64_t fileSize, const LMMeasureControl& control)
{
    for (size_t i = 0; i < measure.streams.size(); ++i) {
        LMStreamFacts& facts = measure.streams[i];
        if (!facts.measured) {
            continue;
        }
        if (control.stopped()) {
            return false;
        }
        LMReadError error;
        const LMStreamLength length = lm_stream_length_by_looks(info, reader, int(i), fileSize, &error);
        facts.claimed = length.claimed;
        facts.readable = length.readable;
        // The data read before the failure ends where its reads stopped working.
        const fftime failedAt = std::min(error.at, length.readable);
        if (error.code != 0 && (measure.readError == 0 || failedAt < measure.readErrorAt)) {
            measure.readError = error.code;
            measure.readErrorAt = failedAt;
        }
    }
    return !control.stopped();
}

} // namespace

std::shared_ptr<const LMFileMeasure> lm_measure_file(
    AVFormatContext* info, AVFormatContext* reader, int64_t fileSize, const LMMeasureControl& control)
{
    if (!info || !reader || reader->nb_streams < info->nb_streams) {
        return nullptr;
    }
    const std::shared_ptr<LMFileMeasure> measure = describeStreams(info);
    if (fileSize < 0 && reader->pb) {
        fileSize = avio_size(reader->pb);
    }
    const bool unindexed = lm_is_unindexed_stream(info);
    if (unindexed || info->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        switch (readThrough(info, reader, *measure, unindexed, fileSize, control)) {
        case ReadThrough::Whole:
            return measure;
        case ReadThrough::Stopped:
            return nullptr;
        case ReadThrough::TooLong:
            // Larger than a read-through is worth: the guess stands, once its start reads.
            measure->keys.clear();
            measure->steps.clear();
            measure->successors.clear();
            measure->damaged.clear();
            measure->keyStream = -1;
            seekToStart(reader);
            break;
        }
    }
    return measureByLooks(info, reader, *measure, fileSize, control) ? measure : nullptr;
}

LMStreamLength lm_readable_length(AVFormatContext* context, int stream, int64_t fileSize)
{
    const auto measure = lm_measure_file(context, context, fileSize);
    if (context) {
        seekToStart(context);
    }
    return measure ? measure->length(stream) : LMStreamLength {};
}
