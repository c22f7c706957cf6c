// The audio phase of TimelineConverter: each piece trimmed, faded and encoded to a
// temporary file, placed on the timeline, and mixed down whenever more than
// kMaxPlacedStreams are waiting.
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "QuorvinMedia/demux/LMMediaSource.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

LMFFMovie::Ptr TimelineConverter::extractAudio(const MusicItems& pieces)
{
    double all = 0.0;
    for (const auto& piece : pieces) {
        all += piece->mediaDuration;
    }
    audioTimes_.set({all, 0.0, 0.0});
    qInfo("count %ld", long(pieces.size()));

    LMFFMovie::MediaList placed;
    for (const auto& piece : pieces) {
        if (isCanceled() || isFailed()) {
            break;
        }
        if (piece->mediaDuration < kShortestPiece) {
            continue;
        }
        audioTimes_.update([&](AudioTimes& t) { t.convertingAudioTime = piece->mediaDuration; });
        const auto movie = LMSegmentMovie::movieWithPath<VCMovie>(piece->path);
        const LMFFMovie::Ptr ff = movie ? movie->ffmovie() : nullptr;
        if (ff) {
            ff->setVolume(piece->volume);
            ff->setPlayVolume(1.0);
        }
        bool ok = true;
        const LMFFMovie::MediaList medias = encodePlaced(ff, piece->mediaStart, piece->mediaDuration,
            piece->fadeIn, piece->fadeOut, fftime(std::max(0.0, piece->start) * 1000000.0), &ok);
        if (ff) {
            ff->setVolume(1.0);
        }
        if (!ok) {
            break;
        }
        placed.insert(placed.end(), medias.begin(), medias.end());
        audioTimes_.update([](AudioTimes& t) {
            t.convertedAudioTime += t.convertingAudioTime;
            t.convertingAudioTime = 0.0;
        });
        if (placed.size() > kMaxPlacedStreams) {
            const auto mix = LMSegmentMovie::movieWithMedias<VCMovie>(placed);
            const LMFFMovie::Ptr mixed = mix ? mix->ffmovie() : nullptr;
            const double length = mixed ? lm_ff_time_to_double(mixed->duration()) : 0.0;
            placed = encodePlaced(mixed, 0.0, length, 0.0, 0.0, 0, &ok);
            if (!ok) {
                break;
            }
        }
    }
    audioTimes_.set({1.0, 1.0, 0.0});
    if (isCanceled() || isFailed() || placed.empty()) {
        return nullptr;
    }
    const auto mix = LMSegmentMovie::movieWithMedias<VCMovie>(placed);
    return mix ? mix->ffmovie() : nullptr;
}

LMFFMovie::MediaList TimelineConverter::encodePlaced(const LMFFMovie::Ptr& movie, double from, double length,
    double fadeIn, double fadeOut, fftime position, bool* ok)
{
    *ok = false;
    const QString base = FileManagerExtention::tempFilePath(kAudioTempPrefix);
    if (base.isEmpty()) {
        fail(QStringLiteral("cannot make a temporary file for the sound"));
        return {};
    }
    const QString path = base + QStringLiteral(".m4a");
    const bool written = musicConverter_.startConverterMusic(
        movie, float(from), float(from + length), float(fadeIn), float(fadeOut), path);
    QFile::remove(base);
    if (!written) {
        if (!musicConverter_.isCanceled()) {
            fail(musicConverter_.lastError());
        }
        return {};
    }
    *ok = true;
    LMFFMovie::MediaList medias;
    if (const auto source = LMMediaSource::mediaWithPath(path)) {
        for (const auto& media : source->createMedias()) {
            if (media->hasAudio()) {
                media->setValueForKey(
                    QStringLiteral("movie_position"), QVariant::fromValue(qint64(position)));
                medias.push_back(media);
            }
        }
    }
    return medias;
}
