// Kept measurements: an entry of the measurements' folder as the store reads it, and the
// measurement it holds as the engine's opening uses it (each stream's length and whether
// it is cut, the clock's offset at bytes of the file, the key picture at times). A taken
// entry written again is taken again, and holds the same.
//
// The first byte of the input chooses what the rest is: even, a whole entry (its digest
// and tag as they come); odd, eight bytes of the file's size and then what follows an
// entry's tag and identity, to which the harness adds those and the digest, so that the
// values of a measurement are reached.
//
// Seeds: entries of measurements as files give them (a recording of two joined parts, one
// damaged in a stretch, a sound without an index, a cover picture), written by the harness
// itself.
#include "FuzzSupport.h"
#include "QuorvinMedia/demux/LMMeasureStore.h"

#include <QCryptographicHash>
#include <QDataStream>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr qsizetype kSizeBytes = 8;

LMFileIdentity identityOfSize(int64_t size)
{
    LMFileIdentity id;
    id.device = 0x803;
    id.inode = 4711;
    id.size = size;
    id.changed = 1700000000LL * 1000000000LL;
    return id;
}

// What an empty measurement writes: its best picture, best sound and key stream, and the
// counts of its streams, key pictures, clock steps, successors and damaged stretches.
constexpr qsizetype kEmptyMeasurementBytes = 3 * 4 + 5 * 4;

// An entry's bytes up to its measurement: those of an empty one, less its measurement,
// less its digest.
QByteArray headOf(const LMFileIdentity& id, const LMMeasureStore::Tag& tag)
{
    const QByteArray empty = LMMeasureStore::encode(id, LMFileMeasure {}, tag);
    const qsizetype digest = QCryptographicHash::hashLength(QCryptographicHash::Sha256);
    return empty.first(empty.size() - digest - kEmptyMeasurementBytes);
}

QByteArray withDigest(const QByteArray& body)
{
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha256);
}

// What the opening asks of a measurement, its answers summed where the optimiser cannot
// drop them (unsigned: the sum may wrap, the answers may not).
void use(const LMFileMeasure& m, const LMFileIdentity& id)
{
    uint64_t sum = 0;
    for (int i = -1; i <= int(m.streams.size()); ++i) {
        const LMStreamLength length = m.length(i);
        sum += uint64_t(length.cut()) + uint64_t(length.claimed) + uint64_t(length.readable);
    }
    sum += uint64_t(m.best(AVMEDIA_TYPE_VIDEO).readable) + uint64_t(m.best(AVMEDIA_TYPE_AUDIO).readable);
    LMFileClock clock;
    clock.setSteps(m.steps);
    const int64_t last = std::max<int64_t>(id.size, 1) - 1;
    for (const int64_t pos : {int64_t(0), last / 2, last, std::numeric_limits<int64_t>::max()}) {
        sum += uint64_t(clock.offsetAt(pos));
    }
    for (const LMClockSpan& d : m.damaged) {
        sum += uint64_t(d.to - d.from);
    }
    for (const fftime t : {std::numeric_limits<fftime>::min(), fftime(0), fftime(1000000),
             std::numeric_limits<fftime>::max()}) {
        if (const LMKeyPicture* key = m.keyAtOrBeforeElseFirst(t)) {
            sum += uint64_t(key->pos);
        }
    }
    [[maybe_unused]] volatile uint64_t kept = sum;
}

void writeSeeds(const QDir& dir)
{
    const LMMeasureStore::Tag tag = LMMeasureStore::Tag::current();
    const LMFileIdentity id = identityOfSize(int64_t(24) << 20);
    // Two parts of 12 s joined: a picture and a sound, key pictures, a step of the clock.
    LMFileMeasure joined;
    joined.streams
        = {{AVMEDIA_TYPE_VIDEO, true, 24000000, 24000000}, {AVMEDIA_TYPE_AUDIO, true, 24010000, 24010000}};
    joined.bestVideo = 0;
    joined.bestAudio = 1;
    joined.keyStream = 0;
    for (int i = 0; i < 48; ++i) {
        const int64_t pos = int64_t(i) * 524288;
        joined.keys.push_back({pos, pos + 188, 1400000 + fftime(i) * 500000});
    }
    joined.steps = {{int64_t(12) << 20, 12000000}};
    // A sound without an index: its points every half second, no step.
    LMFileMeasure sound;
    sound.streams = {{AVMEDIA_TYPE_AUDIO, true, 60000000, 60000000}};
    sound.bestAudio = 0;
    sound.keyStream = 0;
    for (int i = 0; i < 120; ++i) {
        sound.keys.push_back({int64_t(i) * 4000, int64_t(i) * 4000, fftime(i) * 500000});
    }
    // A recording with a stretch lost to damage, which keeps its time.
    LMFileMeasure damaged = joined;
    damaged.steps.clear();
    damaged.damaged = {{8000000, 9500000}};
    // A song with a cover picture, cut short: its header says more than its data holds.
    LMFileMeasure cut;
    cut.streams = {{AVMEDIA_TYPE_AUDIO, true, 180000000, 90000000}, {AVMEDIA_TYPE_VIDEO, false, 0, 0}};
    cut.bestAudio = 0;
    const struct {
        const char* name;
        const LMFileMeasure& measure;
    } seeds[] = {{"joined", joined}, {"sound", sound}, {"damaged", damaged}, {"cut", cut}};
    for (const auto& seed : seeds) {
        const QByteArray entry = LMMeasureStore::encode(id, seed.measure, tag);
        fuzz::writeFile(dir.filePath(QStringLiteral("%1-entry").arg(seed.name)), QByteArray(1, '\0') + entry);
        QByteArray size(kSizeBytes, '\0');
        std::memcpy(size.data(), &id.size, kSizeBytes);
        const qsizetype digest = QCryptographicHash::hashLength(QCryptographicHash::Sha256);
        const QByteArray measurement = entry.first(entry.size() - digest).mid(headOf(id, tag).size());
        fuzz::writeFile(dir.filePath(QStringLiteral("%1-values").arg(seed.name)),
            QByteArray(1, '\1') + size + measurement);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietLogs();
    fuzz::writeSeedsIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const LMMeasureStore::Tag tag = LMMeasureStore::Tag::current();
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    LMFileIdentity id = identityOfSize(int64_t(1) << 30);
    QByteArray entry;
    if ((data[0] & 1) == 0) {
        entry = rest;
    } else {
        if (rest.size() < kSizeBytes) {
            return 0;
        }
        std::memcpy(&id.size, rest.constData(), kSizeBytes);
        entry = withDigest(headOf(id, tag) + rest.mid(kSizeBytes));
    }
    const auto measure = LMMeasureStore::decode(entry, id, tag);
    if (!measure) {
        return 0;
    }
    use(*measure, id);
    // Written again, a taken entry is taken again.
    const auto again = LMMeasureStore::decode(LMMeasureStore::encode(id, *measure, tag), id, tag);
    if (!again || again->keys.size() != measure->keys.size() || again->steps.size() != measure->steps.size()
        || again->streams.size() != measure->streams.size()
        || again->damaged.size() != measure->damaged.size()) {
        std::abort();
    }
    return 0;
}
