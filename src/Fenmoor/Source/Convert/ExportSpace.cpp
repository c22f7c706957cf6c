#include "Fenmoor/Source/Convert/ExportSpace.h"

#include "Fenmoor/Source/Convert/KeptExports.h"
#include "Fenmoor/Source/Convert/MusicConverter.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "platform/foundation/FolderPath.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Float PCM, stereo, 44100 Hz: how the pieces wait for the movie.
constexpr double kPcmBytesPerSecond = 44100.0 * 2.0 * 4.0;
// A piece's file holds whole 1024-frame chunks, and its header.
constexpr double kPieceSlackBytes = 1024.0 * 8.0 + 4096.0;
constexpr double kMargin = 1.05;
constexpr qint64 kSlackBytes = 64LL << 20;

double soundBytes(double seconds)
{
    const double s = std::max(0.0, seconds);
    const double rate = s <= TimelineConverter::kLongestPcmPiece
        ? kPcmBytesPerSecond
        : double(MusicConverter::defaultFormat().audio_bitrate) / 8.0;
    return s * rate + kPieceSlackBytes;
}

qint64 withMargin(double bytes)
{
    return qint64(std::ceil(bytes * kMargin)) + kSlackBytes;
}

} // namespace

ExportSpace::FreeSpaceProbe ExportSpace::diskProbe()
{
    return [](const QString& folder) { return KeptExports::freeBytes(folder); };
}

ExportSpace::Need ExportSpace::estimate(double showSeconds,
    const TimelineConverterDelegate::MusicItems& pieces, const LMFFMovieFileOutputFormat& format,
    bool targetOnAnotherDisk)
{
    double sound = 0.0;
    double mixEnd = 0.0;
    size_t kept = 0;
    for (const auto& piece : pieces) {
        if (!piece || !(piece->mediaDuration >= TimelineConverter::kShortestPiece)) {
            continue;
        }
        ++kept;
        sound += soundBytes(piece->mediaDuration);
        mixEnd = std::max(mixEnd, std::max(0.0, piece->start) + piece->mediaDuration);
    }
    if (kept > TimelineConverter::kMaxPlacedStreams) {
        // The mix so far is written anew beside the one it replaces.
        sound += 2.0 * soundBytes(mixEnd);
    }
    const double bitsPerSecond
        = double(std::max(0, format.video_bitrate)) + double(std::max(0, format.audio_bitrate));
    const double movie = std::max(0.0, showSeconds) * bitsPerSecond / 8.0;
    return {withMargin(sound), withMargin(movie), targetOnAnotherDisk};
}

QString ExportSpace::shortage(double showSeconds, const Need& need, const QString& temporaryFolder,
    const QString& targetFolder, const FreeSpaceProbe& probe)
{
    const FreeSpaceProbe free = probe ? probe : diskProbe();
    const qint64 temporaryNeed = need.sound + need.movie;
    const qint64 temporaryFree = free(temporaryFolder);
    if (temporaryFree >= 0 && temporaryFree < temporaryNeed) {
        return QStringLiteral("The show is %1 long. While its movie is made, it needs about %2 on the disk "
                              "of %3 (%4 for the movie at its bit rate, %5 for its sound), and %6 is free "
                              "there. Make room on that disk, or export at a lower bit rate or a shorter "
                              "show.")
            .arg(lengthText(showSeconds), sizeText(temporaryNeed), QDir::toNativeSeparators(temporaryFolder),
                sizeText(need.movie), sizeText(need.sound), sizeText(temporaryFree));
    }
    if (need.copiedToTarget) {
        const qint64 targetFree = free(targetFolder);
        if (targetFree >= 0 && targetFree < need.movie) {
            return QStringLiteral("The show is %1 long. Its movie needs about %2 on the disk of %3, and %4 "
                                  "is free there. Make room on that disk, or choose a folder on another "
                                  "one.")
                .arg(lengthText(showSeconds), sizeText(need.movie), QDir::toNativeSeparators(targetFolder),
                    sizeText(targetFree));
        }
    }
    return {};
}

bool ExportSpace::onDifferentDisks(const QString& a, const QString& b)
{
    const long long da = fm::deviceOfPath(a);
    const long long db = fm::deviceOfPath(b);
    return da >= 0 && db >= 0 && da != db;
}

QString ExportSpace::lengthText(double seconds)
{
    const auto whole = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    const long long h = whole / 3600;
    const long long m = (whole % 3600) / 60;
    const long long s = whole % 60;
    if (h > 0) {
        return m > 0 ? QStringLiteral("%1 h %2 min").arg(h).arg(m) : QStringLiteral("%1 h").arg(h);
    }
    if (m > 0) {
        return s > 0 ? QStringLiteral("%1 min %2 s").arg(m).arg(s) : QStringLiteral("%1 min").arg(m);
    }
    return QStringLiteral("%1 s").arg(s);
}

QString ExportSpace::sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(std::max<qint64>(0, bytes), 1, QLocale::DataSizeTraditionalFormat);
}
