#include "QuorvinMedia/demux/LMFileClock.h"

#include "QuorvinMedia/demux/LMReadableLength.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// A jump ahead over damaged data is the clock going on when the bytes between held at
// least this part of what its time would at the file's rate (a still stretch of a
// picture compresses to less than the file's mean).
constexpr double kLeastHeldOfLost = 0.25;
// Damaged stretches this close are one for the person; at most this many are told.
constexpr fftime kDamageJoin = 500000;
// Packets found broken this close to a join of parts are its seam.
constexpr fftime kSeamReach = 1000000;
constexpr size_t kMostDamage = 256;

fftime toMicroseconds(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

} // namespace

LMFileClock::LMFileClock(bool findsSteps)
    : findsSteps_(findsSteps)
{ }

void LMFileClock::setSteps(const std::vector<LMClockStep>& steps)
{
    steps_.clear();
    steps_.reserve(steps.size());
    for (const LMClockStep& s : steps) {
        steps_.push_back({s.pos, s.offset, nextId_++, true, true});
    }
}

LMFileClock::Stream& LMFileClock::stream(int index)
{
    const size_t i = size_t(std::max(index, 0));
    if (streams_.size() <= i) {
        streams_.resize(i + 1);
    }
    return streams_[i];
}

int64_t LMFileClock::byteOf(const AVPacket& packet, int index)
{
    Stream& s = stream(index);
    if (packet.pos >= 0) {
        lastPos_ = packet.pos;
        s.pos = packet.pos;
        return packet.pos;
    }
    return s.pos >= 0 ? s.pos : lastPos_;
}

void LMFileClock::forgetStreams()
{
    for (Stream& s : streams_) {
        s.pos = -1;
    }
}

void LMFileClock::restartAt(int64_t pos)
{
    forgetStreams();
    lastPos_ = pos;
}

int LMFileClock::at(int64_t pos) const
{
    const auto after = std::upper_bound(
        steps_.begin(), steps_.end(), pos, [](int64_t p, const Step& s) { return p < s.pos; });
    return int(after - steps_.begin()) - 1;
}

fftime LMFileClock::offsetAt(int64_t pos) const
{
    return offset(at(pos));
}

int LMFileClock::add(int64_t pos, fftime offset, bool settled)
{
    const int index = at(pos) + 1;
    steps_.insert(steps_.begin() + index, {pos, offset, nextId_++, settled, true});
    return index;
}

std::vector<LMClockStep> LMFileClock::steps() const
{
    std::vector<LMClockStep> out;
    out.reserve(steps_.size());
    for (const Step& s : steps_) {
        out.push_back({s.pos, s.offset});
    }
    return out;
}

std::vector<LMFileClock::Moved> LMFileClock::takeMoved()
{
    return std::exchange(moved_, {});
}

fftime LMFileClock::fileEnd() const
{
    fftime end = std::numeric_limits<fftime>::min();
    for (const Stream& s : streams_) {
        if (s.timed) {
            end = std::max(end, s.end);
        }
    }
    return end;
}

std::optional<LMFileClock::Placed> LMFileClock::take(
    const AVPacket& packet, int index, int64_t byte, AVRational timeBase, bool key)
{
    const int64_t decodeTs = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (decodeTs == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    Stream& s = stream(index);
    // Its PES's own time stamps, not the demuxer's guess from the packets before it.
    const bool ownStamps = packet.pos >= 0 && packet.pts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE;
    Placed placed;
    placed.duration = toMicroseconds(std::max<int64_t>(packet.duration, 0), timeBase);
    const fftime decodeAt = toMicroseconds(decodeTs, timeBase);
    const int step = findsSteps_ && s.timed ? judge(s, byte, decodeAt, ownStamps, key) : at(byte);
    placed.offset = offset(step);
    placed.decoded = lm_add_sat(decodeAt, placed.offset);
    if (firstByte_ < 0) {
        firstByte_ = byte;
        firstTime_ = placed.decoded;
    }
    if (!(packet.flags & AV_PKT_FLAG_CORRUPT)) {
        endDamage(byte, placed.decoded);
    }
    s.taken = byte;
    if (s.timed && s.step == id(step) && placed.decoded > s.decoded) {
        s.spacing = placed.decoded - s.decoded;
    }
    s.timed = true;
    s.decoded = placed.decoded;
    if (ownStamps) {
        s.ownStampedAt = placed.decoded;
    }
    s.end = lm_add_sat(placed.decoded, placed.duration > 0 ? placed.duration : s.spacing);
    s.step = id(step);
    return placed;
}

int LMFileClock::judge(Stream& s, int64_t byte, fftime decodeAt, bool ownStamps, bool key)
{
    int step = at(byte);
    if (id(step) == s.step) {
        const fftime at = lm_add_sat(decodeAt, offset(step));
        const bool back = ownStamps && at < s.ownStampedAt;
        const bool ahead = !back && at > lm_add_sat(fileEnd(), kClockJump);
        if (back || (ahead && !lostBetween(s, byte, at))) {
            step = join(s, byte, decodeAt, at, key, ahead);
        }
    } else if (step >= 0 && !steps_[size_t(step)].confirmed) {
        // Over a step another stream found, this stream's clock starts again there too
        // (only within the steps it stands between is it judged), unless the step was a
        // jump ahead that this stream does not make: it goes on from where it stood, and
        // the stream that jumped had paused.
        if (goesOn(s, decodeAt, ownStamps)) {
            refute(step);
            step = at(byte);
        } else {
            steps_[size_t(step)].confirmed = true;
        }
    }
    if (key && step >= 0 && id(step) != s.step && !steps_[size_t(step)].settled) {
        settle(step, lm_add_sat(s.end, -lm_add_sat(decodeAt, offset(step))));
    }
    return step;
}

bool LMFileClock::goesOn(const Stream& s, fftime decodeAt, bool ownStamps) const
{
    fftime own = 0;
    for (const Step& step : steps_) {
        if (step.id == s.step) {
            own = step.offset;
        }
    }
    const fftime at = lm_add_sat(decodeAt, own);
    return !(ownStamps && at < s.ownStampedAt) && at <= lm_add_sat(s.end, kClockJump);
}

// A jump ahead one stream made alone: that stream paused. The step goes, and the times
// placed on it move back onto the clock in force before it.
void LMFileClock::refute(int step)
{
    const Step gone = steps_[size_t(step)];
    steps_.erase(steps_.begin() + step);
    const int until = step < int(steps_.size()) ? step : -1;
    moveStreams(gone, until, lm_add_sat(offset(step - 1), -gone.offset), id(step - 1));
}

void LMFileClock::moveStreams(const Step& from, int until, fftime by, int toStep)
{
    Moved moved;
    moved.from = from.pos;
    moved.until = until >= 0 ? steps_[size_t(until)].pos : INT64_MAX;
    moved.by = by;
    for (size_t i = 0; i < streams_.size(); ++i) {
        Stream& s = streams_[i];
        if (s.timed && s.step == from.id) {
            s.decoded = lm_add_sat(s.decoded, by);
            s.ownStampedAt = lm_add_sat(s.ownStampedAt, by);
            s.end = lm_add_sat(s.end, by);
            s.step = toStep;
            moved.streams.push_back(int(i));
        }
    }
    moved_.push_back(std::move(moved));
}

// The clock of the file goes back at this packet (at its byte or before), or jumps ahead
// of every stream (`ahead`; so far as the other streams are yet to show): the step of the
// join, made continuous for this stream where it is the first to find it. A join another stream found at a
// later byte, whose clock this packet already runs on, is moved back to this byte (its first packet in the
// new clock to come out came out of byte order).
int LMFileClock::join(const Stream& s, int64_t pos, fftime decodeAt, fftime at, bool key, bool ahead)
{
    const int next = this->at(pos) + 1;
    if (next < int(steps_.size())) {
        const fftime there = lm_add_sat(decodeAt, steps_[size_t(next)].offset);
        if (std::abs(lm_add_sat(there, -s.end)) <= kClockJump) {
            steps_[size_t(next)].pos = pos;
            return next;
        }
    }
    forgiveSeam(s.end);
    const int added = add(pos, lm_add_sat(offset(next - 1), lm_add_sat(s.end, -at)), key);
    steps_[size_t(added)].confirmed = !ahead;
    return added;
}

// The key stream meets a step another stream found: the step is made continuous for it,
// the times already placed on it moved with it. A key stream that paused over the join
// (`by` more than a jump) leaves the step as found.
void LMFileClock::settle(int step, fftime by)
{
    Step& found = steps_[size_t(step)];
    found.settled = true;
    if (by == 0 || std::abs(by) > kClockJump) {
        return;
    }
    found.offset = lm_add_sat(found.offset, by);
    moveStreams(found, step + 1 < int(steps_.size()) ? step + 1 : -1, by, found.id);
}

bool LMFileClock::lostBetween(const Stream& s, int64_t byte, fftime at) const
{
    if (lastDamage_ < s.taken || s.taken < 0 || firstByte_ < 0) {
        return false;
    }
    const double bytesRead = double(s.taken - firstByte_);
    const double timeRead = double(fileEnd() - firstTime_);
    if (bytesRead <= 0 || timeRead <= 0) {
        return false;
    }
    const double jumped = double(lm_add_sat(at, -s.end));
    return jumped * bytesRead / timeRead * kLeastHeldOfLost <= double(byte - s.taken);
}

void LMFileClock::noteDamage(int64_t byte, bool broken)
{
    // Parts joined byte for byte break the demuxer's count of each stream's packets at
    // the seam: the last packet of a part lying before a join is found broken.
    if (broken && at(byte) + 1 < int(steps_.size())) {
        return;
    }
    lastDamage_ = std::max(lastDamage_, byte);
    if (damageOpen_) {
        onlyBroken_ = onlyBroken_ && broken;
        return;
    }
    const fftime from = firstByte_ < 0 ? 0 : fileEnd();
    if (!damage_.empty() && from <= lm_add_sat(damage_.back().to, kDamageJoin)) {
        damage_.back().from = std::min(damage_.back().from, from);
        onlyBroken_ = onlyBroken_ && broken;
    } else if (damage_.size() < kMostDamage) {
        damage_.push_back({from, from});
        onlyBroken_ = broken;
    }
    damageOpen_ = true;
}

void LMFileClock::forgiveSeam(fftime at)
{
    if (damage_.empty() || !onlyBroken_ || at < lm_add_sat(damage_.back().from, -kSeamReach)
        || at > lm_add_sat(std::max(damage_.back().to, damage_.back().from), kSeamReach)) {
        return;
    }
    damage_.pop_back();
    damageOpen_ = false;
}

void LMFileClock::endDamage(int64_t byte, fftime decoded)
{
    if (!damageOpen_ || byte <= lastDamage_) {
        return;
    }
    damageOpen_ = false;
    LMClockSpan& last = damage_.back();
    last.to = std::max({last.to, last.from, decoded});
}

std::vector<LMClockSpan> LMFileClock::damage() const
{
    std::vector<LMClockSpan> out = damage_;
    if (damageOpen_ && !out.empty()) {
        out.back().to = std::max(out.back().to, fileEnd());
    }
    return out;
}

fftime LMFileClock::reached() const
{
    return firstByte_ < 0 ? 0 : fileEnd();
}
