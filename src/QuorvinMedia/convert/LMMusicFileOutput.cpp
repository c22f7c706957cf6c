/*
 * Puts an audio-only face on LMFFMovieFileOutput. The factory opens and starts the writer before
 * an object exists, so a new object can take data at once. Calls are passed on until close()
 * finishes the file and drops the writer; after that, writes return false and lastError() answers
 * from the text close() kept.
 */
#include "QuorvinMedia/convert/LMMusicFileOutput.h"

#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::unique_ptr<LMMusicFileOutput> LMMusicFileOutput::output(
    const QString& path, const LMFFMovieFileOutputFormat& format, QString* error)
{
    auto failed = [&](const QString& why) -> std::unique_ptr<LMMusicFileOutput> {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file goes before the writer is made; if it cannot be removed, no writer touches the
    // path.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        return failed(QStringLiteral("cannot replace %1").arg(path));
    }
    auto out = std::make_unique<LMFFMovieFileOutput>(path);
    // The format has to be in place before the audio stream is opened from it, and the stream
    // before the output starts.
    out->setMovieFormat(format);
    out->openAudio();
    if (!out->isAudioOpen()) {
        return failed(QStringLiteral("cannot open an audio stream in %1: %2").arg(path, out->lastError()));
    }
    if (!out->startOutput()) {
        return failed(QStringLiteral("cannot start writing %1: %2").arg(path, out->lastError()));
    }
    return std::unique_ptr<LMMusicFileOutput>(new LMMusicFileOutput(path, std::move(out)));
}

std::unique_ptr<LMMusicFileOutput> LMMusicFileOutput::output(
    const QString& path, int32_t channels, int32_t sampleRate, QString* error)
{
    // Settings other than rate and channel layout stay at the library's defaults.
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.sample_rate = sampleRate;
    format.channel_layout = lm_get_default_channel_layout(channels);
    return output(path, format, error);
}

LMMusicFileOutput::LMMusicFileOutput(QString path, std::unique_ptr<LMFFMovieFileOutput> output)
    : path_(std::move(path))
    , movieOutput_(std::move(output))
{ }

LMMusicFileOutput::~LMMusicFileOutput()
{
    // The result is lost here, so a caller that must know whether the file was finished calls
    // close() itself.
    close();
}

LMFFAudioFormat LMMusicFileOutput::audioInputFormat() const
{
    return movieOutput_ ? movieOutput_->audioInputFormat() : LMFFAudioFormat {};
}

void LMMusicFileOutput::setAudioInputFormat(const LMFFAudioFormat& format)
{
    if (movieOutput_) {
        movieOutput_->setAudioInputFormat(format);
    }
}

bool LMMusicFileOutput::writeAudioData(std::span<const uint8_t> data)
{
    return movieOutput_ && movieOutput_->writeAudioData(data);
}

bool LMMusicFileOutput::close()
{
    // A repeated close does not stop the output again; it reports from the stored error.
    if (!movieOutput_) {
        return closeError_.isEmpty();
    }
    const bool ok = movieOutput_->stopOutput();
    if (!ok) {
        // The text is copied while the writer still exists, because the reset below destroys it.
        closeError_ = movieOutput_->lastError();
    }
    movieOutput_.reset();
    return ok;
}

QString LMMusicFileOutput::lastError() const
{
    return movieOutput_ ? movieOutput_->lastError() : closeError_;
}
