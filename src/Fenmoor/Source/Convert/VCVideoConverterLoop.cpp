// The frame loop of VCVideoConverter: one source after another, frames requested and
// written in request order through the bitmap pool, while the source's sound is written
// beside them on a thread of its own (VCSoundWriter). The pictures are requested at most
// kVideoLead past the sound; the sound runs at most kSoundLead past the pictures written.
//
// Both sides of the pool wait for the other by the pool's fixed pauses (20 ms for the
// loop held back by kMaxFramesInFlight frames in flight, 10 ms for a frame waiting for a free bitmap),
// but a hand-over cuts a pause short: a sleeping side would otherwise leave rendering
// and encoding idle by turns instead of overlapping.
#include "Fenmoor/Source/Convert/VCSoundWriter.h"
#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "platform/foundation/ExceptionReason.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHeldBackSleep = std::chrono::milliseconds(20);
constexpr auto kFreeBitmapSleep = std::chrono::milliseconds(10);
constexpr auto kCancelRaceSleep = std::chrono::seconds(1);
// A turn that only waits for frames already requested.
constexpr auto kDrainSleep = std::chrono::milliseconds(2);

int64_t samplesOf(fftime t, int rate)
{
    return int64_t(lm_ff_time_to_double(t) * rate);
}

} // namespace

void VCVideoConverter::runFrameLoop(LMFFMovieFileOutput* output)
{
    currentMovieIndex_.store(0);
    for (const auto& source : movies_.get()) {
        if (stopRequested()) {
            break;
        }
        convertSource(output, *source);
    }
}

void VCVideoConverter::convertSource(LMFFMovieFileOutput* output, VCMovieSource& source)
{
    const int64_t position = currentMovieIndex_.fetch_add(1) + 1;
    const QString words = wordsOf(source, position, movies_.get().size());
    const std::shared_ptr<VCMovieSource::Decoding> movie = source.movie();
    if (!movie) {
        fail(QStringLiteral("%1 has nothing to decode").arg(words));
        return;
    }
    VCMovieSource::Decoding& m = *movie;
    source.updateMovieWatermarkImageIfNeeded();

    const bool audio = hasAudio() && output;
    const bool video = hasVideo() && output;
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    const int sr = audio ? output->audioInputFormat().sample_rate : 0;
    const int64_t fps = video ? format.framerate : 1;
    const int64_t ft = video ? format.frameTime : 1;
    if (audio) {
        m.configOutputFormat(output->audioInputFormat());
    }
    const fftime trimStart = source.trimStart();
    const fftime start = source.start();
    const fftime trimDuration = source.trimDuration();
    int64_t pts = 0;
    int64_t writtenPts = 0;

    m.setDisableVideo(!video);
    m.setExportMovie(true);
    m.setCurrentTime(trimStart);
    m.flushOperation();

    // The sound is written on a thread of its own, up to a little past the pictures
    // written; the pictures are requested up to kVideoLead past the sound.
    std::unique_ptr<VCSoundWriter> sound;
    const auto soundRoom = [&] {
        return video ? samplesOf(writtenPts * 1000000 / fps + kSoundLead, sr) : VCSoundWriter::kUnlimited;
    };
    if (audio) {
        const VCSoundWriter::Span span {samplesOf(trimDuration, sr), samplesOf(source.fadeIn(), sr),
            samplesOf(source.fadeOut(), sr),
            std::max(1, lm_get_channel_layout_nb_channels(output->audioInputFormat().channel_layout))};
        sound = std::make_unique<VCSoundWriter>(
            *output, m, span, [this] { return stopRequested(); },
            [this](int64_t frames) {
                convert_frames_.fetch_add(frames);
                signalHandOver();
            },
            [this, output](const QString& reason) {
                if (reason.isEmpty()) {
                    failWriting(QStringLiteral("writing the sound"), *output);
                } else {
                    fail(reason);
                }
            });
        sound->start(soundRoom());
    }

    int inFlight = 0;
    auto lastFrame = Clock::now();
    const auto watchdog = std::chrono::milliseconds(watchdogMs_.load());
    while (!stopRequested()) {
        if (statusType_.load() != kRunning) {
            std::this_thread::sleep_for(kCancelRaceSleep);
            continue;
        }
        // To the nearest microsecond: the frame k of a 30 fps movie is at k x 33,333.33 µs,
        // and a time truncated below it would ask for the picture before the one there.
        const fftime vt = av_rescale(pts, AV_TIME_BASE, fps);

        bool wrote = false;
        const uint64_t seen = handOverSeen();
        if (LMCImagePool::Entry bitmap = imagePool.getBufferedImageContext()) {
            const bool ok = output->writeImage(bitmap.get());
            imagePool.appendFreeImageContext(std::move(bitmap));
            signalHandOver();
            --inFlight;
            wrote = true;
            lastFrame = Clock::now();
            if (!ok) {
                failWriting(QStringLiteral("writing a frame"), *output);
                break;
            }
            writtenPts += ft;
            if (sound) {
                sound->allowUntil(soundRoom());
            }
        }
        if (inFlight > 0 && Clock::now() - lastFrame > watchdog) {
            const QString awaited = m.awaitedFrameWords();
            fail(QStringLiteral("no frame of %1 came for %2 s (the frame at %3 s was asked for)%4")
                     .arg(words)
                     .arg(double(watchdog.count()) / 1000.0)
                     .arg(lm_ff_time_to_double(vt + start))
                     .arg(awaited.isEmpty() ? QString() : QStringLiteral(": %1 never came").arg(awaited)));
            break;
        }
        if (inFlight == 0) {
            lastFrame = Clock::now();
        }

        const bool framesDone = !video || vt >= trimDuration || vt + trimStart > m.currentVideoMediaMaxTime();
        if (framesDone) {
            if (inFlight > 0) {
                if (!wrote) {
                    waitForHandOver(seen, kDrainSleep);
                }
                continue;
            }
            // Every picture is written: the sound runs to its end.
            if (sound) {
                sound->finish();
            }
            break;
        }
        const bool soundBehind
            = sound && !sound->finished() && sound->written() < samplesOf(vt - kVideoLead, sr);
        if (soundBehind) {
            if (!wrote) {
                waitForHandOver(seen, kDrainSleep);
            }
            continue;
        }
        if (inFlight >= kMaxFramesInFlight) {
            if (!wrote) {
                waitForHandOver(seen, kHeldBackSleep);
            }
            continue;
        }
        requestFrame(m, vt + start);
        ++inFlight;
        pts += ft;
        video_pts_.fetch_add(ft);
    }
    // A stop ends the sound at its next chunk; it is done before the source is left.
    sound.reset();

    m.setDisableVideo(false);
    m.setExportMovie(false);
    m.setCurrentTime(trimStart);
    // After a failure or a cancel the source's queue may be stuck on the very frame that
    // never came: waiting for it would hang the export that was meant to end. The seek
    // still runs in its turn; frames queued before it give themselves up.
    if (!stopRequested()) {
        m.flushOperation();
    }
}

void VCVideoConverter::requestFrame(VCMovieSource::Decoding& m, fftime t)
{
    const int64_t run = runGeneration_.load();
    m.decodeImageAtTime(
        t,
        [self = shared_from_this(), t, run](
            const VCMovieImage::Ptr& image) { self->frameAction(image, t, run); },
        false);
}

void VCVideoConverter::frameAction(const VCMovieImage::Ptr& image, fftime t, int64_t run)
{
    // On a thread of the frame road: what stops the frame (no memory for its picture)
    // fails the run with its reason, not the thread.
    fm::runCatching([&] { handOnFrame(image, t, run); },
        [&](const QString& reason) {
            fail(QStringLiteral("the frame at %1 s could not be made: %2")
                     .arg(lm_ff_time_to_double(t))
                     .arg(reason));
        });
}

void VCVideoConverter::handOnFrame(const VCMovieImage::Ptr& image, fftime t, int64_t run)
{
    if (run != runGeneration_.load() || stopRequested()) {
        return;
    }
    if (!image || !image->failureReason().isEmpty()) {
        fail(QStringLiteral("the frame at %1 s could not be made: %2")
                 .arg(lm_ff_time_to_double(t))
                 .arg(image ? image->failureReason() : QStringLiteral("no frame")));
        return;
    }
    LMCImagePool::Entry bitmap;
    for (uint64_t seen = handOverSeen(); !(bitmap = imagePool.getFreeImageContext()); seen = handOverSeen()) {
        if (run != runGeneration_.load() || stopRequested()) {
            return;
        }
        waitForHandOver(seen, kFreeBitmapSleep);
    }
    image->drawInto(*bitmap);
    // The colour conversion for the encoder is made here, on the thread handing the frame
    // on, so that the loop's thread only encodes; the pooled frame then holds the
    // converted picture alone, a third of its drawn size.
    if (const auto picture = encoderPicture_.get()) {
        const LMFFVideoFormat& format = picture->format;
        ff::Frame into = picture->frames
            ? picture->frames->frame(format.width, format.height, AVPixelFormat(format.pix_fmt))
            : nullptr;
        if (ff::Frame converted = LMFFImageColorspaceConverter::convertedContext(
                bitmap->getCGImageRef(), format, picture->colour, std::move(into))) {
            bitmap->setEncoderFrame(std::move(converted));
        }
    }
    imagePool.appendBufferedImageContext(std::move(bitmap));
    signalHandOver();
}

uint64_t VCVideoConverter::handOverSeen()
{
    std::lock_guard lock(handOverMutex_);
    return handOverGeneration_;
}

void VCVideoConverter::signalHandOver()
{
    {
        std::lock_guard lock(handOverMutex_);
        ++handOverGeneration_;
    }
    handOver_.notify_all();
}

void VCVideoConverter::waitForHandOver(uint64_t seen, std::chrono::milliseconds most)
{
    std::unique_lock lock(handOverMutex_);
    handOver_.wait_for(lock, most, [&] { return handOverGeneration_ != seen; });
}
