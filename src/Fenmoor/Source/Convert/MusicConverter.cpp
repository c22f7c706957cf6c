/*
 * Pulls a movie's sound through a decoder into one reusable float buffer and hands each chunk to a
 * file output until the trimmed length is reached. The conversion runs on the calling thread,
 * while other threads reach it through atomics and guarded values. Cancellation ends up in one
 * flag, set by cancel() or by the caller's check, and the loop, the seek back and the final
 * cleanup all obey it.
 */
#include "Fenmoor/Source/Convert/MusicConverter.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/VCAudioChunk.h"
#include "Fenmoor/Source/Convert/VCFFMovieDecoding.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

MusicConverter::MusicConverter()
    : movieFormat_(defaultFormat())
{ }

LMFFMovieFileOutputFormat MusicConverter::defaultFormat()
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.audio_bitrate = 192000;
    format.sample_rate = 44100;
    format.channel_layout = lm_get_channel_layout_by_name(QStringLiteral("stereo"));
    return format;
}

bool MusicConverter::isStopped(const CancelCheck& check)
{
    // The check is asked only until it first says yes; the stored flag then answers for the rest
    // of the conversion.
    if (!cancel_.load() && check && check()) {
        cancel_.store(true);
    }
    return cancel_.load();
}

void MusicConverter::cancel()
{
    // The flag is set before the reads are interrupted, so a read that returns early finds the
    // conversion already cancelled. The local pointer keeps the movie alive through the loop even
    // if the conversion unlists it meanwhile.
    cancel_.store(true);
    if (const LMFFMovie::Ptr movie = reading_.get()) {
        for (const LMFFMovie::MediaPtr& media : movie->medias()) {
            media->interrupt();
        }
    }
}

bool MusicConverter::startConverterMusic(const LMFFMovie::Ptr& movie, float leftTrimTime, float rightTrimTime,
    float fadeInTime, float fadeOutTime, const QString& exportPath)
{
    FileManagerExtention::createDirectoryAtPathIfCan(QFileInfo(exportPath).absolutePath());
    progress_.store(0.0);
    framesWritten_.store(0);
    // This also wipes a cancel() made before the start; only the cancel check can still report
    // one.
    cancel_.store(false);
    lastError_.set({});

    const CancelCheck cancelled = cancelCheck_.get();
    const LMFFMovieFileOutputFormat format = movieFormat();
    // A file that was there before and that the output never opened is not ours to remove.
    const bool existed = QFileInfo::exists(exportPath);
    LMFFMovieFileOutput output(exportPath);
    output.setMovieFormat(format);
    output.openAudio();
    if (output.isAudioOpen()) {
        LMFFAudioFormat input = output.outputAudioFormat();
        input.sample_fmt = lm_get_default_sample_fmt();
        output.setAudioInputFormat(input);
    }
    if (!output.isAudioOpen() || !output.startOutput()) {
        lastError_.set(
            QStringLiteral("cannot write the sound file %1: %2").arg(exportPath, output.lastError()));
        qWarning().noquote() << lastError_.get();
        if (!existed) {
            QFile::remove(exportPath);
        }
        return false;
    }

    // At least one channel, so an unknown layout can't leave the buffer empty.
    const int channels = std::max(1, lm_get_channel_layout_nb_channels(format.channel_layout));
    std::vector<float> buffer(size_t(vc::kAudioChunkFrames) * size_t(channels), 0.0f);
    const float rate = float(format.sample_rate);
    const auto fadeInS = int64_t(fadeInTime * rate);
    const auto fadeOutS = int64_t(fadeOutTime * rate);
    // Fractions of a frame are cut off. From 1 s to 3 s at 44100 Hz gives 88200 frames, which
    // takes 87 chunks of 1024, or 89088 frames. A right trim at or before the left one gives no
    // chunks at all.
    const auto total = int64_t((rightTrimTime - leftTrimTime) * rate);
    // Listed while it is read, so that a cancel reaches its reads; a cancel that came
    // before it was listed is seen at the first chunk.
    reading_.set(movie);
    // Unlists the movie on every way out. It is declared before the decoder and so destroyed after
    // it.
    struct Unlisted {
        fm::Guarded<LMFFMovie::Ptr>& reading;
        ~Unlisted() { reading.set(nullptr); }
    } unlisted {reading_};
    VCFFMovieDecoding decoding(movie);
    // Asked once listed: a cancel that came before is seen here, and nothing is read.
    if (!isStopped(cancelled)) {
        decoding.configOutputFormat(output.audioInputFormat());
        // Seconds become microseconds: 2.5 gives 2500000.
        decoding.setCurrentTime(fftime(leftTrimTime * 1000000.0f));
        decoding.flushOperation();
    }

    // Without a movie the check is dropped, since the loop dereferences the movie to call it.
    const SourceCheck check = movie ? sourceCheck_.get() : SourceCheck();
    QString shortfall;
    int64_t read = 0;
    bool ok = true;
    while (!isStopped(cancelled) && read < total) {
        vc::readMovie(&decoding, buffer, vc::kAudioChunkFrames, read, total, fadeInS, fadeOutS);
        // Asked before the write, so a chunk found short never reaches the file.
        if (check && !(shortfall = check(*movie)).isEmpty()) {
            ok = false;
            break;
        }
        if (!output.writeAudioData(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() * sizeof(float)))) {
            ok = false;
            break;
        }
        read += vc::kAudioChunkFrames;
        // May end slightly above 1, as the last chunk counts whole: 89088 / 88200 is about 1.01.
        progress_.store(double(read) / double(std::max<int64_t>(1, total)));
    }

    // A cancelled conversion reads no more, a seek back included.
    if (!cancel_.load()) {
        decoding.setCurrentTime(0);
        decoding.flushOperation();
    }
    // stopOutput() stands first so that it runs even after a failed chunk.
    ok = output.stopOutput() && ok;
    // Tested before the failure, so a shortfall or write error met during a cancel leaves
    // lastError() empty.
    if (cancel_.load()) {
        QFile::remove(output.path());
        return false;
    }
    if (!ok) {
        lastError_.set(shortfall.isEmpty()
                ? QStringLiteral("writing the sound file %1 failed: %2").arg(exportPath, output.lastError())
                : shortfall);
        qWarning().noquote() << lastError_.get();
        QFile::remove(output.path());
        return false;
    }
    framesWritten_.store(read);
    return true;
}
