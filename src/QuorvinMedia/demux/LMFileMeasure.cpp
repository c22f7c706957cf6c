#include "QuorvinMedia/demux/LMFileMeasure.h"

#include <algorithm>
#include <deque>
#include <limits>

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

// The steps of a file's one clock, as its packets are read: from a byte on, the time added
// to the demuxer's time stamps. Kept in byte order: the demuxer hands packets out of it (a
// transport stream's PES when it ends, with the byte where it began), and a packet's
// offset is the one in force at its byte, at the reading and at every later read.
class ClockSteps {
public:
    struct Step {
        int64_t pos = 0;
        fftime offset = 0;
        int id = 0;
        // Made continuous for the key stream (the pictures): another stream that found
        // the step first made its own sound continuous, a few of its frames off.
        bool settled = false;
    };

    // The index of the step in force at a byte; -1 before the first.
    int at(int64_t pos) const
    {
        const auto after = std::upper_bound(
            steps_.begin(), steps_.end(), pos, [](int64_t p, const Step& s) { return p < s.pos; });
        return int(after - steps_.begin()) - 1;
    }
    fftime offset(int index) const { return index < 0 ? 0 : steps_[size_t(index)].offset; }
    int id(int index) const { return index < 0 ? -1 : steps_[size_t(index)].id; }
    Step& operator[](int index) { return steps_[size_t(index)]; }
    int size() const { return int(steps_.size()); }

    // A step from `pos` on, after those before it; its index.
    int add(int64_t pos, fftime offset, bool settled)
    {
        const int index = at(pos) + 1;
        steps_.insert(steps_.begin() + index, {pos, offset, nextId_++, settled});
        return index;
    }

    std::vector<LMClockStep> steps() const
    {
        std::vector<LMClockStep> out;
        out.reserve(steps_.size());
        for (const Step& s : steps_) {
            out.push_back({s.pos, s.offset});
        }
        return out;
    }

private:
    std::vector<Step> steps_;
    int nextId_ = 0;
};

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
        while (lm_read_packet(reader_, packet.get()) >= 0) {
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
        bool timed = false; // a packet with a time stamp was met
        fftime decoded = 0; // the last one's decoding time, continuous
        // The same of the last packet whose time stamps are its PES's own (not guessed by
        // the demuxer from the packets before it, which may put one a picture ahead).
        fftime stamped = std::numeric_limits<fftime>::min();
        fftime end = 0; // where it ends: where the next one's decoding time should be
        fftime spacing = 0; // between its last two decoding times: a packet's length when it says none
        int step = -1; // the id of the clock's step in force at its byte
        int64_t pos = -1; // the byte of its last packet that said where it lies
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

    void take(const AVPacket& packet, int index)
    {
        if (packet.pos >= 0) {
            lastPos_ = packet.pos;
        }
        // Its times are in its own stream's time base (a stream carried on's last packets:
        // in that one's).
        const AVStream* st = reader_->streams[packet.stream_index];
        if (!measure_.streams[size_t(index)].measured) {
            return;
        }
        Stream& s = streams_[size_t(index)];
        // A packet that says no byte (a program stream's picture, cut out of a PES with
        // others) lies in the PES its stream's last packet saying one began.
        const int64_t pos = packet.pos >= 0 ? packet.pos : s.pos >= 0 ? s.pos : lastPos_;
        if (packet.pos >= 0) {
            s.pos = packet.pos;
        }
        const int64_t decodeTs = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (decodeTs == AV_NOPTS_VALUE) {
            return;
        }
        const bool stamped = packet.pos >= 0 && packet.pts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE;
        const bool key = index == measure_.keyStream;
        const fftime duration = toMicroseconds(std::max<int64_t>(packet.duration, 0), st->time_base);
        const fftime decodeAt = toMicroseconds(decodeTs, st->time_base);
        int step = clock_.at(pos);
        if (unindexed_ && s.timed) {
            const fftime at = lm_add_sat(decodeAt, clock_.offset(step));
            // Over a step another stream found, this stream's clock starts again there too:
            // only within the steps it stands between is it judged.
            if (clock_.id(step) == s.step
                && ((stamped && at < s.stamped) || at > lm_add_sat(fileEnd(), kClockJump))) {
                step = join(s, pos, decodeAt, at, key);
            }
            if (key && clock_.id(step) != s.step && !clock_[step].settled) {
                settle(step, lm_add_sat(s.end, -lm_add_sat(decodeAt, clock_.offset(step))));
            }
        }
        const fftime offset = clock_.offset(step);
        const fftime continuous = lm_add_sat(decodeAt, offset);
        if (s.timed && s.step == clock_.id(step) && continuous > s.decoded) {
            s.spacing = continuous - s.decoded;
        }
        s.timed = true;
        s.decoded = continuous;
        if (stamped) {
            s.stamped = continuous;
        }
        s.end = lm_add_sat(continuous, duration > 0 ? duration : s.spacing);
        s.step = clock_.id(step);
        const fftime shown = packet.pts != AV_NOPTS_VALUE
            ? lm_add_sat(toMicroseconds(packet.pts, st->time_base), offset)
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
        if (key) {
            takeKeyStream(packet, st, pos, s, shown, duration);
        } else {
            s.recent.emplace_back(shown, pos);
            while (!s.recent.empty() && s.recent.front().first < shown - kRemembered) {
                s.recent.pop_front();
            }
        }
    }

    // Where the measured streams have reached, continuous: the file's clock.
    fftime fileEnd() const
    {
        fftime end = std::numeric_limits<fftime>::min();
        for (const Stream& s : streams_) {
            if (s.timed) {
                end = std::max(end, s.end);
            }
        }
        return end;
    }

    // The clock of the file goes back at this packet (at its byte or before), or jumps
    // ahead of every stream: the step of the join, made continuous for this stream where
    // it is the first to find it. A join another stream found at a later byte, whose
    // clock this packet already runs on, is moved back to this byte (its first packet in
    // the new clock to come out came out of byte order).
    int join(const Stream& s, int64_t pos, fftime decodeAt, fftime at, bool key)
    {
        const int next = clock_.at(pos) + 1;
        if (next < clock_.size()) {
            const fftime there = lm_add_sat(decodeAt, clock_[next].offset);
            if (std::abs(lm_add_sat(there, -s.end)) <= kClockJump) {
                clock_[next].pos = pos;
                return next;
            }
        }
        return clock_.add(pos, lm_add_sat(clock_.offset(next - 1), lm_add_sat(s.end, -at)), key);
    }

    // The key stream meets a step another stream found: the step is made continuous for
    // it, the packets already taken on it moved with it. A key stream that paused over
    // the join (`by` more than a jump) leaves the step as found.
    void settle(int step, fftime by)
    {
        ClockSteps::Step& found = clock_[step];
        found.settled = true;
        if (by == 0 || std::abs(by) > kClockJump) {
            return;
        }
        found.offset = lm_add_sat(found.offset, by);
        const int64_t until = step + 1 < clock_.size() ? clock_[step + 1].pos : INT64_MAX;
        for (Stream& s : streams_) {
            if (s.step == found.id) {
                s.decoded = lm_add_sat(s.decoded, by);
                s.stamped = lm_add_sat(s.stamped, by);
                s.end = lm_add_sat(s.end, by);
                s.reached = lm_add_sat(s.reached, by);
            }
            for (auto& [t, at] : s.recent) {
                if (at >= found.pos && at < until) {
                    t = lm_add_sat(t, by);
                }
            }
        }
    }

    void takeKeyStream(const AVPacket& packet, const AVStream* st, int64_t pos, const Stream& s, fftime shown,
        fftime duration)
    {
        const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (hasPendingKey_) {
            // An MPEG picture that came without its presentation time: with B-pictures it
            // is shown when the next picture that is not one is decoded (B-pictures come
            // with their time, equal to their decoding time).
            if (packet.pts == AV_NOPTS_VALUE || packet.pts != packet.dts) {
                keepPendingKey(s.decoded);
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
            pendingShownEnd_ = s.decoded;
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
    ClockSteps clock_;
    LMStreamSuccession succession_;
    int64_t lastPos_ = 0;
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

fftime LMFileMeasure::offsetAt(int64_t pos) const
{
    const auto after = std::upper_bound(
        steps.begin(), steps.end(), pos, [](int64_t p, const LMClockStep& s) { return p < s.pos; });
    return after == steps.begin() ? 0 : std::prev(after)->offset;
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

std::shared_ptr<const LMFileMeasure> lm_measure_file(
    AVFormatContext* info, AVFormatContext* reader, int64_t fileSize, const LMMeasureControl& control)
{
    if (!info || !reader || reader->nb_streams < info->nb_streams) {
        return nullptr;
    }
    // The streams found at its opening: a read of the same demuxer adds those that appear
    // later in the file.
    const unsigned known = info->nb_streams;
    auto measure = std::make_shared<LMFileMeasure>();
    measure->streams.resize(known);
    // A multiplex of services is measured for the one its clip plays.
    const std::optional<std::set<int>> program = lm_largest_picture_service(info);
    measure->bestVideo = lm_best_stream(info, AVMEDIA_TYPE_VIDEO);
    measure->bestAudio = lm_best_stream(info, AVMEDIA_TYPE_AUDIO, program ? *program->begin() : -1);
    if (fileSize < 0 && reader->pb) {
        fileSize = avio_size(reader->pb);
    }
    for (unsigned i = 0; i < known; ++i) {
        LMStreamFacts& facts = measure->streams[i];
        facts.type = info->streams[i]->codecpar->codec_type;
        facts.measured = isSoundOrPicture(info->streams[i]) && (!program || program->count(int(i)) > 0);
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
            for (unsigned i = 0; i < known; ++i) {
                LMStreamFacts& facts = measure->streams[i];
                const auto reach = pass.reach(int(i));
                // One carrying on another is measured as the one it carries on.
                facts.measured = facts.measured && carriesItself(*measure, info->streams[i]);
                if (!facts.measured) {
                    facts.claimed = 0;
                    continue;
                }
                // No header said it (or a clock that starts again said it wrong): what the
                // data holds is both.
                const fftime start = lm_stream_start(info, info->streams[i]);
                facts.readable = reach ? std::max<fftime>(reach->second - start, 0) : 0;
                facts.claimed = facts.readable;
            }
            measure->bestVideo = carriedOn(*measure, info, measure->bestVideo);
            measure->bestAudio = carriedOn(*measure, info, measure->bestAudio);
            std::stable_sort(measure->keys.begin(), measure->keys.end(),
                [](const LMKeyPicture& a, const LMKeyPicture& b) { return a.time < b.time; });
            return measure;
        }
        // Larger than a read-through is worth: the guess stands, once its start reads.
        measure->keys.clear();
        measure->steps.clear();
        measure->successors.clear();
        measure->keyStream = -1;
        seekToStart(reader);
    }
    for (unsigned i = 0; i < known; ++i) {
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
