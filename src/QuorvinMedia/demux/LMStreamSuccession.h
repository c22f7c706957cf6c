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
// takes them from the measurement. Both read a packet as the stream it carries on, and
// pass over a late packet of a stream already carried on by its successor (a demuxer
// hands a stream's last PES out only at the file's end).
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

    // The stream whose packets the packet of stream `index` of `context` carries: its own
    // index, the one it carries on, or -1 for a late packet of a stream whose successor's
    // packets have come since the last restart().
    int take(const AVFormatContext* context, int index);
    // The stream `index` carries on (itself when none), by the successors found so far.
    int carries(const AVFormatContext* context, int index) const;
    // A reading sought elsewhere: the order of the packets met starts again.
    void restart() { newest_.clear(); }

    const std::vector<LMStreamSuccessor>& successors() const { return successors_; }

private:
    struct Link {
        int stream = -1; // the stream it carries on
        int generation = 0; // 0: the stream itself; n: its n-th successor
    };
    Link linkOf(const AVFormatContext* context, int index) const;
    // A stream met for the first time while learning: the known stream it carries on.
    void learn(const AVFormatContext* context, int index);

    std::vector<LMStreamSuccessor> successors_;
    bool learning_ = false;
    int known_ = 0;
    std::vector<bool> met_; // by index: its first packet has come (learning)
    std::vector<int> program_; // by index: the id of the program listing it at its first packet
    std::vector<int> newest_; // by stream carried on: the newest generation met since a restart
};
