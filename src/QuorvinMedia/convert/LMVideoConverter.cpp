// LMVideoConverter: set-up, the copy table, the output and the finish. The loop over the
// segments is in LMVideoConverterLoop.cpp.
#include "QuorvinMedia/convert/LMVideoConverter.h"
#include "platform/foundation/Log.h"

#include "QuorvinMedia/convert/IdleSleepInhibitor.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <system_error>
#include <thread>

namespace {

// "extension:kind:codec" keys whose packets may be copied. Entries that begin with "#"
// are kept switched off: no key can match them.
const QSet<QString>& copyTable()
{
    // The set is built once, on the first call, and a missing key means no copying:
    // "mp4:video:h264" is found, "mp4:video:hevc" is not, so such video is encoded anew.
    static const QSet<QString> table {"mp4:video:mpeg4", "mp4:video:h264", "mp4:audio:ac3", "mp4:audio:aac",
        "#mp4:video:mpeg2video", "#mp4:audio:mp3", "#mp4:audio:vorbis", "m4v:video:mpeg4", "m4v:video:h264",
        "m4v:audio:aac", "m4v:audio:alac", "mov:video:mpeg4", "mov:video:h264", "mov:audio:aac",
        "mov:audio:alac", "mov:audio:mp3", "mov:audio:mp2", "#mov:video:mpeg2video", "#mov:video:flv",
        "#mov:video:qtrle", "#mov:video:aic", "#mov:video:wmv3", "#mov:audio:ac3", "mkv:video:h264",
        "mkv:video:mpeg4", "mkv:audio:vorbis", "mkv:audio:aac", "mkv:audio:mp3", "avi:video:h264",
        "avi:video:mpeg4", "avi:audio:aac", "avi:audio:ac3", "avi:audio:mp3", "flv:video:h264",
        "flv:video:flv", "flv:audio:aac", "flv:audio:mp3", "wmv:video:wmv3", "wmv:video:msmpeg4v2",
        "wmv:video:h264", "wmv:audio:wmapro", "wmv:audio:wmav2", "asf:video:wmv3", "asf:video:msmpeg4v2",
        "asf:video:h264", "asf:audio:wmapro", "asf:audio:wmav2", "mpg:video:mpeg2video", "#mpg:audio:mp2",
        "#mpg:audio:ac3"};
    return table;
}

double secondsNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

std::shared_ptr<LMVideoConverter> LMVideoConverter::create()
{
    // The object must be owned by a shared_ptr from the start, because startConvert calls
    // shared_from_this().
    return std::shared_ptr<LMVideoConverter>(new LMVideoConverter());
}

LMVideoConverter::LMVideoConverter()
{
    LMFFMovie::initialize();
}

LMVideoConverter::~LMVideoConverter() = default;

// These are requests. updateConverterContent and updateConverterSpeedMode take them as starting
// values and can switch them off, but neither switches one on.
void LMVideoConverter::updateConverterSpeedFast(bool fast, bool audio)
{
    skipDecodeImage_.store(fast);
    skipDecodeAudio_.store(audio);
}

bool LMVideoConverter::acceptCodecCopy(const QString& key)
{
    const bool accepted = copyTable().contains(key);
    qCDebug(fmLog).noquote() << QString::asprintf("codec %d %s", int(accepted), qUtf8Printable(key));
    return accepted;
}

bool LMVideoConverter::can_copy_codec_id(int codecId, bool isVideo) const
{
    const QString prefix
        = QFileInfo(path()).suffix() + (isVideo ? QStringLiteral(":video:") : QStringLiteral(":audio:"));
    // The table names codecs as their decoders were named; a decoder renamed since (the
    // MP3 decoder is "mp3float") is found by the codec's own name.
    const QString decoder = lm_get_codec_name_by_id(codecId);
    // An id of 0 or less has no codec name, so the key would end in a colon and match nothing.
    const QString codec = codecId > 0 ? QString::fromUtf8(avcodec_get_name(AVCodecID(codecId))) : QString();
    // For MP3 sound in a .mov, "mov:audio:mp3float" misses and "mov:audio:mp3" matches. The second
    // look-up is skipped when both names are equal.
    return acceptCodecCopy(prefix + decoder) || (codec != decoder && acceptCodecCopy(prefix + codec));
}

bool LMVideoConverter::isCanCopyImageForMovie(const LMSegmentMovie::Ptr& segment) const
{
    const LMFFMovie::Ptr movie = segment ? segment->ffmovie() : nullptr;
    if (!movie) {
        return false;
    }
    const LMFFMedia::IndexSet subtitles = movie->selectSubtitleStreams();
    // A selection that is not set does not count as showing subtitles here, though for a DVD below
    // it does prevent copying: that case asks for a selection that is set and empty.
    const bool showsSubtitles = movie->subtitle() || (subtitles && !subtitles->empty());
    if (!movie->effector()->isNoneEditEffectImage(movie->videoSize(), showsSubtitles)) {
        return false;
    }
    const LMFFMovie::MediaList videos = movie->videos();
    const auto source = videos.empty() ? nullptr : videos.back()->source();
    if (!source || !source->isDVD()) {
        return true;
    }
    // A DVD's pictures are used as they are only when no subtitle is drawn over them.
    return subtitles && subtitles->empty();
}

// Gathers from the segments what the output needs: whether there is sound and picture, the total
// duration, and whether packets may be copied. The copy flags start from the request and are only
// lowered along the way, so one unsuitable segment turns copying off for the whole output.
void LMVideoConverter::updateConverterContent()
{
    const SegmentList segments = movies();
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    const LMFFMovie::Ptr first
        = segments.empty() || !segments.front() ? nullptr : segments.front()->ffmovie();
    bool audio = false;
    bool video = false;
    bool copyAudio = skipDecodeAudio();
    bool copyVideo = skipDecodeImage();
    fftime total = 0;
    for (const LMSegmentMovie::Ptr& m : segments) {
        const LMFFMovie::Ptr movie = m ? m->ffmovie() : nullptr;
        if (!movie) {
            copyAudio = copyVideo = false;
            continue;
        }
        total += m->duration();
        audio = audio || movie->hasAudio();
        video = video || movie->hasVideo();
        // Copying requires that all segments share one movie object; two segments of different
        // movies are encoded even if their codecs agree.
        if (movie != first) {
            copyAudio = copyVideo = false;
        }
        copyAudio = copyAudio && can_copy_codec_id(movie->audioCodec(), false);
        copyVideo = copyVideo && can_copy_codec_id(movie->videoCodec(), true);
        if (copyAudio) {
            const LMFFMovie::MediaList withAudio = movie->audios();
            // Sound is copied only when the last media with sound has fewer than two audio
            // streams.
            if (withAudio.empty() || withAudio.back()->audios().size() >= 2) {
                copyAudio = false;
            }
        }
    }
    const QString ext = QFileInfo(path()).suffix().toLower();
    // A .dvd target asks for a sound stream even when no segment has sound; there is nothing to
    // copy then, so it must be encoded.
    if (!audio && ext == QLatin1String("dvd")) {
        audio = true;
        copyAudio = false;
    }
    if (!video && ext == QLatin1String("dv")) {
        video = true;
        copyVideo = false;
        // Clearing copyImage_ as well makes updateConverterSpeedMode switch off both copy flags,
        // so the sound of such a .dv file is encoded too.
        copyImage_.store(false);
    }
    // An output layout of three or more channels rules out copying the sound.
    if (copyAudio && lm_get_channel_layout_nb_channels(format.channel_layout) >= 3) {
        copyAudio = false;
    }
    hasAudio_.store(audio);
    hasVideo_.store(video);
    skipDecodeAudio_.store(copyAudio);
    skipDecodeImage_.store(copyVideo);
    duration_.store(total);
}

// Has the last word on copying and must run before the streams are opened, which depends on the
// two flags. One edited segment is enough to have everything decoded.
void LMVideoConverter::updateConverterSpeedMode()
{
    bool can = copyImage();
    for (const LMSegmentMovie::Ptr& m : movies()) {
        can = can && isCanCopyImageForMovie(m);
    }
    if (!can) {
        skipDecodeImage_.store(false);
        skipDecodeAudio_.store(false);
    }
    if (!skipDecodeImage()) {
        // Sound packets are copied only beside copied pictures.
        skipDecodeAudio_.store(false);
    }
    qCDebug(fmLog).noquote() << QString::asprintf(
        "copy %d %d %d", int(can), int(skipDecodeImage()), int(skipDecodeAudio()));
}

void LMVideoConverter::startConvert()
{
    // A second call does not start another thread; it lifts a pause and wakes any waiter, without
    // the delegate call that resume() makes.
    if (is_started.load()) {
        is_paused.store(false);
        signalHandOver();
        updateConverterViewStatus();
        return;
    }
    // The flags and the duration are worked out on the caller's thread before the worker, which
    // reads them, exists.
    updateConverterContent();
    lastCalculateTime_ = secondsNow();
    is_started.store(true);
    updateConverterViewStatus();
    try {
        // The captured pointer keeps the converter alive until the detached thread is done, even
        // if the caller lets go of it.
        std::thread([self = shared_from_this()] { self->startConvertHelper(); }).detach();
    } catch (const std::system_error& e) {
        fail(QStringLiteral("cannot start the conversion thread: ") + QString::fromUtf8(e.what()));
        // The normal finish is still queued, so the delegate is told of the end when no worker
        // could be started.
        fm::dispatch::mainQueue([self = shared_from_this()] { self->stopConvertHelper(); });
    }
}

void LMVideoConverter::pause()
{
    is_paused.store(true);
    if (LMVideoConverterDelegate* d = delegate()) {
        d->converterDidPaused(this);
    }
}

void LMVideoConverter::resume()
{
    is_paused.store(false);
    signalHandOver();
    if (LMVideoConverterDelegate* d = delegate()) {
        d->converterDidResume(this);
    }
}

// Returns at once: the flag is set and waiters are woken, and the worker cleans up and reports the
// finish later.
void LMVideoConverter::cancel()
{
    is_cancelled.store(true);
    signalHandOver();
}

void LMVideoConverter::stopConvert()
{
    is_finished.store(true);
    updateConverterViewStatus();
}

void LMVideoConverter::fail(const QString& reason)
{
    // The exchange lets exactly one caller through, so when several threads fail together the
    // first reason stays.
    if (failed_.exchange(true)) {
        return;
    }
    errorString_.set(reason);
    qWarning().noquote() << "video converter:" << reason;
    signalHandOver();
}

double LMVideoConverter::progress() const
{
    // The floor of 10000 gives a usable total while the sample rate is still 0. At 44100 Hz, 60 s
    // makes 2646000 frames, so 1323000 converted frames read as 0.5.
    const double rate = std::max(progressSampleRate_.load(), 10000);
    const auto total = int64_t(lm_ff_time_to_double(duration()) * rate);
    return std::min(0.99, double(convert_frames()) / std::max(1.0, double(total)));
}

void LMVideoConverter::updateConverterStatus()
{
    const double now = secondsNow();
    const double elapsed = now - lastCalculateTime_;
    // The estimate is renewed only when more than two seconds have passed, which evens out short
    // bursts.
    if (elapsed <= 2.0) {
        return;
    }
    lastCalculateTime_ = now;
    const double current = progress();
    double delta = current - lastPercentCalculated_;
    lastPercentCalculated_ = current;
    // The floor keeps a stalled or backward step from dividing by zero or giving a negative time.
    // Going from 0.40 to 0.45 in 2.5 s leaves 0.55 × 2.5 / 0.05 = 27.5 s.
    if (std::isnan(delta) || delta < 0.0001) {
        delta = 0.0001;
    }
    timeNeedUse_.store((1.0 - lastPercentCalculated_) * elapsed / delta);
    updateProgressDisplay();
}

void LMVideoConverter::createImageContextPool(const LMFFVideoFormat& size)
{
    for (int i = 0; i < pool_cache_count(); ++i) {
        // A bitmap that cannot be made is skipped, so the pool may hold fewer than
        // pool_cache_count().
        if (auto bitmap = LMBitmapImage::imageWithSize(QSizeF(size.width, size.height))) {
            imagePool.appendFreeImageContext(std::move(bitmap));
        }
    }
}

bool LMVideoConverter::startMovieOutput()
{
    updateConverterSpeedMode();
    const QString target = path();
    const SegmentList segments = movies();
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    if (target.isEmpty()) {
        fail(QStringLiteral("no output file"));
        return false;
    }
    // This must come before the removal below, and before createdOutput_ is set, or
    // stopMovieOutput could delete an input.
    const QString refused = lmconvert::outputOverwritesInput(target, lmconvert::inputPathsOf(segments));
    if (!refused.isEmpty()) {
        fail(refused);
        return false;
    }
    movieOutput = std::make_unique<LMFFMovieFileOutput>(target);
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        fail(QStringLiteral("cannot replace %1").arg(target));
        return false;
    }
    // From here on, whatever lies at the path belongs to this conversion and may be deleted if it
    // does not finish.
    createdOutput_ = true;
    movieOutput->setMovieFormat(format);
    // Streams to copy are taken from the last segment; copying is allowed only when the segments
    // share one movie, so any of them would give the same streams.
    const LMFFMovie::Ptr last = segments.empty() || !segments.back() ? nullptr : segments.back()->ffmovie();
    const bool wantVideo = format.framerate >= 1 && format.frameTime >= 1 && hasVideo();
    if (wantVideo) {
        const LMFFMovie::MediaList videos = last ? last->videos() : LMFFMovie::MediaList {};
        if (!skipDecodeImage()) {
            movieOutput->openVideo();
        } else if (!videos.empty()) {
            movieOutput->copyVideoMedia(videos.back().get());
        }
    }
    // hasVideo_ changes meaning here, from "the segments have pictures" to "the output has a video
    // stream". wantVideo keeps the earlier answer for the comparison below; sound is handled the
    // same way.
    hasVideo_.store(movieOutput->isVideoOpen());
    const bool wantAudio = format.sample_rate > 0 && hasAudio();
    if (wantAudio) {
        const LMFFMovie::MediaList audios = last ? last->audios() : LMFFMovie::MediaList {};
        if (!skipDecodeAudio()) {
            movieOutput->openAudio();
        } else if (!audios.empty()) {
            movieOutput->copyAudioMedia(audios.back().get());
        }
    }
    hasAudio_.store(movieOutput->isAudioOpen());

    const auto reason = [&](const QString& what) {
        const QString detail = movieOutput->lastError();
        return detail.isEmpty() ? what : what + QStringLiteral(": ") + detail;
    };
    QString failure;
    if (!movieOutput->isMovieOpen()) {
        failure = reason(QStringLiteral("no movie format for %1").arg(target));
    } else if (wantVideo != hasVideo() || wantAudio != hasAudio()) {
        failure = reason(
            QStringLiteral("cannot open the %1 stream of %2")
                .arg(wantVideo != hasVideo() ? QStringLiteral("video") : QStringLiteral("audio"), target));
    } else if (!hasVideo() && !hasAudio()) {
        failure = QStringLiteral("%1 would have neither picture nor sound").arg(target);
    } else if (!movieOutput->startOutput()) {
        // Starting is the last branch, so it is tried only once each wanted stream is open.
        failure = reason(QStringLiteral("cannot start writing %1").arg(target));
    }
    if (!failure.isEmpty()) {
        // The failure text was built above, while the writer could still be asked for its error.
        // With the writer gone, stopMovieOutput has only the file left to clear away.
        movieOutput.reset();
        hasAudio_.store(false);
        hasVideo_.store(false);
        fail(failure);
        return false;
    }
    progressSampleRate_.store(movieOutput->audioInputFormat().sample_rate);
    // Copied pictures pass as packets and need no bitmaps, so the pool is filled just for
    // encoding.
    if (hasVideo() && !skipDecodeImage()) {
        createImageContextPool(movieOutput->outputVideoFormat());
    }
    return true;
}

void LMVideoConverter::stopMovieOutput()
{
    // The output is stopped in any case, but its error is reported only if the conversion was not
    // already stopping.
    if (movieOutput && !movieOutput->stopOutput() && !stopping()) {
        fail(QStringLiteral("writing %1 failed: %2").arg(path(), movieOutput->lastError()));
    }
    movieOutput.reset();
    destroyImageContextPool();
    // createdOutput_ protects a file that was refused as an input or could not be replaced.
    if (stopping() && createdOutput_) {
        QFile::remove(path());
    }
}

void LMVideoConverter::startConvertHelper()
{
    if (startMovieOutput()) {
        const IdleSleepInhibitor activity(QStringLiteral("start converting"));
        startConverting();
    }
    // Runs after a failed start as well, because the old file may be gone and a partial one begun.
    // The finish is queued after it, so the file is complete or removed before the delegate hears.
    stopMovieOutput();
    fm::dispatch::mainQueue([self = shared_from_this()] { self->stopConvertHelper(); });
}

void LMVideoConverter::stopConvertHelper()
{
    // is_finished is set before the delegate is called, so the delegate already sees the finished
    // state.
    stopConvert();
    if (LMVideoConverterDelegate* d = delegate()) {
        d->converterDidFinished(this);
    }
    updateConverterStatus();
}

void LMVideoConverter::fillImageBufferWithBlock(const BufferBlock& block)
{
    LMCImagePool::Entry buffer;
    while (!(buffer = imagePool.getFreeImageContext())) {
        if (stopping()) {
            return;
        }
        // The wait ends on a signal or after 10 ms, so a stop is noticed even if no buffer is ever
        // returned.
        waitForHandOver(std::chrono::milliseconds(10));
    }
    if (stopping()) {
        // A stop found after taking a buffer puts it back among the free ones instead of queueing
        // a picture that was not drawn.
        imagePool.appendFreeImageContext(std::move(buffer));
        return;
    }
    if (block) {
        block(buffer.get());
    }
    imagePool.appendBufferedImageContext(std::move(buffer));
    signalHandOver();
}

void LMVideoConverter::drawImage(const fm::EffectImage& image, LMBitmapImage* to)
{
    if (!to || image.isNull()) {
        return;
    }
    const QRectF rect = to->drawRect();
    to->drawInImage([&](QPainter& painter) { LMBitmapImage::drawImage(painter, image, rect); });
}

bool LMVideoConverter::readMovie(LMFFMovie* movie, std::span<float> sample, int frame, int64_t hasRead,
    int64_t total, int64_t fadeIn, int64_t fadeOut)
{
    if (!movie || !movie->readSample(sample, 0, frame)) {
        // A missing movie or failed read leaves silence, so the caller can mix or write the sample
        // whatever the result.
        std::fill(sample.begin(), sample.end(), 0.0f);
        return false;
    }
    // One gain, chosen from the chunk's position in the total, is applied to the whole chunk.
    lmconvert::applyChunkGain(sample, lmconvert::chunkFadeGain(hasRead, total, fadeIn, fadeOut));
    return true;
}

void LMVideoConverter::signalHandOver()
{
    {
        std::lock_guard lock(handOverMutex_);
        // The count changes under the mutex, so a waiter cannot miss it between testing and
        // falling asleep. Notifying after the unlock spares the woken threads a wait for the
        // mutex.
        ++handOverGeneration_;
    }
    handOver_.notify_all();
}

void LMVideoConverter::waitForHandOver(std::chrono::milliseconds most)
{
    std::unique_lock lock(handOverMutex_);
    // Only signals after this point count: if seen is 7, the wait ends at 8, and a spurious wake
    // at 7 goes back to sleep. An earlier signal is not remembered, so callers test their
    // condition in a loop and rely on the time limit.
    const uint64_t seen = handOverGeneration_;
    handOver_.wait_for(lock, most, [&] { return handOverGeneration_ != seen; });
}
