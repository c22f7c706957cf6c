#pragma once
// LMStreamSuccession: which stream of a file each packet carries on, where a service
// replaces its streams partway.
//
// A TV recording's service may put its picture and sound on new streams from a point on
// (a programme boundary: the same service, new PIDs in its table): each new stream of a
// kind carries on the service's stream of that kind that its table no longer lists, and a
// clip of the service follows it through them, its picture and sound going on at their
// times. A stream that appears beside those still listed (a sound track added for a
// while) carries on none: it is a stream of its own, no part of the clip.
//
// Streams are numbered by the demuxer as it meets them, and a stream that appears partway
// is met at different points by readings that seek: a successor is kept by its container
// id (a transport stream's PID), and carries on a stream the file's opening found.
//
// The file's measurement (LMFileMeasure) reads it once from its first packet and finds the
// successors as the service's tables come (learning); every reading after it (LMFFMedia)
// takes them from the measurement. Both read a packet as the stream it carries on. A
// transport stream's demuxer hands a PES out when the next one of its PID begins, so the
// last pictures of a stream carried on come out only at the file's end: where its
// successor's first packet comes, they are read from the bytes before it (its tail) and
// come first, and their late copies at the end are passed over.
//
// Threads: a value, owned by the one reader of a demuxer context.

#include "QuorvinMedia/core/ff_ptr.h"

#include <vector>

struct LMStreamSuccessor {
    int id = 0; // the container's id of the stream that carries on (a PID)
    int stream = -1; // the index of the stream it carries on: one the file's opening found
};

class LMStreamSuccession {
public:
    // Finds the successors as the packets come, `known` the streams the file's opening
    // found (the only ones carried on).
    explicit LMStreamSuccession(int known);
    // Takes the successors found before (by the measurement), for a reading that may seek.
    explicit LMStreamSuccession(std::vector<LMStreamSuccessor> successors);

    // The stream whose packets `packet` (just read from `context`) carries: its own stream,
    // the one it carries on, or -1 for a late packet of a stream whose successor's packets
    // have come since the last restart(). When it is the first of a successor's since
    // then, `tail` gets the last packets of the stream it carries on that the demuxer
    // still holds, as that stream's (its index and time base), to be taken before it.
    int take(AVFormatContext* context, const AVPacket& packet, std::vector<ff::Packet>* tail = nullptr);
    // The stream `index` carries on (itself when none), by the successors found so far.
    int carries(const AVFormatContext* context, int index) const;
    // A reading sought elsewhere: the order of the packets met starts again.
    void restart()
    {
        newest_.clear();
        last_.clear();
    }

    const std::vector<LMStreamSuccessor>& successors() const { return successors_; }

private:
    struct Link {
        int stream = -1; // the stream it carries on
        int generation = 0; // 0: the stream itself; n: its n-th successor
    };
    // Where the stream carrying one on last came: its packet's byte and decoding time.
    struct Last {
        int64_t pos = -1;
        int64_t dts = AV_NOPTS_VALUE;
    };
    Link linkOf(const AVFormatContext* context, int index) const;
    // The index of the stream carrying `stream` on in its `generation`; -1 when none is.
    int carrierOf(const AVFormatContext* context, int stream, int generation) const;
    // A stream met for the first time while learning: the known stream it carries on.
    void learn(const AVFormatContext* context, int index);

    std::vector<LMStreamSuccessor> successors_;
    bool learning_ = false;
    int known_ = 0;
    std::vector<bool> met_; // by index: its first packet has come (learning)
    std::vector<int> program_; // by index: the id of the program listing it at its first packet
    std::vector<int> newest_; // by stream carried on: the newest generation met since a restart
    std::vector<Last> last_; // by stream carried on, since a restart
};

// The PES of transport stream PID `pid` read from the bytes [from, to) of `pb` (`from` the
// start of one of its PES) whose decoding time (90 kHz, brought next to `after` over the
// clock's wrap) comes after `after`, in order, each a packet of its PES's data and times;
// the last one however it ends (the end of the bytes ends it). `pb` is left where it was.
std::vector<ff::Packet> lm_transport_stream_tail(
    AVIOContext* pb, int pid, int64_t from, int64_t to, int64_t after);
