#include "Fenmoor/Source/Convert/WrittenPieces.h"

#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/demux/LMReadableLength.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// A compressed file's last packets may end a little before the frames written into it.
constexpr fftime kEndSlack = 50000;

QString seconds(fftime t)
{
    return QStringLiteral("%1 s").arg(lm_ff_time_to_double(t), 0, 'f', 1);
}

// Where the audio of a file that does not reach `length` ends: each look reads only the
// second before the time it asks about, so the end is narrowed down by halves.
fftime audioEnd(LMMediaSource& source, fftime length)
{
    return lm_search_back(length, [&](fftime t) { return source.audioReachesTo(t); });
}

} // namespace

void WrittenPieces::add(const QString& path, const Written& written)
{
    written_.update([&](QHash<QString, Written>& all) { all.insert(path, written); });
}

WrittenPieces::Written WrittenPieces::find(const QString& path) const
{
    return written_.get().value(path);
}

LMFFMovie::MediaList WrittenPieces::readBack(const QString& path, fftime position, QString* whyNot) const
{
    LMFFMovie::MediaList medias;
    if (!QFileInfo::exists(path)) {
        *whyNot = QStringLiteral("its file there is gone");
        return medias;
    }
    const auto source = LMMediaSource::mediaWithPath(path);
    if (!source->open()) {
        // The reader's words without the long temporary path they begin with.
        const QString said = source->lastError();
        const QString opening = QStringLiteral("open %1: ").arg(path);
        *whyNot = QStringLiteral("its file there cannot be read (%1)")
                      .arg(said.startsWith(opening) ? said.mid(opening.size()) : said);
        return medias;
    }
    // Whether all of it is there: its header may still claim every frame written.
    const Written written = find(path);
    if (written.rate > 0 && written.frames > 0) {
        const fftime length = written.frames * 1000000 / written.rate;
        if (source->audioReachesTo(length) + kEndSlack < length) {
            if (!source->lastError().isEmpty()) {
                *whyNot = QStringLiteral("its file there cannot be read to its end (%1)")
                              .arg(source->lastError());
            } else {
                *whyNot = QStringLiteral("its file there is cut short (it ends at %1 of the %2 written)")
                              .arg(seconds(audioEnd(*source, length)), seconds(length));
            }
            return medias;
        }
    }
    for (const auto& media : source->createMedias()) {
        if (media->hasAudio()) {
            media->setValueForKey(QStringLiteral("movie_position"), QVariant::fromValue(qint64(position)));
            medias.push_back(media);
        }
    }
    if (medias.empty()) {
        *whyNot = QStringLiteral("its file there holds no sound");
    }
    return medias;
}

QString WrittenPieces::ranOut(const LMFFMovie& mix) const
{
    const LMFFMovie::MediaPtr media = mix.mediaWhoseAudioRanOut();
    if (!media) {
        return {};
    }
    const Written written = find(media->source() ? media->source()->path() : QString());
    const QString at = seconds(media->audioRanOutAt());
    if (written.what.isEmpty() || written.rate <= 0) {
        return failure(written.what.isEmpty() ? QStringLiteral("a file of the show's sound") : written.what,
            QStringLiteral("its file there runs out at %1").arg(at));
    }
    return failure(written.what,
        QStringLiteral("its file there runs out at %1 of the %2 written")
            .arg(at, seconds(written.frames * 1000000 / written.rate)));
}

QString WrittenPieces::failure(const QString& what, const QString& whyNot)
{
    return QStringLiteral("%1 was written to the temporary folder but could not be read back for the mix: %2")
        .arg(what, whyNot);
}
