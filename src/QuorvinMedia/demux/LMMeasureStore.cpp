#include "QuorvinMedia/demux/LMMeasureStore.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/TemporaryRoot.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LMMeasureStore {

namespace {

// Raised whenever what an entry holds, or how, changes.
constexpr uint32_t kFormat = 4;
constexpr quint32 kMagic = 0x464d4d53; // "FMMS"
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
constexpr QCryptographicHash::Algorithm kDigest = QCryptographicHash::Sha256;
const char kFolderName[] = "measurements";
const char kSuffix[] = ".measure";
// An entry being written: "." + its name + kPartInfix + what tells the writers apart.
const char kPartInfix[] = ".part-";

// The longest a stream of a file is taken to last: a second for every this many of its
// bytes (far below any sound's or picture's bit rate, a slideshow's still pictures and a
// sound's silence included), and an hour whatever its size.
constexpr double kLeastBytesPerSecond = 16.0;
constexpr double kLongestOfAnySize = 3600e6;
// How far one step of a file's clock can move its times: twice the range of an MPEG
// clock (33 bits at 90 kHz, as a demuxer that mends its wraps gives it), in microseconds.
constexpr double kClockStepRange = 2.0 * double(int64_t(1) << 33) / 90000.0 * 1e6;

std::atomic<unsigned> parts {0};

// A folder of the cache that cannot be used is said once a run, not at every file.
void cannotUse(const QString& why)
{
    static std::atomic<bool> said {false};
    if (!said.exchange(true)) {
        qWarning().noquote() << "measurements are not kept:" << why;
    }
}

void ignored(const QString& path, const QString& why)
{
    qWarning().noquote() << "a kept measurement that cannot be taken is ignored:" << path << why;
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString folderIn(const QString& cache)
{
    return cache.isEmpty() ? QString()
                           : cache + QLatin1Char('/') + fm::TemporaryRoot::applicationId() + QLatin1Char('/')
            + QLatin1String(kFolderName);
}

QByteArray entryName(const LMFileIdentity& id)
{
    return QString::asprintf("%016llx-%016llx-%016llx-%016llx", static_cast<unsigned long long>(id.device),
               static_cast<unsigned long long>(id.inode), static_cast<unsigned long long>(id.size),
               static_cast<unsigned long long>(id.changed))
               .toLatin1()
        + kSuffix;
}

// The folder `name` in the folder `parent`, opened without following a link; made (private
// to the user) when it is missing and `make`. -1 when it is not there or is no folder.
int openBelow(int parent, const char* name, bool make, const QString& path)
{
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make && (::mkdirat(parent, name, 0700) == 0 || errno == EEXIST)) {
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        cannotUse(QStringLiteral("%1 is not a folder of its own (a link, or a file)").arg(path));
    }
    return fd;
}

// The folder of the entries, opened (a descriptor, or -1): made when `make` and it is not
// there yet, and then closed to others when it is open to them.
int openFolder(bool make)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        return -1;
    }
    // The user's cache folder is theirs to place anywhere: it may be a link.
    if (make) {
        QDir().mkpath(cache);
    }
    const fm::UniqueFd root(::open(QFile::encodeName(cache).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        return -1;
    }
    const QString application = cache + QLatin1Char('/') + fm::TemporaryRoot::applicationId();
    const fm::UniqueFd app(openBelow(
        root.get(), QFile::encodeName(fm::TemporaryRoot::applicationId()).constData(), make, application));
    if (!app.valid()) {
        return -1;
    }
    const QString path = folderIn(cache);
    const int folder = openBelow(app.get(), kFolderName, make, path);
    struct stat info { };
    if (folder < 0 || ::fstat(folder, &info) != 0 || info.st_uid != ::geteuid()) {
        if (folder >= 0) {
            cannotUse(QStringLiteral("%1 belongs to another user").arg(path));
            ::close(folder);
        }
        return -1;
    }
    if (make && (info.st_mode & 077) != 0) {
        ::fchmod(folder, 0700);
    }
    return folder;
}

// The bytes of the open entry `fd`: a regular file, read within kMostEntryBytes. False
// with *why otherwise.
bool readEntry(int fd, QByteArray* bytes, QString* why)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        *why = systemText(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = QStringLiteral("it is not a regular file");
        return false;
    }
    if (info.st_size > kMostEntryBytes) {
        *why = QStringLiteral("it is larger than any entry");
        return false;
    }
    // Read to its end, which may lie past the size it said (a file still growing), but
    // never past the bound.
    bytes->resize(qsizetype(info.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes->size()) {
            if (done > kMostEntryBytes) {
                *why = QStringLiteral("it is larger than any entry");
                return false;
            }
            bytes->resize(std::min<qsizetype>(done * 2, qsizetype(kMostEntryBytes) + 1));
        }
        const ssize_t n = ::read(fd, bytes->data() + done, size_t(bytes->size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *why = systemText(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    bytes->resize(done);
    return true;
}

bool isEntryName(const char* name)
{
    const size_t length = std::strlen(name);
    const size_t suffix = sizeof kSuffix - 1;
    return (length > suffix && std::strcmp(name + length - suffix, kSuffix) == 0)
        || (name[0] == '.' && std::strstr(name, kPartInfix) != nullptr);
}

// The entries of the open folder `dir` least recently read or written go until those left
// hold at most three quarters of kMostBytes, when they hold more than it. Entries being
// written (and any a process killed while writing left) count with them.
void keepWithinBound(int dir)
{
    struct Entry {
        std::string name;
        int64_t bytes = 0;
        timespec used {};
    };
    std::vector<Entry> entries;
    int64_t total = 0;
    {
        const int listed = ::dup(dir);
        DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!list) {
            if (listed >= 0) {
                ::close(listed);
            }
            return;
        }
        ::rewinddir(list);
        while (const dirent* e = ::readdir(list)) {
            struct stat info { };
            if (!isEntryName(e->d_name) || ::fstatat(dir, e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISREG(info.st_mode)) {
                continue;
            }
            entries.push_back({e->d_name, int64_t(info.st_size), info.st_mtim});
            total += int64_t(info.st_size);
        }
        ::closedir(list);
    }
    if (total <= kMostBytes) {
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec
                                              : a.used.tv_nsec < b.used.tv_nsec;
    });
    for (const Entry& entry : entries) {
        if (total <= kMostBytes * 3 / 4) {
            break;
        }
        if (::unlinkat(dir, entry.name.c_str(), 0) == 0) {
            total -= entry.bytes;
        }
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
    const auto ofType = [&m](int i, AVMediaType type) { return i < 0 || m.streams[size_t(i)].type == type; };
    if (!ofType(m.bestVideo, AVMEDIA_TYPE_VIDEO) || !ofType(m.bestAudio, AVMEDIA_TYPE_AUDIO)) {
        return false;
    }
    // Lengths and times a file of its size can hold (compared as doubles: an entry's values
    // may lie anywhere in 64 bits).
    const double longest = std::max(double(id.size) / kLeastBytesPerSecond * 1e6, kLongestOfAnySize);
    const auto within = [](fftime t, double most) { return std::fabs(double(t)) <= most; };
    for (const LMStreamFacts& s : m.streams) {
        if (s.claimed < 0 || s.readable < 0 || !within(s.claimed, longest) || !within(s.readable, longest)) {
            return false;
        }
    }
    for (size_t i = 0; i < m.steps.size(); ++i) {
        if (!inFile(m.steps[i].pos, id) || (i > 0 && m.steps[i].pos < m.steps[i - 1].pos)
            || !within(m.steps[i].offset, double(i + 1) * kClockStepRange + longest)) {
            return false;
        }
    }
    const double mostTime = double(m.steps.size() + 1) * kClockStepRange + 2.0 * longest;
    for (size_t i = 0; i < m.keys.size(); ++i) {
        const LMKeyPicture& k = m.keys[i];
        if (!inFile(k.pos, id) || !inFile(k.picturePos, id) || k.picturePos < k.pos
            || !within(k.time, mostTime) || (i > 0 && k.time < m.keys[i - 1].time)) {
            return false;
        }
    }
    if (!m.keys.empty() && double(m.keys.back().time) - double(m.keys.front().time) > longest) {
        return false;
    }
    // Damaged stretches lie within the file's time, from its start, in order.
    for (size_t i = 0; i < m.damaged.size(); ++i) {
        const LMClockSpan& d = m.damaged[i];
        if (d.from < 0 || d.to < d.from || !within(d.to, longest)
            || (i > 0 && d.from < m.damaged[i - 1].from)) {
            return false;
        }
    }
    return std::all_of(m.successors.begin(), m.successors.end(),
        [streams](const LMStreamSuccessor& s) { return s.stream >= 0 && s.stream < streams; });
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
    tag.rules = kLMMeasureRules;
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
    return path.isEmpty() ? QString() : path + QLatin1Char('/') + QString::fromLatin1(entryName(id));
}

QByteArray encode(const LMFileIdentity& id, const LMFileMeasure& measure, const Tag& tag)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << kMagic << quint32(tag.format) << quint32(tag.rules) << quint32(tag.demuxers) << tag.machine;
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
        out << quint32(measure.successors.size());
        for (const LMStreamSuccessor& s : measure.successors) {
            out << qint32(s.id) << qint32(s.stream);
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
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != tag.format) {
        return nullptr;
    }
    quint32 rules = 0;
    quint32 demuxers = 0;
    QByteArray machine;
    in >> rules >> demuxers;
    if (in.status() != QDataStream::Ok || rules != tag.rules || demuxers != tag.demuxers) {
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
    // A type is taken as the enumeration's only once it is one of its values.
    bool typesKnown = true;
    const bool read = readRecords(in, measure->streams, 4 + 1 + 8 + 8, [&](LMStreamFacts& s) {
        qint32 type = 0;
        in >> type >> s.measured;
        if (type >= qint32(AVMEDIA_TYPE_UNKNOWN) && type < qint32(AVMEDIA_TYPE_NB)) {
            s.type = static_cast<AVMediaType>(type);
        } else {
            typesKnown = false;
        }
        s.claimed = take64(in);
        s.readable = take64(in);
    }) && readRecords(in, measure->keys, 3 * 8, [&in](LMKeyPicture& k) {
        k.pos = take64(in);
        k.picturePos = take64(in);
        k.time = take64(in);
    }) && readRecords(in, measure->steps, 2 * 8, [&in](LMClockStep& s) {
        s.pos = take64(in);
        s.offset = take64(in);
    }) && readRecords(in, measure->successors, 2 * 4, [&in](LMStreamSuccessor& s) {
        qint32 id = 0;
        qint32 stream = 0;
        in >> id >> stream;
        s.id = id;
        s.stream = stream;
    }) && readRecords(in, measure->damaged, 2 * 8, [&in](LMClockSpan& d) {
        d.from = take64(in);
        d.to = take64(in);
    });
    if (!read || !typesKnown || in.status() != QDataStream::Ok || !in.atEnd()
        || !holdsTogether(*measure, id)) {
        return nullptr;
    }
    return measure;
}

std::shared_ptr<const LMFileMeasure> read(const LMFileIdentity& id)
{
    const fm::UniqueFd dir(openFolder(false));
    if (!dir.valid()) {
        return nullptr;
    }
    const QByteArray name = entryName(id);
    // Never a link followed, never a wait for a writer of a pipe.
    const fm::UniqueFd file(
        ::openat(dir.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno != ENOENT) {
            ignored(entryPath(id), systemText(errno));
        }
        return nullptr;
    }
    QByteArray bytes;
    QString why;
    if (!readEntry(file.get(), &bytes, &why)) {
        ignored(entryPath(id), why);
        return nullptr;
    }
    auto measure = decode(bytes, id, Tag::current());
    if (!measure) {
        ignored(entryPath(id),
            QStringLiteral("it is of another file, program or machine, or does not hold together"));
        return nullptr;
    }
    // Read now: the last to go when the entries are let go.
    ::futimens(file.get(), nullptr);
    return measure;
}

void write(const LMFileIdentity& id, const LMFileMeasure& measure)
{
    const fm::UniqueFd dir(openFolder(true));
    if (!dir.valid()) {
        return;
    }
    const QByteArray bytes = encode(id, measure, Tag::current());
    if (bytes.size() > kMostEntryBytes) {
        return;
    }
    const QByteArray name = entryName(id);
    const QByteArray part = "." + name + kPartInfix + QByteArray::number(::getpid()) + "-"
        + QByteArray::number(parts.fetch_add(1));
    fm::UniqueFd out(
        ::openat(dir.get(), part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool written = out.valid() && fm::writeAllBytes(out.get(), bytes.constData(), size_t(bytes.size()))
        && ::fdatasync(out.get()) == 0 && out.close() == 0
        && ::renameat(dir.get(), part.constData(), dir.get(), name.constData()) == 0;
    if (!written) {
        const int code = errno;
        // Nothing of a write that failed (a full disk) stays behind.
        ::unlinkat(dir.get(), part.constData(), 0);
        qWarning().noquote() << "a measurement cannot be kept:" << entryPath(id) << systemText(code);
        return;
    }
    keepWithinBound(dir.get());
}

void remove(const LMFileIdentity& id)
{
    const fm::UniqueFd dir(openFolder(false));
    if (dir.valid()) {
        ::unlinkat(dir.get(), entryName(id).constData(), 0);
    }
}

} // namespace LMMeasureStore
