#include "Fenmoor/Shell/MissingMedia.h"

#include "Fenmoor/Source/Control/LengthWords.h"
#include "Fenmoor/Source/Convert/UndecodedSound.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/RegularFile.h"
#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMReadableLength.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "platform/foundation/Guarded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace fm {

namespace {

const QString kBackgroundPlace = QStringLiteral("the background of block ");

// A clip may reach this far past the end of its file's data: the last packets of a
// compressed stream end a little before its stated length.
constexpr double kReachSlack = 0.25;

fm::Guarded<std::function<void(const QString&)>>& readHook()
{
    // Never destroyed: a check on a worker may run during exit.
    static auto* hook = new fm::Guarded<std::function<void(const QString&)>>;
    return *hook;
}

// FFmpeg's reads of an opened regular file, through its descriptor (never by its path,
// which a pipe may have taken meanwhile).
int readFile(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<const int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n > 0 ? int(n) : n == 0 ? AVERROR_EOF : AVERROR(errno);
    }
}

int interruptedBy(void* control)
{
    return static_cast<const LMMeasureControl*>(control)->stopped() ? 1 : 0;
}

int64_t seekFile(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<const int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info { };
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// The file's measurement (LMFileMeasure), through the engine's one way to it: the one
// kept for the file as it stands, else made now from its descriptor (the path only names
// it for the format's guess by its extension). Null when the container does not open, or
// when the check was interrupted.
std::shared_ptr<const LMFileMeasure> measureFile(
    const QString& path, const RegularFile& file, const LMMeasureControl& control)
{
    int fd = file.descriptor();
    ff::CustomIO io;
    ff::FormatInput input;
    const auto open = [&]() -> AVFormatContext* {
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            return nullptr;
        }
        io = ff::makeCustomIO(1 << 16, &fd, readFile, seekFile);
        AVFormatContext* raw = avformat_alloc_context();
        if (!io || !raw) {
            avformat_free_context(raw);
            return nullptr;
        }
        raw->pb = io.get();
        raw->interrupt_callback = {&interruptedBy, const_cast<LMMeasureControl*>(&control)};
        // A failed open frees the context.
        if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
            return nullptr;
        }
        input.reset(raw);
        return avformat_find_stream_info(input.get(), nullptr) < 0 ? nullptr : input.get();
    };
    return lm_obtain_measure(lm_file_identity(fd), open, control);
}

// The file's measurement; null when the container does not open.
std::shared_ptr<const LMFileMeasure> measured(const QString& path, const LMMeasureControl& control)
{
    RegularFile file(path);
    return file.isOpen() ? measureFile(path, file, control) : nullptr;
}

// A recording's stretches whose data is damaged, in the words the export names sound that
// did not decode in ("48.0 s to 89.2 s"), the first few of many and how many more; empty
// when none is.
QString damagedInWords(const LMFileMeasure& measure)
{
    constexpr size_t kMostNamed = 5;
    UndecodedSound stretches;
    for (const LMClockSpan& d : measure.damaged) {
        if (stretches.spans.size() < kMostNamed) {
            stretches.spans.emplace_back(lm_ff_time_to_double(d.from), lm_ff_time_to_double(d.to));
        }
    }
    const size_t more = measure.damaged.size() - stretches.spans.size();
    const QString named = undecodedSpansInWords(stretches);
    return more == 0 ? named
        : more == 1  ? QStringLiteral("%1 and one more stretch").arg(named)
                     : QStringLiteral("%1 and %2 more stretches").arg(named).arg(more);
}

// A read of the file that failed before its end, as the person reads it: "the file could
// not be read from 24 s: input/output error".
QString readErrorWords(const LMFileMeasure& measure)
{
    QString error = ff::errorText(measure.readError);
    // The system's words begin a sentence of their own ("Input/output error").
    if (error.size() > 1 && error[0].isUpper() && error[1].isLower()) {
        error[0] = error[0].toLower();
    }
    const double at = lm_ff_time_to_double(measure.readErrorAt);
    return at < 1.0 ? QStringLiteral("the file could not be read: %1").arg(error)
                    : QStringLiteral("the file could not be read from %1: %2").arg(lengthInWords(at), error);
}

// How long the file's stream of the type reads, by its data (an attached picture, an
// MP3's cover, is no video), and what is wrong with its data.
MediaVerdict streamVerdict(
    const QString& path, AVMediaType type, const QString& none, const LMMeasureControl& control)
{
    const std::shared_ptr<const LMFileMeasure> measure = measured(path, control);
    if (control.stopped()) {
        MediaVerdict stopped {false, false, kCheckStopped};
        stopped.stopped = true;
        return stopped;
    }
    // A read that failed is no end of the file: the file is not taken for what was read
    // before it (a copy of it would fail there too), and the next check reads it again.
    if (measure && measure->readError != 0) {
        return {false, false, readErrorWords(*measure)};
    }
    const LMStreamLength length = measure ? measure->best(type) : LMStreamLength {};
    if (length.stream < 0 || length.readable <= 0) {
        return {false, false, none};
    }
    MediaVerdict verdict {true, false, {}};
    verdict.length = lm_ff_time_to_double(length.readable);
    verdict.claimed = lm_ff_time_to_double(length.claimed);
    verdict.damage = damagedInWords(*measure);
    return verdict;
}

} // namespace

void setMediaReadHook(std::function<void(const QString&)> hook)
{
    readHook().set(std::move(hook));
}

QString photoTrackPlace(int position, bool video)
{
    return video ? QStringLiteral("video clip %1 of the photo track").arg(position)
                 : QStringLiteral("photo %1 of the photo track").arg(position);
}

QString musicPlace(int position, bool voiceover)
{
    return voiceover ? QStringLiteral("voice-over clip %1").arg(position)
                     : QStringLiteral("music clip %1").arg(position);
}

QString titlePlace(int position)
{
    return QStringLiteral("title %1 of the text track").arg(position);
}

QString textCardPlace(int position)
{
    return QStringLiteral("text card %1 of the photo track").arg(position);
}

QString blockPlace(int block)
{
    return QStringLiteral("block %1 of the photo track").arg(block);
}

QString backgroundPlace(int block)
{
    return QStringLiteral("the background of ") + blockPlace(block);
}

QString backgroundName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    static const QRegularExpression copy(QStringLiteral("^Background[0-9]+$"));
    return copy.match(name).hasMatch() ? QStringLiteral("the background picture") : name;
}

MediaVerdict mediaVerdict(
    MediaKind kind, const QString& path, PictureFileCheck::Data data, const LMMeasureControl& control)
{
    if (const auto hook = readHook().get(); hook && !path.isEmpty()) {
        hook(path);
    }
    if (kind == MediaKind::Picture) {
        // The photo's one check, as at its import: a photo cut short, too large or not
        // decoding would break the export or go into the movie half grey.
        const PictureFileCheck::Result check = PictureFileCheck::check(path, data);
        return {check.usable(), check.verdict == PictureFileCheck::Verdict::Damaged, check.reason};
    }
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return {false, false, PictureFileCheck::kMissing};
    }
    // A pipe, socket or device is never opened: a read of it may never return.
    if (!RegularFile::isRegular(path) || !info.isReadable()) {
        return {false, false, PictureFileCheck::kUnreadable};
    }
    if ((kind == MediaKind::Movie || kind == MediaKind::Sound) && LMSegmentMovie::isDVDProgramFile(path)) {
        return {false, false, kDVDTitleFile};
    }
    switch (kind) {
    case MediaKind::Movie:
        return streamVerdict(path, AVMEDIA_TYPE_VIDEO, kNoVideo, control);
    case MediaKind::Sound:
        return streamVerdict(path, AVMEDIA_TYPE_AUDIO, kNoSound, control);
    case MediaKind::Picture:
    case MediaKind::Plain:
        break;
    }
    return {true, false, {}};
}

bool mediaReadable(MediaKind kind, const QString& path)
{
    return mediaVerdict(kind, path).readable;
}

MediaFindings checkMedia(
    std::vector<MediaEntry> entries, PictureFileCheck::Data data, const LMMeasureControl& control)
{
    MediaFindings found;
    for (size_t i = 0; i < entries.size() && !found.stopped; ++i) {
        MediaEntry& entry = entries[i];
        entry.why.clear();
        entry.wanting.clear();
        bool readable = !entry.paths.isEmpty();
        bool damaged = false;
        for (const QString& path : entry.paths) {
            if (!readable) {
                break;
            }
            MediaVerdict verdict = mediaVerdict(entry.kind, path, data, control);
            if (verdict.stopped) {
                found.stopped = true;
                break;
            }
            // Only data missing counts: a movie's sound may end before its pictures.
            if (verdict.shorter() && entry.reach > verdict.length + kReachSlack) {
                verdict.readable = false;
                verdict.why = QStringLiteral("the file is %1 long, and the clip plays %2 of it")
                                  .arg(lengthInWords(verdict.length), lengthInWords(entry.reach));
            }
            readable = verdict.readable;
            if (!verdict.readable || (verdict.damaged && !damaged)) {
                entry.why = verdict.why;
                entry.wanting = path;
            }
            damaged = damaged || verdict.damaged;
        }
        if (found.stopped) {
            break;
        }
        if (!readable) {
            found.unreadable.push_back(i);
        } else if (damaged) {
            found.damaged.push_back(i);
        }
    }
    found.entries = std::move(entries);
    return found;
}

std::vector<size_t> unreadableEntries(const std::vector<MediaEntry>& entries)
{
    return checkMedia(entries).unreadable;
}

QString missingMediaLine(const MediaEntry& entry)
{
    const QString name = entry.name.isEmpty() ? QStringLiteral("a file without a name") : entry.name;
    const QString line = QStringLiteral("\u201c%1\u201d (%2)").arg(name, entry.place);
    return entry.why.isEmpty() ? line : line + QStringLiteral(": ") + entry.why;
}

QString missingMediaList(const std::vector<MediaEntry>& entries)
{
    QStringList lines;
    for (const MediaEntry& entry : entries) {
        lines << missingMediaLine(entry) + QLatin1Char('.');
    }
    return lines.join(QLatin1Char('\n'));
}

bool isOwnCopy(const MediaEntry& entry, const QString& projectFolder)
{
    return !entry.wanting.isEmpty() && !projectFolder.isEmpty()
        && QDir::cleanPath(QFileInfo(entry.wanting).absolutePath())
        == QDir::cleanPath(QDir(projectFolder).absolutePath());
}

namespace {

bool isBackground(const MediaEntry& entry)
{
    return entry.place.startsWith(kBackgroundPlace);
}

// What brings the project's own copies back: the clips made again from the files.
QString addAgain(const std::vector<MediaEntry>& own)
{
    const auto all = [&](MediaKind kind) {
        return std::all_of(own.cbegin(), own.cend(), [kind](const MediaEntry& e) { return e.kind == kind; });
    };
    const bool clips
        = std::any_of(own.cbegin(), own.cend(), [](const MediaEntry& e) { return !isBackground(e); });
    const bool backgrounds = std::any_of(own.cbegin(), own.cend(), isBackground);
    const QString files = all(MediaKind::Picture) ? QStringLiteral("the photos")
        : all(MediaKind::Sound)                   ? QStringLiteral("the sound files")
                                                  : QStringLiteral("their files");
    QStringList steps;
    if (clips) {
        steps << QStringLiteral("remove these clips and add %1 again").arg(files);
    }
    if (backgrounds) {
        steps << QStringLiteral("choose the slideshow's background picture again in its Background panel");
    }
    return steps.join(QStringLiteral("; "));
}

} // namespace

QString missingMediaInformative(const std::vector<MediaEntry>& missing,
    const std::vector<MediaEntry>& damaged, const QString& projectFolder)
{
    const QString kept = damaged.empty()
        ? QString()
        : QStringLiteral("These photos are damaged but decode, and are used as they decode:\n%1")
              .arg(missingMediaList(damaged));
    if (missing.empty()) {
        return kept;
    }
    std::vector<MediaEntry> own;
    std::vector<MediaEntry> outside;
    for (const MediaEntry& entry : missing) {
        (isOwnCopy(entry, projectFolder) ? own : outside).push_back(entry);
    }
    QStringList paragraphs;
    if (!own.empty()) {
        paragraphs << QStringLiteral(
            "The project\u2019s own copies of these files are missing from its folder or can no longer be "
            "read:\n%1\nPutting the original files back where they came from does not bring these copies "
            "back: %2.")
                          .arg(missingMediaList(own), addAgain(own));
    }
    if (!outside.empty()) {
        paragraphs << QStringLiteral(
            "These files are missing or can no longer be read:\n%1\nPut them back where they were, or "
            "remove their clips.")
                          .arg(missingMediaList(outside));
    }
    const bool background = std::any_of(missing.cbegin(), missing.cend(), isBackground);
    paragraphs << QStringLiteral(
        "Their clips are marked on the tracks and show only the background%1; the project cannot be "
        "exported while they are missing.")
                      .arg(background
                              ? QStringLiteral(", and a slideshow without its background picture shows none")
                              : QString());
    if (!kept.isEmpty()) {
        paragraphs << kept;
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString missingMediaToolTip(const MediaEntry& entry)
{
    return QStringLiteral("\u201c%1\u201d is missing or cannot be read").arg(entry.name);
}

} // namespace fm
