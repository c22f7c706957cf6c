/*
 * Maps a packet to the stream it continues, through a list of container ids and the streams they
 * carry on. While learning, take() first lets learn() extend that list; linkOf() then turns the
 * packet's stream into a carried stream and a generation. What is remembered for that carried
 * stream tells whether the packet is late, opens a newer generation or simply goes on. When a
 * generation changes, the older stream's last PES are parsed straight from the file's bytes,
 * beside the demuxer. Packets must come in reading order, and restart() belongs after every seek.
 */
#include "QuorvinMedia/demux/LMStreamSuccession.h"

#include "QuorvinMedia/demux/LMReadableLength.h"

#include <algorithm>
#include <cstring>

namespace {

// Asked of both sides in learn(): subtitles, data and cover pictures neither carry a stream on nor
// are carried on.
bool isSoundOrPicture(const AVStream* st)
{
    const AVMediaType type = st->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO)
        && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The program whose table lists the stream now; null when none does.
const AVProgram* programListing(const AVFormatContext* context, int index)
{
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        const AVProgram* program = context->programs[p];
        const unsigned* first = program->stream_index;
        const unsigned* last = first + program->nb_stream_indexes;
        if (std::find(first, last, unsigned(index)) != last) {
            return program;
        }
    }
    return nullptr;
}

bool lists(const AVProgram* program, int index)
{
    const unsigned* first = program->stream_index;
    const unsigned* last = first + program->nb_stream_indexes;
    return std::find(first, last, unsigned(index)) != last;
}

// Only grows, so values already held stay. Streams can appear while the file is read, so the sizes
// are not known beforehand.
template <typename T> void growTo(std::vector<T>& values, size_t size, T value)
{
    if (values.size() < size) {
        values.resize(size, value);
    }
}

} // namespace

LMStreamSuccession::LMStreamSuccession(int known)
    : learning_(true)
    , known_(std::max(known, 0))
{ }

LMStreamSuccession::LMStreamSuccession(std::vector<LMStreamSuccessor> successors)
    : successors_(std::move(successors))
{ }

// The generation is the place of the stream's id among the successors of the same stream, in the
// order they were found. With successors (id 257, stream 0), (258, 1) and (259, 0), the stream
// with id 259 is generation 2 of stream 0. A stream whose id is not in the list is generation 0 of
// itself.
LMStreamSuccession::Link LMStreamSuccession::linkOf(const AVFormatContext* context, int index) const
{
    if (successors_.empty() || index < 0 || index >= int(context->nb_streams)) {
        return {index, 0};
    }
    const int id = context->streams[index]->id;
    for (size_t i = 0; i < successors_.size(); ++i) {
        if (successors_[i].id != id) {
            continue;
        }
        const int stream = successors_[i].stream;
        const auto before = std::count_if(successors_.begin(), successors_.begin() + std::ptrdiff_t(i),
            [stream](const LMStreamSuccessor& s) { return s.stream == stream; });
        return {stream, int(before) + 1};
    }
    return {index, 0};
}

int LMStreamSuccession::carries(const AVFormatContext* context, int index) const
{
    return context ? linkOf(context, index).stream : index;
}

int LMStreamSuccession::carrierOf(const AVFormatContext* context, int stream, int generation) const
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const Link link = linkOf(context, int(i));
        if (link.stream == stream && link.generation == generation) {
            return int(i);
        }
    }
    return -1;
}

int LMStreamSuccession::take(AVFormatContext* context, const AVPacket& packet, std::vector<ff::Packet>* tail)
{
    const int index = packet.stream_index;
    if (!context || index < 0 || index >= int(context->nb_streams)) {
        return index;
    }
    if (learning_) {
        growTo(met_, size_t(index) + 1, false);
        growTo(program_, size_t(index) + 1, -1);
        if (!met_[size_t(index)]) {
            met_[size_t(index)] = true;
            learn(context, index);
        }
        // A stream met before its service's table was read: its service once one lists it.
        if (program_[size_t(index)] < 0) {
            const AVProgram* program = programListing(context, index);
            program_[size_t(index)] = program ? program->id : -1;
        }
    }
    const Link link = linkOf(context, index);
    if (link.stream < 0) {
        return index;
    }
    growTo(newest_, size_t(link.stream) + 1, 0);
    growTo(last_, size_t(link.stream) + 1, Last {});
    // Both references are taken after the vectors have grown, since growing may move their
    // elements.
    int& newest = newest_[size_t(link.stream)];
    Last& last = last_[size_t(link.stream)];
    if (link.generation < newest) {
        return -1;
    }
    // After restart() no place or time is remembered, so a successor met first after a seek brings
    // no tail.
    if (link.generation > newest && tail && last.dts != AV_NOPTS_VALUE && last.pos >= 0) {
        // Its successor's first packet: what the demuxer holds of the stream carried on.
        constexpr int64_t kPastTheFirst = int64_t(256) << 10;
        const int before = carrierOf(context, link.stream, newest);
        const AVStream* from = before >= 0 ? context->streams[before] : nullptr;
        // The bytes are parsed as transport packets and last.dts is compared as a 90 kHz time, so
        // both the format and the time base must fit.
        if (from && context->iformat && std::strcmp(context->iformat->name, "mpegts") == 0
            && from->time_base.num == 1 && from->time_base.den == 90000) {
            // Reads 256 KiB past the successor's first packet, as the older stream's last packets
            // may be interleaved with it. When that packet has no position, the range is empty and
            // so is the tail.
            const int64_t to = packet.pos >= 0 ? lm_add_sat(packet.pos, kPastTheFirst) : last.pos;
            *tail = lm_transport_stream_tail(context->pb, from->id, last.pos, to, last.dts);
            const AVRational tb = context->streams[link.stream]->time_base;
            for (ff::Packet& p : *tail) {
                av_packet_rescale_ts(p.get(), from->time_base, tb);
                p->stream_index = link.stream;
            }
        }
    }
    // The newer stream starts with no place or time of its own; otherwise the maximum below could
    // hold on to a higher time of the older one.
    if (link.generation > newest) {
        last = Last {};
    }
    newest = link.generation;
    if (packet.pos >= 0) {
        last.pos = packet.pos;
    }
    const int64_t dts = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (dts != AV_NOPTS_VALUE) {
        // The highest time is kept, so a packet with a lower one does not let the tail repeat what
        // was already handed out.
        last.dts = last.dts == AV_NOPTS_VALUE ? dts : std::max(last.dts, dts);
    }
    return link.stream;
}

// Looks among the streams found at opening for one of the same type and program whose packets have
// come, but which the program now lists neither directly nor through a successor. If a table that
// listed video 0 and sound 1 now lists video 2 and sound 3, stream 2 carries on 0 and stream 3
// carries on 1. If 0 is still listed, 2 carries on nothing.
void LMStreamSuccession::learn(const AVFormatContext* context, int index)
{
    const AVStream* st = context->streams[index];
    const AVProgram* program = programListing(context, index);
    program_[size_t(index)] = program ? program->id : -1;
    if (!program || !isSoundOrPicture(st)
        || std::any_of(successors_.begin(), successors_.end(),
            [st](const LMStreamSuccessor& s) { return s.id == st->id; })) {
        return;
    }
    // Whether the stream or one carrying it on is listed by the program now.
    const auto listed = [&](int stream) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (int(i) != index && linkOf(context, int(i)).stream == stream && lists(program, int(i))) {
                return true;
            }
        }
        return false;
    };
    int carried = -1;
    for (int r = 0; r < std::min(known_, int(context->nb_streams)); ++r) {
        const AVStream* other = context->streams[r];
        // A stream that itself carries another on is no candidate, so links never chain: a third
        // video becomes generation 2 of the first, not generation 1 of the second.
        if (r == index || linkOf(context, r).stream != r || size_t(r) >= met_.size() || !met_[size_t(r)]
            || program_[size_t(r)] != program->id || !isSoundOrPicture(other)
            || other->codecpar->codec_type != st->codecpar->codec_type || listed(r)) {
            continue;
        }
        // Of several the table no longer lists, the one of the same codec.
        if (carried < 0
            || (other->codecpar->codec_id == st->codecpar->codec_id
                && context->streams[carried]->codecpar->codec_id != st->codecpar->codec_id)) {
            // The lowest index is taken first; a later one replaces it only if it has the new
            // stream's codec and the one held does not.
            carried = r;
        }
    }
    if (carried >= 0) {
        successors_.push_back({st->id, carried});
    }
}

namespace {

constexpr int kTsPacket = 188;
constexpr int64_t kClockWrap = int64_t(1) << 33;

// A PES header's time stamp (5 bytes, 33 bits with marker bits).
int64_t pesTime(const uint8_t* p)
{
    // The bytes give 3, 8, 7, 8 and 7 bits, with the marker bits shifted or masked away. For 21 00
    // 05 BF 21 (hex) that is 2 << 15, 191 << 7 and 16, together 90000, one second.
    return (int64_t(p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15
        | int64_t(p[3]) << 7 | int64_t(p[4] >> 1);
}

// A 33-bit time brought next to `near` (which may lie past the wrap, as a demuxer mends it).
int64_t nextTo(int64_t time, int64_t near)
{
    // Takes the shorter way round the clock. With near 100 ticks before the wrap and time 50, d
    // becomes 150 and the answer lies 50 ticks past the wrap; a d of half the clock or more counts
    // as a step back.
    int64_t d = (time - near % kClockWrap) % kClockWrap;
    d = d < 0 ? d + kClockWrap : d;
    return near + (d >= kClockWrap / 2 ? d - kClockWrap : d);
}

struct Pes {
    // Stays -1 for a PES whose start could not be read, which marks it to be left out.
    int64_t pos = -1;
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    std::vector<uint8_t> data;
};

} // namespace

std::vector<ff::Packet> lm_transport_stream_tail(
    AVIOContext* pb, int pid, int64_t from, int64_t to, int64_t after)
{
    // Bytes enough for several pictures of a broadcast's highest rate.
    constexpr int64_t kMostBytes = int64_t(8) << 20;
    std::vector<ff::Packet> out;
    if (!pb || !(pb->seekable & AVIO_SEEKABLE_NORMAL) || from < 0 || to <= from) {
        return out;
    }
    std::vector<uint8_t> bytes(size_t(std::min(to - from, kMostBytes)));
    const int64_t at = avio_tell(pb);
    int got = 0;
    if (avio_seek(pb, from, SEEK_SET) >= 0) {
        got = std::max(avio_read(pb, bytes.data(), int(bytes.size())), 0);
    }
    // Put back even when the read failed, because the demuxer goes on reading from this same pb.
    avio_seek(pb, at, SEEK_SET);
    std::vector<Pes> found;
    for (size_t i = 0; i + kTsPacket <= size_t(got);) {
        const uint8_t* p = bytes.data() + i;
        if (p[0] != 0x47) {
            ++i; // lost step: on to the next sync byte
            continue;
        }
        i += kTsPacket;
        const int packetPid = (p[1] & 0x1F) << 8 | p[2];
        const int control = (p[3] >> 4) & 3;
        size_t payload = 4;
        // Bit 2 announces an adaptation field, whose length byte comes first: a length of 7 puts
        // the payload at byte 12 and leaves 176 bytes. Bit 1 says there is a payload at all.
        if (control & 2) {
            payload += 1 + size_t(p[4]);
        }
        if (packetPid != pid || !(control & 1) || payload >= size_t(kTsPacket)) {
            continue;
        }
        const uint8_t* data = p + payload;
        size_t size = size_t(kTsPacket) - payload;
        if (p[1] & 0x40) {
            // A PES begins: its header's times, its data after the header.
            if (size < 9 || data[0] != 0 || data[1] != 0 || data[2] != 1 || size < 9 + size_t(data[8])) {
                // An empty entry stands for the unreadable start, so that the packets following it
                // are not appended to the PES before.
                found.push_back({});
                continue;
            }
            Pes pes;
            pes.pos = from + int64_t(p - bytes.data());
            // Value 2 means a pts alone, 3 a pts and a dts; with no dts the two are equal. The
            // size check above keeps both stamps within this packet.
            const int stamps = data[7] >> 6;
            if ((stamps & 2) && data[8] >= 5) {
                pes.pts = pesTime(data + 9);
                pes.dts = stamps == 3 && data[8] >= 10 ? pesTime(data + 14) : pes.pts;
            }
            const size_t header = 9 + size_t(data[8]);
            pes.data.assign(data + header, data + size);
            found.push_back(std::move(pes));
        } else if (!found.empty() && found.back().pos >= 0) {
            found.back().data.insert(found.back().data.end(), data, data + size);
        }
    }
    for (const Pes& pes : found) {
        // Times not above `after` were already handed out by the demuxer; a PES with no time
        // cannot be placed and is dropped too.
        if (pes.pos < 0 || pes.dts == AV_NOPTS_VALUE || pes.data.empty() || nextTo(pes.dts, after) <= after) {
            continue;
        }
        ff::Packet packet = ff::allocPacket();
        if (!packet || av_new_packet(packet.get(), int(pes.data.size())) < 0) {
            // Out of memory ends the tail early, keeping the packets made so far in order.
            break;
        }
        std::memcpy(packet->data, pes.data.data(), pes.data.size());
        packet->dts = nextTo(pes.dts, after);
        packet->pts = nextTo(pes.pts, after);
        packet->pos = pes.pos;
        out.push_back(std::move(packet));
    }
    return out;
}
