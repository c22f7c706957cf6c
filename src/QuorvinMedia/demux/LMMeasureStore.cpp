#include "QuorvinMedia/demux/LMMeasureStore.h"

#include "platform/foundation/TemporaryRoot.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace LMMeasureStore {

namespace {

// Raised whenever what an entry holds, or how, changes.
constexpr uint32_t kFormat = 1;
constexpr quint32 kMagic = 0x464d4d53; // "FMMS"
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
constexpr QCryptographicHash::Algorithm kDigest = QCryptographicHash::Sha256;
// An entry larger than this is no entry of ours (a recording of many hours holds some
// hundred thousand key pictures, a few megabytes).
constexpr qint64 kMostEntryBytes = qint64(32) << 20;
// The folder is looked over for entries to let go once every this many entries written
// (the first one of a run among them).
constexpr int kLookOverEvery = 64;
const QString kSuffix = QStringLiteral(".measure");

std::atomic<int> written {0};

QString folderIn(const QString& cache)
{
    return cache.isEmpty()
        ? QString()
        : cache + QLatin1Char('/') + fm::TemporaryRoot::applicationId() + QStringLiteral("/measurements");
}

// The folder, made (private to the user) when it is not there yet; empty when it cannot be.
QString madeFolder()
{
    const QString path = folder();
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return {};
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The entries least recently read or written go until those left hold at most three
// quarters of kMostBytes, when they hold more than it.
void lookOver(const QString& path)
{
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(
        {QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo& entry : entries) {
        total += entry.size();
    }
    if (total <= kMostBytes) {
        return;
    }
    for (const QFileInfo& entry : entries) {
        if (total <= kMostBytes * 3 / 4) {
            break;
        }
        total -= entry.size();
        QFile::remove(entry.filePath());
    }
}

bool inFile(int64_t pos, const LMFileIdentity& id)
{
    return pos >= 0 && pos < std::max<int64_t>(id.size, 1);
}

// Whether the measurement's values hold together for a file of identity `id`.
bool holdsTogether(const LMFileMeasure& m, const LMFileIdentity& id)
{
    const int streams = int(m.streams.size());
    const auto stream = [streams](int i) { return i >= -1 && i < streams; };
    if (!stream(m.bestVideo) || !stream(m.bestAudio) || !stream(m.keyStream)
        || (!m.keys.empty() && m.keyStream < 0)) {
        return false;
    }
    for (const LMStreamFacts& s : m.streams) {
        if (s.type < AVMEDIA_TYPE_UNKNOWN || s.type >= AVMEDIA_TYPE_NB || s.claimed < 0 || s.readable < 0) {
            return false;
        }
    }
    for (size_t i = 0; i < m.keys.size(); ++i) {
        const LMKeyPicture& k = m.keys[i];
        if (!inFile(k.pos, id) || !inFile(k.picturePos, id) || k.picturePos < k.pos
            || (i > 0 && k.time < m.keys[i - 1].time)) {
            return false;
        }
    }
    for (size_t i = 0; i < m.steps.size(); ++i) {
        if (!inFile(m.steps[i].pos, id) || (i > 0 && m.steps[i].pos < m.steps[i - 1].pos)) {
            return false;
        }
    }
    for (size_t i = 0; i < m.damaged.size(); ++i) {
        if (m.damaged[i].from < 0 || m.damaged[i].to < m.damaged[i].from
            || (i > 0 && m.damaged[i].from < m.damaged[i - 1].from)) {
            return false;
        }
    }
    return true;
}

// A count read from an entry, when as many records of `recordBytes` can follow it.
bool countFits(QDataStream& in, quint32 count, qint64 recordBytes)
{
    const QIODevice* device = in.device();
    return in.status() == QDataStream::Ok && device
        && qint64(count) * recordBytes <= device->size() - device->pos();
}

int64_t take64(QDataStream& in)
{
    qint64 value = 0;
    in >> value;
    return value;
}

// The count of records that follows in an entry, then the records, each of `recordBytes`
// and read by `read`; false when the entry cannot hold that many.
template <class Record, class Read>
bool readRecords(QDataStream& in, std::vector<Record>& records, qint64 recordBytes, Read read)
{
    quint32 count = 0;
    in >> count;
    if (!countFits(in, count, recordBytes)) {
        return false;
    }
    records.resize(count);
    for (Record& record : records) {
        read(record);
    }
    return true;
}

} // namespace

Tag Tag::current()
{
    Tag tag;
    tag.format = kFormat;
    tag.demuxers = avformat_version();
    tag.machine = QSysInfo::machineUniqueId();
    if (tag.machine.isEmpty()) {
        tag.machine = QSysInfo::machineHostName().toUtf8();
    }
    return tag;
}

QString folder()
{
    return folderIn(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QString entryPath(const LMFileIdentity& id)
{
    const QString path = folder();
    if (path.isEmpty()) {
        return {};
    }
    return path
        + QString::asprintf("/%016llx-%016llx-%016llx-%016llx", static_cast<unsigned long long>(id.device),
            static_cast<unsigned long long>(id.inode), static_cast<unsigned long long>(id.size),
            static_cast<unsigned long long>(id.changed))
        + kSuffix;
}

QByteArray encode(const LMFileIdentity& id, const LMFileMeasure& measure, const Tag& tag)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << kMagic << quint32(tag.format) << quint32(tag.demuxers) << tag.machine;
        out << quint64(id.device) << quint64(id.inode) << qint64(id.size) << qint64(id.changed);
        out << qint32(measure.bestVideo) << qint32(measure.bestAudio) << qint32(measure.keyStream);
        out << quint32(measure.streams.size());
        for (const LMStreamFacts& s : measure.streams) {
            out << qint32(s.type) << s.measured << qint64(s.claimed) << qint64(s.readable);
        }
        out << quint32(measure.keys.size());
        for (const LMKeyPicture& k : measure.keys) {
            out << qint64(k.pos) << qint64(k.picturePos) << qint64(k.time);
        }
        out << quint32(measure.steps.size());
        for (const LMClockStep& s : measure.steps) {
            out << qint64(s.pos) << qint64(s.offset);
        }
        out << quint32(measure.damaged.size());
        for (const LMClockSpan& d : measure.damaged) {
            out << qint64(d.from) << qint64(d.to);
        }
    }
    return bytes + QCryptographicHash::hash(bytes, kDigest);
}

std::shared_ptr<const LMFileMeasure> decode(const QByteArray& bytes, const LMFileIdentity& id, const Tag& tag)
{
    const qsizetype digestBytes = QCryptographicHash::hashLength(kDigest);
    if (bytes.size() <= digestBytes) {
        return nullptr;
    }
    const QByteArray body = bytes.first(bytes.size() - digestBytes);
    if (QCryptographicHash::hash(body, kDigest) != bytes.last(digestBytes)) {
        return nullptr;
    }
    QDataStream in(body);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint32 format = 0;
    quint32 demuxers = 0;
    QByteArray machine;
    in >> magic >> format >> demuxers;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != tag.format
        || demuxers != tag.demuxers) {
        return nullptr;
    }
    in >> machine;
    LMFileIdentity stored;
    stored.device = uint64_t(take64(in));
    stored.inode = uint64_t(take64(in));
    stored.size = take64(in);
    stored.changed = take64(in);
    if (in.status() != QDataStream::Ok || machine != tag.machine || !(stored == id)) {
        return nullptr;
    }
    auto measure = std::make_shared<LMFileMeasure>();
    qint32 bestVideo = 0;
    qint32 bestAudio = 0;
    qint32 keyStream = 0;
    in >> bestVideo >> bestAudio >> keyStream;
    measure->bestVideo = bestVideo;
    measure->bestAudio = bestAudio;
    measure->keyStream = keyStream;
    const bool read = readRecords(in, measure->streams, 4 + 1 + 8 + 8, [&in](LMStreamFacts& s) {
        qint32 type = 0;
        in >> type >> s.measured;
        s.type = static_cast<AVMediaType>(type);
        s.claimed = take64(in);
        s.readable = take64(in);
    }) && readRecords(in, measure->keys, 3 * 8, [&in](LMKeyPicture& k) {
        k.pos = take64(in);
        k.picturePos = take64(in);
        k.time = take64(in);
    }) && readRecords(in, measure->steps, 2 * 8, [&in](LMClockStep& s) {
        s.pos = take64(in);
        s.offset = take64(in);
    }) && readRecords(in, measure->damaged, 2 * 8, [&in](LMClockSpan& d) {
        d.from = take64(in);
        d.to = take64(in);
    });
    if (!read || in.status() != QDataStream::Ok || !in.atEnd() || !holdsTogether(*measure, id)) {
        return nullptr;
    }
    return measure;
}

std::shared_ptr<const LMFileMeasure> read(const LMFileIdentity& id)
{
    const QString path = entryPath(id);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMostEntryBytes) {
        return nullptr;
    }
    auto measure = decode(file.readAll(), id, Tag::current());
    file.close();
    if (!measure) {
        qWarning().noquote() << "a kept measurement that cannot be taken is ignored:" << path;
        return nullptr;
    }
    // Read now: the last to go when the entries are let go.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
    return measure;
}

void write(const LMFileIdentity& id, const LMFileMeasure& measure)
{
    const QString path = madeFolder();
    if (path.isEmpty()) {
        return;
    }
    QSaveFile file(entryPath(id));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(encode(id, measure, Tag::current())) < 0
        || !file.commit()) {
        qWarning().noquote() << "a measurement cannot be kept:" << file.fileName() << file.errorString();
        return;
    }
    if (written.fetch_add(1) % kLookOverEvery == 0) {
        lookOver(path);
    }
}

} // namespace LMMeasureStore
