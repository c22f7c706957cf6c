/*
 * Pulls decoded sound from each segment's movie into one shared float buffer, lets the segment
 * process it in place, and hands the same bytes to a single LMMusicFileOutput. The reset of the
 * shared state, the check against the inputs and the opening of the output come in that order,
 * since opening deletes a file already at the path. Once the output is open, a write error, a
 * close error or a cancel ends in one clean-up that removes the output.
 */
#include "QuorvinMedia/convert/LMMusicConverter.h"

#include "QuorvinMedia/convert/LMConvertSupport.h"
#include "QuorvinMedia/convert/LMMusicFileOutput.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

LMMusicConverter::LMMusicConverter()
    : movieFormat_(defaultFormat())
{ }

LMFFMovieFileOutputFormat LMMusicConverter::defaultFormat()
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.audio_bitrate = 192000;
    format.sample_rate = 44100;
    format.channel_layout = lm_get_channel_layout_by_name(QStringLiteral("stereo"));
    return format;
}

// Both trims are positions on the movie's own time line: rightTrim is where the segment stops, not
// an amount cut off its end.
LMSegmentMovie::Ptr LMMusicConverter::segmentFor(
    const LMFFMovie::Ptr& movie, float leftTrim, float rightTrim, float fadeIn, float fadeOut)
{
    LMSegmentMovie::Ptr segment = LMSegmentMovie::movieWithFFmovie(movie);
    const float base = float(lm_default_time_base());
    segment->setStart(fftime(base * leftTrim));
    segment->setStop(fftime(base * rightTrim));
    segment->setFadeIn(fftime(base * fadeIn));
    segment->setFadeOut(fftime(base * fadeOut));
    return segment;
}

bool LMMusicConverter::startConverterMusic(const LMFFMovie::Ptr& movie, float leftTrim, float rightTrim,
    float fadeIn, float fadeOut, const QString& exportPath)
{
    return convertAudios({segmentFor(movie, leftTrim, rightTrim, fadeIn, fadeOut)}, exportPath);
}

double LMMusicConverter::progress() const
{
    // The floor of 1.0 avoids a division by zero for empty input, and the cap also covers a last
    // chunk that runs past the segment's stop.
    return std::min(0.999, double(converting_time.load()) / std::max(1.0, double(total_time_.load())));
}

bool LMMusicConverter::convertAudios(const std::vector<LMSegmentMovie::Ptr>& segments, const QString& path)
{
    fftime total = 0;
    for (const auto& m : segments) {
        total += m ? m->duration() : 0;
    }
    total_time_.store(total);
    converting_time.store(0);
    is_cancelled.store(false);
    lastError_.set({});
    QString failure = lmconvert::outputOverwritesInput(path, lmconvert::inputPathsOf(segments));
    std::unique_ptr<LMMusicFileOutput> out;
    if (failure.isEmpty()) {
        out = LMMusicFileOutput::output(path, movieFormat(), &failure);
    }
    // Nothing is removed here: after a refusal the file at the path is one of the inputs.
    if (!out) {
        lastError_.set(failure);
        qWarning().noquote() << "music converter:" << failure;
        return false;
    }

    const LMFFAudioFormat in = out->audioInputFormat();
    const int channels = std::max(1, lm_get_channel_layout_nb_channels(in.channel_layout));
    std::vector<float> buffer(size_t(lmconvert::kAudioChunkFrames) * size_t(channels), 0.0f);
    const std::span<const uint8_t> bytes(
        reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() * sizeof(float));
    const auto rate = int32_t(std::max(1.0, double(in.sample_rate)));
    const auto chunkTime = fftime(double(lm_default_time_base()) * lmconvert::kAudioChunkFrames / rate);
    for (const auto& m : segments) {
        const LMFFMovie::Ptr movie = m ? m->ffmovie() : nullptr;
        if (!movie || is_cancelled.load() || !failure.isEmpty()) {
            continue;
        }
        // At 44100 Hz a 2.5 s segment has 110250 frames, which takes 108 chunks of 1024 and so
        // writes 110592 frames.
        const auto count = int64_t(lm_ff_time_to_double(m->duration()) * rate);
        movie->setDisableVideo(true);
        movie->setExportMovie(true);
        movie->setCurrentTime(m->start());
        movie->flushOperation();
        for (int64_t done = 0; done < count && !is_cancelled.load(); done += lmconvert::kAudioChunkFrames) {
            if (movie->readSample(buffer, 0, lmconvert::kAudioChunkFrames)) {
                // The time comes from the frame count, not from adding up chunkTime, so rounding
                // does not build up over a long segment.
                const auto at
                    = fftime(double(m->start()) + double(done) / rate * double(lm_default_time_base()));
                m->processAudio(buffer.data(), buffer.size() * sizeof(float), at);
            } else {
                // A failed read becomes silence, which keeps the output's length and stops the
                // previous chunk from being written twice.
                std::fill(buffer.begin(), buffer.end(), 0.0f);
            }
            if (!out->writeAudioData(bytes)) {
                failure = QStringLiteral("writing %1 failed: %2").arg(path, out->lastError());
                break;
            }
            converting_time.fetch_add(chunkTime);
        }
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        // Reached after a cancel or a write error too, so the movie does not stay in export mode;
        // it is left at position 0, not where it was before.
        movie->setDisableVideo(false);
        movie->setExportMovie(false);
        movie->setCurrentTime(0);
        movie->flushOperation();
    }
    if (!out->close() && failure.isEmpty()) {
        failure = QStringLiteral("writing %1 failed: %2").arg(path, out->lastError());
    }
    // The writer is gone before the file is removed below.
    out.reset();
    if (failure.isEmpty() && is_cancelled.load()) {
        failure = QStringLiteral("cancelled");
    }
    if (!failure.isEmpty()) {
        QFile::remove(path);
        lastError_.set(failure);
        qWarning().noquote() << "music converter:" << failure;
        return false;
    }
    return true;
}
