#include "Fenmoor/Source/Convert/ExportSpace.h"

#include "Fenmoor/Source/Control/LengthWords.h"
#include "Fenmoor/Source/Convert/KeptExports.h"
#include "Fenmoor/Source/Convert/MusicConverter.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "platform/foundation/FolderPath.h"

#include <QDir>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Float PCM, stereo, 44100 Hz: how the pieces wait for the movie.
constexpr double kPcmBytesPerSecond = 44100.0 * 2.0 * 4.0;
// A piece's file holds whole 1024-frame chunks, its header and its last block.
constexpr double kPieceSlackBytes = 1024.0 * 8.0 + 8192.0;
// What the estimate cannot know: the encoders' swings about their bit rates, the
// containers' own bytes, the file systems' blocks.
constexpr double kMargin = 1.02;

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
    return bytes > 0.0 ? qint64(std::ceil(bytes * kMargin)) : 0;
}

struct SoundRoom {
    double peak = 0.0; // while the pieces are written and mixed
    double kept = 0.0; // what waits for the movie
};

// TimelineConverter's audio phase, step by step: every piece written first, then placed
// in order, and a mix written whenever more than kMaxPlacedStreams wait; what a mix took
// in goes once it is written.
SoundRoom soundRoom(const TimelineConverterDelegate::MusicItems& pieces)
{
    SoundRoom room;
    double live = 0.0;
    for (const auto& piece : pieces) {
        if (piece && piece->mediaDuration >= TimelineConverter::kShortestPiece) {
            live += soundBytes(piece->mediaDuration);
        }
    }
    room.peak = live;
    size_t placed = 0;
    double placedBytes = 0.0;
    double mixEnd = 0.0;
    for (const auto& piece : pieces) {
        if (!piece || !(piece->mediaDuration >= TimelineConverter::kShortestPiece)) {
            continue;
        }
        ++placed;
        placedBytes += soundBytes(piece->mediaDuration);
        mixEnd = std::max(mixEnd, std::max(0.0, piece->start) + piece->mediaDuration);
        if (placed > TimelineConverter::kMaxPlacedStreams) {
            const double mix = soundBytes(mixEnd);
            room.peak = std::max(room.peak, live + mix);
            live += mix - placedBytes;
            placed = 1;
            placedBytes = mix;
        }
    }
    room.kept = live;
    return room;
}

// H.264 at an average bit rate spends more than its rate: 2 to 3 s of it more over the
// first seconds while its rate settles, and 2.5 to 3 % over it after (measured from 10 s
// to 3 min at 1280x720 and 1920x1080, photos of a camera's detail in motion). A DVD's
// MPEG-2 is held at its rate throughout, but its program stream wraps every 2 kB in a
// pack and packet header of its own and pads what is left: 2 to 3 % more in its folder
// and image.
constexpr double kRateSettlingSeconds = 2.5;
constexpr double kOverRateShare = 1.03;

double bytesAtRates(double seconds, const LMFFMovieFileOutputFormat& format)
{
    const double s = std::max(0.0, seconds);
    if (!(s > 0.0)) {
        return 0.0;
    }
    static const int mpeg2 = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
    const bool disc = format.video_codec == mpeg2;
    const double settling = disc ? 0.0 : kRateSettlingSeconds;
    return ((s + settling) * double(std::max(0, format.video_bitrate))
               + s * double(std::max(0, format.audio_bitrate)))
        / 8.0 * kOverRateShare;
}

} // namespace

ExportSpace::FreeSpaceProbe ExportSpace::diskProbe()
{
    return [](const QString& folder) { return KeptExports::freeBytes(folder); };
}

ExportSpace::Need ExportSpace::estimate(double showSeconds,
    const TimelineConverterDelegate::MusicItems& pieces, const LMFFMovieFileOutputFormat& format,
    bool targetOnAnotherDisk, const DiscBuild& disc)
{
    Need need;
    const SoundRoom sound = soundRoom(pieces);
    const double movie = bytesAtRates(showSeconds, format);
    need.movie = withMargin(movie);
    // At its fullest the disk holds the pieces as they are mixed, or what is left of them
    // beside the whole movie.
    need.sound = withMargin(std::max(sound.kept, sound.peak - movie));
    if (!disc.made) {
        need.target = targetOnAnotherDisk ? need.movie + kSlackBytes : 0;
        return need;
    }
    const double menus = bytesAtRates(disc.menuSeconds, format);
    const double folder = movie + menus;
    need.menus = withMargin(menus);
    need.build = withMargin((disc.image ? 2.0 : 1.0) * movie + menus);
    need.image = disc.image ? need.build - withMargin(movie + menus) : 0;
    need.target = !disc.target.isEmpty() && targetOnAnotherDisk ? withMargin(folder) + kSlackBytes : 0;
    return need;
}

ExportSpace::Need ExportSpace::estimate(double showSeconds,
    const TimelineConverterDelegate::MusicItems& pieces, const LMFFMovieFileOutputFormat& format,
    bool targetOnAnotherDisk)
{
    return estimate(showSeconds, pieces, format, targetOnAnotherDisk, DiscBuild {});
}

QString ExportSpace::shortage(double showSeconds, const Need& need, const QString& temporaryFolder,
    const QString& targetFolder, const FreeSpaceProbe& probe)
{
    const FreeSpaceProbe free = probe ? probe : diskProbe();
    // A DVD's estimate has its build after the title.
    const bool dvd = need.build > 0;
    const QString made = dvd ? QStringLiteral("DVD") : QStringLiteral("movie");
    QStringList said;
    bool temporaryShort = false;
    const qint64 temporaryNeed = need.temporary();
    const qint64 temporaryFree = free(temporaryFolder);
    if (temporaryFree >= 0 && temporaryFree < temporaryNeed) {
        temporaryShort = true;
        // The parts of the room at its fullest: the sound while the movie (a DVD's title)
        // is written, or a DVD's folder and image once its title is.
        // A DVD is written at the disc's own rate: its words name no bit rate, which the
        // DVD window does not offer to choose.
        const QString parts = need.build > need.sound
            ? QStringLiteral("%1 for its title, %2 for the DVD's menus, folder and image")
                  .arg(sizeText(need.movie), sizeText(need.menus + need.build))
            : dvd ? QStringLiteral("%1 for its title and menus, %2 for its sound")
                        .arg(sizeText(need.movie + need.menus), sizeText(need.sound))
                  : QStringLiteral("%1 for the movie at its bit rate, %2 for its sound")
                        .arg(sizeText(need.movie), sizeText(need.sound));
        said << QStringLiteral("While its %1 is made, it needs about %2 on the disk of %3 (%4), and %5 is "
                               "free there.")
                    .arg(made, sizeText(temporaryNeed), QDir::toNativeSeparators(temporaryFolder), parts,
                        sizeText(temporaryFree));
    }
    // The target's disk is counted only when it is another one; both are named when both
    // are short, so that the person does not make room on one to be refused for the other.
    bool targetShort = false;
    if (need.target > 0) {
        const qint64 targetFree = free(targetFolder);
        if (targetFree >= 0 && targetFree < need.target) {
            targetShort = true;
            said << QStringLiteral("Its %1 needs about %2 on the disk of %3, and %4 is free there.")
                        .arg(made, sizeText(need.target), QDir::toNativeSeparators(targetFolder),
                            sizeText(targetFree));
        }
    }
    if (said.isEmpty()) {
        return {};
    }
    const QString room = temporaryShort && targetShort ? QStringLiteral("Make room on both disks")
                                                       : QStringLiteral("Make room on that disk");
    QString remedy;
    if (!temporaryShort) {
        remedy = QStringLiteral("Make room on that disk, or choose a folder on another one.");
    } else if (!dvd) {
        remedy = room + QStringLiteral(", or export at a lower bit rate or a shorter show.");
    } else {
        // A DVD is made at the disc's own rate; what its window offers is a folder in place
        // of an image, which needs the title's room once less while the DVD is made.
        Need asFolder = need;
        asFolder.build -= need.image;
        const qint64 saved = temporaryNeed - asFolder.temporary();
        remedy = saved > 0 ? room
                + QStringLiteral(", save the DVD as a folder rather than an image or a disc (it then needs "
                                 "about %1 less there), or export a shorter show.")
                      .arg(sizeText(saved))
                           : room + QStringLiteral(", or export a shorter show.");
    }
    return QStringLiteral("The show is %1 long. %2 %3")
        .arg(fm::lengthInWords(showSeconds), said.join(QLatin1Char(' ')), remedy);
}

bool ExportSpace::onDifferentDisks(const QString& a, const QString& b)
{
    const long long da = fm::deviceOfPath(a);
    const long long db = fm::deviceOfPath(b);
    return da >= 0 && db >= 0 && da != db;
}

QString ExportSpace::sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(std::max<qint64>(0, bytes), 1, QLocale::DataSizeTraditionalFormat);
}
