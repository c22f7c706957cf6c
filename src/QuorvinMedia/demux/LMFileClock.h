#pragma once
// LMFileClock: the one clock of a file without an index (an MPEG transport or program
// stream) and where each of its packets lies on it. The file's measurement feeds it every
// packet in the file's order and it finds the steps of the clock (LMFileMeasure keeps
// them); a reading of the file (LMFFMedia) is given those steps and asks it the offset of
// each packet it reads. Both place a packet by this one rule:
// - a packet lies at a byte: its own (where its PES began), else the byte where its
//   stream's last packet saying one began (a program stream's picture, cut out of a PES
//   with others), else the last byte any packet said;
// - its offset is the one of the step in force at that byte (0 before the first step),
//   added to its time stamps so that they run on continuously over the clock's jumps.
//
// Steps are kept in byte order: the demuxer hands packets out of it (a transport stream's
// PES when it ends, with the byte where it began), and a packet's offset is the one in
// force at its byte, at the measuring and at every later read. A step is decided once for
// all the streams (take()).
//
// Threads: its owner's.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_time.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

struct LMClockStep {
    int64_t pos = 0; // from this byte on (a packet's byte: where its PES began)
    fftime offset = 0; // added to the demuxer's time stamps, microseconds
};

// A stretch of a file's clock, microseconds.
struct LMClockSpan {
    fftime from = 0;
    fftime to = 0;
};

class LMFileClock {
public:
    // A time stamp this far from where its stream's last packet ended is a jump of the
    // clock (a wrap the demuxer did not mend, the start of a recording joined on), not a
    // gap.
    static constexpr fftime kClockJump = 10000000;

    // Measuring: a clock without steps yet, which finds them as it takes packets when
    // `findsSteps` (a file without an index; a file read through only for its length has
    // one clock as its demuxer gives it).
    explicit LMFileClock(bool findsSteps = false);
    // Reading: the steps a measurement found, in byte order, in place of those it had.
    void setSteps(const std::vector<LMClockStep>& steps);

    // The byte the packet lies at, a packet of `stream` (its own index, or that of the
    // stream it is read as); remembered for the packets after it.
    int64_t byteOf(const AVPacket& packet, int stream);
    // A seek: what each stream's packets said of their bytes is forgotten.
    void forgetStreams();
    // A seek to a byte: reading goes on from there.
    void restartAt(int64_t pos);
    // The offset in force at a byte.
    fftime offsetAt(int64_t pos) const;

    // A measured stream's packet placed on the clock.
    struct Placed {
        fftime offset = 0; // of the step in force at its byte
        fftime decoded = 0; // its decoding time, continuous, microseconds
        fftime duration = 0; // as it says, microseconds (0: it says none)
    };
    // Takes a packet of `stream`, being measured, lying at `byte` (byteOf), its time stamps
    // in `timeBase`. With steps to find: where the packet's stream goes back from the
    // times it stood at (parts joined one after another, whatever their length), or jumps
    // ahead of where every stream has reached, the clock steps there, made continuous for
    // that stream; a stream meeting a step another stream found runs on it, and the key
    // stream (`key`, the pictures) makes it continuous for itself. A jump ahead that the
    // next stream to meet it does not make (it goes on from where it stood) was the pause
    // of the stream that found it (a program stream's muxer writes the first picture after
    // a pause among the sound of its start): no step, the times placed on it moved back.
    // Where data was lost to damage between a stream's packet and its next, the clock
    // going on over it (its time ahead no further than the bytes between held at the
    // file's rate), the clock does not step: the packets after the loss keep their times.
    // None for a packet without a time stamp.
    std::optional<Placed> take(
        const AVPacket& packet, int stream, int64_t byte, AVRational timeBase, bool key);

    // Damage met as the packets were read, at `byte`: a read that failed and was read on
    // from, or a packet the demuxer found `broken` (its count of a stream's packets broke
    // off, as it also does at the seam of parts joined, which is no damage). The packets
    // taken after it are judged so.
    void noteDamage(int64_t byte, bool broken);
    // The stretches of the clock that damage met (continuous, in time order, near ones
    // joined): each from where the streams had reached when it was met to the first whole
    // packet lying after it (the end of the streams for damage at the end).
    std::vector<LMClockSpan> damage() const;
    // Where the streams taken have reached, continuous (0 before any).
    fftime reached() const;

    // Where the times placed before moved since the last call (the step they stood on made
    // continuous for another stream, or gone): those of the packets from byte `from` up to
    // `until`, and the times the streams in `streams` reached.
    struct Moved {
        int64_t from = 0;
        int64_t until = 0;
        fftime by = 0;
        std::vector<int> streams;
    };
    std::vector<Moved> takeMoved();

    // The steps, in byte order.
    std::vector<LMClockStep> steps() const;

private:
    struct Step {
        int64_t pos = 0;
        fftime offset = 0;
        int id = 0;
        // Made continuous for the key stream (the pictures): another stream that found
        // the step first made its own sound continuous, a few of its frames off.
        bool settled = false;
        // A jump ahead is the whole clock's once another stream makes it too; one that
        // another stream goes on over was the pause of the stream that found it.
        bool confirmed = true;
    };
    struct Stream {
        int64_t pos = -1; // the byte of its last packet that said where it lies
        bool timed = false; // a packet with a time stamp was taken
        fftime decoded = 0; // the last one's decoding time, continuous
        // The same of the last packet whose time stamps are its PES's own (not guessed by
        // the demuxer from the packets before it, which may put one a picture ahead).
        fftime ownStampedAt = std::numeric_limits<fftime>::min();
        fftime end = 0; // where it ends: where the next one's decoding time should be
        fftime spacing = 0; // between its last two decoding times: a packet's length when it says none
        int step = -1; // the id of the step in force at its byte
        int64_t taken = -1; // the byte of its last packet taken
    };

    Stream& stream(int index);
    // The index of the step in force at a byte; -1 before the first.
    int at(int64_t pos) const;
    fftime offset(int index) const { return index < 0 ? 0 : steps_[size_t(index)].offset; }
    int id(int index) const { return index < 0 ? -1 : steps_[size_t(index)].id; }
    // A step from `pos` on, after those before it; its index.
    int add(int64_t pos, fftime offset, bool settled);
    // Where the timed streams have reached, continuous: the file's clock.
    fftime fileEnd() const;
    // The step the stream's packet at `byte` runs on, once judged (take()).
    int judge(Stream& s, int64_t byte, fftime decodeAt, bool ownStamps, bool key);
    int join(const Stream& s, int64_t pos, fftime decodeAt, fftime at, bool key, bool ahead);
    // Whether the stream's packet goes on from where the stream stood, on its own step.
    bool goesOn(const Stream& s, fftime decodeAt, bool ownStamps) const;
    void settle(int step, fftime by);
    void refute(int step);
    // The times of the streams standing on step `from` moved by `by`, onto the step of id
    // `toStep`: those of its packets up to the step at index `until` (-1: to the end).
    void moveStreams(const Step& from, int until, fftime by, int toStep);
    // Whether the stream's jump ahead to `at` (its packet at `byte`) goes over data lost
    // to damage.
    bool lostBetween(const Stream& s, int64_t byte, fftime at) const;
    // A whole packet taken at `byte`, placed at `decoded`: the end of a damaged stretch
    // that lies before it.
    void endDamage(int64_t byte, fftime decoded);
    // A join of parts whose clock goes on from `at`: packets found broken just before it
    // were its seam, not damage.
    void forgiveSeam(fftime at);

    std::vector<Step> steps_;
    int nextId_ = 0;
    bool findsSteps_ = false;
    std::vector<Stream> streams_;
    int64_t lastPos_ = 0;
    std::vector<Moved> moved_;
    // Where the first packet taken lay, for the file's rate.
    int64_t firstByte_ = -1;
    fftime firstTime_ = 0;
    int64_t lastDamage_ = -1; // the byte of the last damage met
    std::vector<LMClockSpan> damage_;
    bool damageOpen_ = false; // the last stretch met has not ended yet
    bool onlyBroken_ = false; // the last stretch was met only as packets found broken
};
