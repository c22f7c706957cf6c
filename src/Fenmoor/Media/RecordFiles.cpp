#include "Fenmoor/Media/RecordFiles.h"

#include "platform/foundation/FileDescriptor.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace RecordFiles {

namespace {

constexpr int kNameAttempts = 10000;

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString candidateName(const QString& fileName, int n)
{
    if (n == 0) {
        return fileName;
    }
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    // A name without a base ("x" has one, ".m4a" has none) keeps its whole text.
    if (base.isEmpty() || suffix.isEmpty()) {
        return QStringLiteral("%1_%2").arg(fileName).arg(n);
    }
    return QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix);
}

// Copies into a new file (O_EXCL: a taken name fails with EEXIST, nothing is
// overwritten). A failed copy removes what it wrote.
bool copyNew(const QString& source, const QString& target, int* err)
{
    fm::UniqueFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        *err = errno;
        return false;
    }
    const QByteArray targetName = QFile::encodeName(target);
    fm::UniqueFd out(::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.valid()) {
        *err = errno;
        return false;
    }
    if (!fm::copyAllBytes(in.get(), out.get(), err) || ::fsync(out.get()) != 0 || out.close() != 0) {
        if (*err == 0) {
            *err = errno;
        }
        ::unlink(targetName.constData());
        return false;
    }
    return true;
}

// The first bytes read of a file whose name leaves its kind open: enough for five
// transport-stream packets of 192 bytes from any byte of the first one, and for the other
// types' marks at its start.
constexpr qsizetype kHeadBytes = 1024;
// A transport stream's packets start with this byte, every 188 bytes, or every 192 bytes
// after a time code of 4 (an M2TS recording's).
constexpr char kPacketSync = 0x47;
// Packets looked at, at most; how many a file being written must hold already when its
// first byte begins a packet; and how many in a row a stream cut from a longer one (its
// first packet partly gone) must show where it holds that many.
constexpr int kPacketsLooked = 5;
constexpr int kLeastPackets = 2;
constexpr int kLeastCutPackets = 5;

const QMimeDatabase& mimeDatabase()
{
    static const QMimeDatabase db;
    return db;
}

QString kindOfType(const QMimeType& type)
{
    const QString name = type.name();
    for (const char* kind : {"image", "video", "audio"}) {
        if (name.startsWith(QLatin1String(kind) + QLatin1Char('/'))) {
            return QString::fromLatin1(kind);
        }
    }
    return {};
}

// Up to kHeadBytes of the file's start; empty when it cannot be read.
QByteArray headOf(const QByteArray& native)
{
    fm::UniqueFd in(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!in.valid()) {
        return {};
    }
    QByteArray head(kHeadBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(in.get(), head.data() + got, static_cast<size_t>(head.size() - got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += n;
    }
    head.truncate(got);
    return head;
}

// How many packets from `first` on begin with the sync byte, `packet` bytes apart, before
// one does not (at most kPacketsLooked).
int packetsFrom(const QByteArray& head, qsizetype first, qsizetype packet)
{
    int packets = 0;
    for (qsizetype at = first; at < head.size() && packets < kPacketsLooked && head[at] == kPacketSync;
         at += packet) {
        ++packets;
    }
    return packets;
}

// A transport stream: the sync byte at the start of every packet the bytes reach (at most
// kPacketsLooked). A file whose first byte begins a packet needs kLeastPackets of them, as
// a recording still being written may hold only a few; a stream cut from a longer one
// begins anywhere in a packet, and shows the packets from the first sync byte on, as many
// as kLeastCutPackets.
bool transportStream(const QByteArray& head)
{
    for (const auto& [packet, start] : {std::pair<qsizetype, qsizetype> {188, 0}, {192, 4}}) {
        for (qsizetype first = 0; first < packet && first < head.size(); ++first) {
            const int packets = packetsFrom(head, first, packet);
            const int reached
                = int(std::min<qsizetype>(kPacketsLooked, (head.size() - first + packet - 1) / packet));
            const int least = first == start ? kLeastPackets : kLeastCutPackets;
            if (packets == reached && packets >= least) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

QString mediaKindOf(const QString& path, const QByteArray& native, bool* undecided)
{
    if (undecided) {
        *undecided = false;
    }
    const QMimeDatabase& db = mimeDatabase();
    const QList<QMimeType> byName = db.mimeTypesForFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (byName.isEmpty()) {
        return {};
    }
    // The name tells where its types are all media (the first of them in the database's
    // order) or none is. Where it leaves open whether the file is media at all (".ts": a
    // transport stream, or a translation file), the file's first bytes decide.
    const auto media = std::count_if(
        byName.cbegin(), byName.cend(), [](const QMimeType& type) { return !kindOfType(type).isEmpty(); });
    if (media == 0 || media == byName.size()) {
        return kindOfType(byName.front());
    }
    const QByteArray head = headOf(native.isEmpty() ? QFile::encodeName(path) : native);
    const bool streamByName = std::any_of(byName.cbegin(), byName.cend(),
        [](const QMimeType& type) { return type.name() == QLatin1String("video/mp2t"); });
    if (streamByName && transportStream(head)) {
        return QStringLiteral("video");
    }
    const QMimeType byContent = db.mimeTypeForData(head);
    for (const QMimeType& type : byName) {
        if (type == byContent) {
            return kindOfType(type);
        }
    }
    // Nothing the name allows is in its bytes. A file shorter than the look may be one
    // just begun.
    if (undecided) {
        *undecided = head.size() < kHeadBytes;
    }
    return {};
}

bool listFiles(const QString& folder, Filter filter, std::vector<Entry>* entries, QString* error,
    const std::function<bool()>& wanted, std::vector<Entry>* undecided)
{
    entries->clear();
    if (undecided) {
        undecided->clear();
    }
    std::error_code ec;
    const fs::path dir(QFile::encodeName(folder).toStdString());
    if (folder.isEmpty() || !fs::is_directory(dir, ec)) {
        return true;
    }
    fs::directory_iterator it(dir, ec);
    if (ec) {
        if (error) {
            *error = QString::fromStdString(ec.message());
        }
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (wanted && !wanted()) {
            return false;
        }
        const fs::directory_entry& entry = *it;
        // The name's bytes as they are on disk: a name that is not in the system's
        // encoding does not come back from its decoded text.
        const std::string& bytes = entry.path().native();
        const QByteArray native(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (entry.path().filename().native().rfind('.', 0) == 0) {
            continue;
        }
        struct stat st { };
        // Follows links: a broken one is no regular file.
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || ::access(native.constData(), R_OK) != 0) {
            continue;
        }
        const QString path = QFile::decodeName(native);
        Entry listed {path, static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, {}, native,
            QFile::encodeName(path) == native};
        if (filter == Filter::MediaFile) {
            bool open = false;
            listed.mediaKind = mediaKindOf(path, native, &open);
            if (listed.mediaKind.isEmpty()) {
                if (open && undecided) {
                    undecided->push_back(std::move(listed));
                }
                continue;
            }
        }
        entries->push_back(std::move(listed));
    }
    if (ec && error) {
        *error = QString::fromStdString(ec.message());
    }
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) {
        const int c = QFileInfo(a.path).fileName().compare(QFileInfo(b.path).fileName(), Qt::CaseInsensitive);
        // Names that read alike (bytes not in UTF-8) by their bytes, so that they keep their order.
        return c != 0 ? c < 0 : a.path != b.path ? a.path < b.path : a.native < b.native;
    });
    return !ec;
}

DeleteOutcome deleteFiles(const QStringList& paths)
{
    DeleteOutcome outcome;
    for (const QString& path : paths) {
        const QByteArray native = QFile::encodeName(path);
        const QString name = QFileInfo(path).fileName();
        struct stat st { };
        if (::lstat(native.constData(), &st) != 0) {
            if (errno == ENOENT) {
                outcome.skipped << path;
            } else {
                outcome.failed << QStringLiteral("%1: %2").arg(name, errnoText(errno));
            }
            continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            outcome.failed << QStringLiteral("%1: it is not a file, so it is left in place").arg(name);
            continue;
        }
        if (::unlink(native.constData()) != 0) {
            if (errno == ENOENT) {
                outcome.skipped << path;
            } else {
                outcome.failed << QStringLiteral("%1: %2").arg(name, errnoText(errno));
            }
            continue;
        }
        outcome.deleted << path;
    }
    return outcome;
}

QString bringIn(const QString& source, const QString& folder, bool* linked, QString* error)
{
    const QString fileName = QFileInfo(source).fileName();
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return QString();
    };
    if (fileName.isEmpty() || folder.isEmpty()) {
        return fail(QStringLiteral("No file to bring in"));
    }
    struct stat st { };
    if (::stat(QFile::encodeName(source).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(QStringLiteral("\"%1\" is not a file").arg(source));
    }
    const QByteArray from = QFile::encodeName(source);
    bool linking = true;
    int lastError = 0;
    for (int n = 0; n < kNameAttempts; ++n) {
        const QString target = folder + QLatin1Char('/') + candidateName(fileName, n);
        const QByteArray to = QFile::encodeName(target);
        if (linking) {
            if (::link(from.constData(), to.constData()) == 0) {
                if (linked) {
                    *linked = true;
                }
                return target;
            }
            if (errno == EEXIST) {
                continue;
            }
            // Another file system, or links not allowed there: copy from this name on.
            linking = false;
        }
        int err = 0;
        if (copyNew(source, target, &err)) {
            if (linked) {
                *linked = false;
            }
            return target;
        }
        lastError = err;
        if (err != EEXIST) {
            break;
        }
    }
    return fail(lastError ? errnoText(lastError) : QStringLiteral("No free name in \"%1\"").arg(folder));
}

} // namespace RecordFiles
