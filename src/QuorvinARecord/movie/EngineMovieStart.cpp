/*
 * Builds an engine movie writer in a slot the caller owns, starts it, and undoes the attempt when
 * that fails. On success the slot holds a running writer; on failure it is null.
 */
#include "QuorvinARecord/movie/EngineMovieStart.h"

#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace arecord {

bool startEngineMovie(std::unique_ptr<LMFFMovieFileOutput>& movie, const QString& path,
    const LMFFMovieFileOutputFormat& format, const QString& preset, QString& error)
{
    const QFileInfo before(path);
    const bool existed = before.exists();
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();

    // A writer already in the slot is destroyed here, even if the new start then fails.
    movie = std::make_unique<LMFFMovieFileOutput>();
    movie->setMovieFormat(format);
    movie->setPath(path);
    if (!preset.isEmpty()) {
        movie->setVideoPreset(preset);
    }
    movie->openVideo();
    if (movie->isVideoOpen() && movie->startOutput()) {
        error.clear();
        return true;
    }
    error = movie->hasError()
        ? movie->lastError()
        : QStringLiteral("no video encoder for codec %1 in %2").arg(format.video_codec).arg(path);
    qWarning().noquote() << "movie generator: start failed:" << error;
    movie.reset();
    const QFileInfo after(path);
    // A file counts as the attempt's work when it is new or its size or time changed: one of 500
    // bytes cut to 0 is removed.
    if (after.exists() && (!existed || after.size() != size || after.lastModified() != modified)) {
        QFile::remove(path);
    }
    return false;
}

} // namespace arecord
