// The frame loop of VCVideoConverter: one source after another, frame requests and
// audio chunks interleaved so that the picture runs at most kVideoLead ahead of the
// sound, frames written in request order through the bitmap pool.
//
// Both sides of the pool wait for the other by the pool's fixed pauses (20 ms for the
// loop held back by 10 frames in flight, 10 ms for a frame waiting for a free bitmap),
// but a hand-over cuts a pause short: a sleeping side would otherwise leave rendering
// and encoding idle by turns instead of overlapping.
#include "Fenmoor/Source/Convert/VCAudioChunk.h"
#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHeldBackSleep = std::chrono::milliseconds(20);
constexpr auto kFreeBitmapSleep = std::chrono::milliseconds(10);
constexpr auto kCancelRaceSleep = std::chrono::seconds(1);
// A turn that only waits for frames already requested.
constexpr auto kDrainSleep = std::chrono::milliseconds(2);
constexpr int kNoAudioRate = 100;

std::span<const uint8_t> bytesOf(const std::vector<float>& buffer)
{
    return {reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size() * sizeof(float)};
}

int64_t samplesOf(fftime t, int rate)
{
    return int64_t(lm_ff_time_to_double(t) * rate);
}

} // namespace

void VCVideoConverter::runFrameLoop(LMFFMovieFileOutput* output)
{
    const int channels = output && hasAudio()
        ? std::max(1, lm_get_channel_layout_nb_channels(output->audioInputFormat().channel_layout))
        : 2;
    std::vector<float> buffer(size_t(vc::kAudioChunkFrames) * size_t(channels), 0.0f);
    currentMovieIndex_.store(0);
    for (const auto& source : movies_.get()) {
        if (stopRequested()) {
            break;
        }
        convertSource(output, *source, buffer);
    }
}

void VCVideoConverter::convertSource(
    LMFFMovieFileOutput* output, VCMovieSource& source, std::vector<float>& buffer)
{
    currentMovieIndex_.fetch_add(1);
    const std::shared_ptr<VCMovieSource::Decoding> movie = source.movie();
    if (!movie) {
        fail(QStringLiteral("source %1 has nothing to decode").arg(currentMovieIndex_.load()));
        return;
    }
    VCMovieSource::Decoding& m = *movie;
    source.updateMovieWatermarkImageIfNeeded();

    const bool audio = hasAudio() && output;
    const bool video = hasVideo() && output;
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    int sr = output ? output->audioInputFormat().sample_rate : kNoAudioRate;
    int64_t fps = format.framerate;
    int64_t ft = format.frameTime;
    if (audio) {
        m.configOutputFormat(output->audioInputFormat());
    } else {
        sr = kNoAudioRate;
    }
    if (!video) {
        fps = ft = 1;
    }
    const fftime trimStart = source.trimStart();
    const fftime start = source.start();
    const fftime trimDuration = source.trimDuration();
    const int64_t fadeInS = samplesOf(source.fadeIn(), sr);
    const int64_t fadeOutS = samplesOf(source.fadeOut(), sr);
    const int64_t totalS = samplesOf(trimDuration, sr);
    int64_t readS = 0;
    int64_t pts = 0;

    m.setDisableVideo(!video);
    m.setExportMovie(true);
    m.setCurrentTime(trimStart);
    m.flushOperation();

    int inFlight = 0;
    auto lastFrame = Clock::now();
    const auto watchdog = std::chrono::milliseconds(watchdogMs_.load());
    while (!stopRequested()) {
        if (statusType_.load() != kRunning) {
            std::this_thread::sleep_for(kCancelRaceSleep);
            continue;
        }
        const fftime vt = pts * 1000000 / fps;
        const auto at = fftime(double(readS) / double(std::max<int64_t>(1, totalS)) * double(trimDuration));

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
        }
        if (inFlight > 0 && Clock::now() - lastFrame > watchdog) {
            fail(QStringLiteral("no frame came from source %1 for %2 s (the frame at %3 s was asked for)")
                     .arg(currentMovieIndex_.load())
                     .arg(double(watchdog.count()) / 1000.0)
                     .arg(lm_ff_time_to_double(vt + start)));
            break;
        }
        if (inFlight == 0) {
            lastFrame = Clock::now();
        }

        if (std::min(at, vt) > trimDuration) {
            if (inFlight > 0) {
                if (!wrote) {
                    waitForHandOver(seen, kDrainSleep);
                }
                continue;
            }
            break;
        }
        const bool videoDone = vt + trimStart > m.currentVideoMediaMaxTime() && vt > at;
        if (videoDone && inFlight > 0) {
            if (!wrote) {
                waitForHandOver(seen, kDrainSleep);
            }
            continue;
        }
        if (videoDone || vt > at + kVideoLead) {
            if (audio && at < trimDuration) {
                vc::readMovie(&m, buffer, vc::kAudioChunkFrames, readS, totalS, fadeInS, fadeOutS);
                if (!output->writeAudioData(bytesOf(buffer))) {
                    failWriting(QStringLiteral("writing the sound"), *output);
                    break;
                }
            }
            convert_frames_.fetch_add(vc::kAudioChunkFrames);
            readS += vc::kAudioChunkFrames;
            continue;
        }
        if (video && vt < trimDuration) {
            if (inFlight >= kMaxFramesInFlight) {
                if (!wrote) {
                    waitForHandOver(seen, kHeldBackSleep);
                }
                continue;
            }
            requestFrame(m, vt + start);
            ++inFlight;
        }
        pts += ft;
        video_pts_.fetch_add(ft);
    }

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
