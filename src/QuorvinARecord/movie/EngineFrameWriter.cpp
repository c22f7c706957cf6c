/*
 * Runs one engine movie from start to finish for the writers derived from it. They fill in a
 * format and call startMovie, then send frames through writeFrame; a null movie_ makes writing and
 * stopping answer false. frameSize_ is set once a start succeeds, which is when createImageBuffer
 * begins to give out buffers.
 */
#include "QuorvinARecord/movie/EngineFrameWriter.h"

#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

// Constructor and destructor are defined here because the unique_ptr needs the engine class
// complete, and the header only declares it.
EngineFrameWriter::EngineFrameWriter() = default;
EngineFrameWriter::~EngineFrameWriter() = default;

bool EngineFrameWriter::startMovie(const QString& path, const LMFFMovieFileOutputFormat& format)
{
    // Read before the engine can touch the path, for the comparison after a failure.
    const QFileInfo before(path);
    const bool existed = before.exists();
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();

    // Until the start succeeds, createImageBuffer finds an empty size and answers a null image.
    frameSize_.set(QSize());
    movie_ = std::make_unique<LMFFMovieFileOutput>();
    movie_->setMovieFormat(format);
    movie_->setPath(path);
    if (!preset_.isEmpty()) {
        movie_->setVideoPreset(preset_);
    }
    movie_->openVideo();
    if (movie_->isVideoOpen() && movie_->startOutput()) {
        error_.clear();
        const LMFFVideoFormat out = movie_->outputVideoFormat();
        // Buffers follow the size the engine reports for its output, not the one asked for.
        frameSize_.set(QSize(out.width, out.height));
        return true;
    }
    error_ = movie_->hasError()
        ? movie_->lastError()
        : QStringLiteral("no video encoder for codec %1 in %2").arg(format.video_codec).arg(path);
    qWarning().noquote() << "movie generator: start failed:" << error_;
    movie_.reset();
    // Looked at after the writer is destroyed, so changes made while it closes count too.
    const QFileInfo after(path);
    if (after.exists() && (!existed || after.size() != size || after.lastModified() != modified)) {
        QFile::remove(path);
    }
    return false;
}

int EngineFrameWriter::timeBase() const
{
    return movie_ ? movie_->movieFormat().framerate : 0;
}

QImage EngineFrameWriter::createImageBuffer()
{
    // In the X server's own pixel order (and one the movie writer converts directly), so
    // a grab of the screen is copied in without reordering its bytes.
    const QSize size = frameSize_.get();
    if (size.isEmpty()) {
        return {};
    }
    QImage buffer(size, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    return buffer;
}

bool EngineFrameWriter::writeFrame(const QImage& buffer, int64_t ticks)
{
    if (!movie_) {
        return false;
    }
    // The engine takes 32-bit ticks, so the value is limited before it is narrowed. At 6000 ticks
    // a second the upper limit is about 99 hours for one frame.
    if (!movie_->writeCGContext(
            buffer, int32_t(std::clamp<int64_t>(ticks, 0, std::numeric_limits<int32_t>::max())))) {
        error_ = movie_->lastError();
        return false;
    }
    return true;
}

bool EngineFrameWriter::stopMovieGenerator()
{
    if (!movie_) {
        return false;
    }
    // The writer stays in place after the finish; the next start replaces it.
    const bool ok = movie_->stopOutput();
    if (!ok) {
        error_ = movie_->lastError();
    }
    return ok;
}
