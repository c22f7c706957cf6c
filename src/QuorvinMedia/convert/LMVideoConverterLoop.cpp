// The conversion loop of LMVideoConverter: segment after segment, the picture and the
// sound advanced on one output clock. Each turn writes one finished frame if one waits,
// takes one picture step (a frame asked for, or a packet copied) unless the picture is
// ahead of the sound or done, and one sound step (a 1024-frame chunk, or a packet).
#include "QuorvinMedia/convert/LMVideoConverter.h"

#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <algorithm>

namespace {

constexpr auto kPausedWait = std::chrono::milliseconds(1000);
constexpr auto kHeldBackWait = std::chrono::milliseconds(20);
constexpr auto kDrainWait = std::chrono::milliseconds(2);
constexpr int kStalledTurns = 50;
constexpr int kGivenUpTurns = 100;
constexpr int kLowestClockRate = 10000;

} // namespace

// The state of one segment's pass.
struct LMVideoConverter::Segment {
    LMSegmentMovie::Ptr m;
    LMFFMovie::Ptr M;
    std::vector<float>& buffer;
    fftime S = 0; // where the segment starts in its movie
    fftime D = 0; // its length
    fftime P = 0; // where it starts in the output
    bool direct = false;
    int64_t r = 0; // sample rate of the sound clock
    int64_t ft = 1; // frame length in ticks of 1 / divisor s
    int64_t divisor = 1;
    int64_t FI = 0, FO = 0, T = 0; // fade-in, fade-out and length in sample frames
    int64_t k = 0; // picture ticks
    int64_t a = 0; // sound sample frames
    int n = 0; // frames asked for and not yet written
    fftime H = 0; // the end of the current picture media
    int s = 0; // picture steps that brought nothing
    bool key = false; // a key packet has been copied
    bool wrote = false; // a frame was written this turn

    fftime V() const { return fftime(1000000 * k / divisor); }
    fftime U() const { return fftime(double(std::max<fftime>(D, 1)) * double(a) / std::max(1.0, double(T))); }
};

void LMVideoConverter::startConverting()
{
    const LMFFAudioFormat in = movieOutput->audioInputFormat();
    const int channels = std::max(1, lm_get_channel_layout_nb_channels(in.channel_layout));
    std::vector<float> buffer(size_t(lmconvert::kAudioChunkFrames) * size_t(channels), 0.0f);
    fftime position = 0;
    currentMovieIndex_.store(0);
    for (const LMSegmentMovie::Ptr& m : movies()) {
        if (stopping()) {
            break;
        }
        currentMovie_.set(m);
        currentMovieIndex_.fetch_add(1);
        const fftime length = m ? m->duration() : 0;
        if (length <= 0 || !m->ffmovie()) {
            continue;
        }
        Segment seg {m, m->ffmovie(), buffer};
        seg.S = m->start();
        seg.D = length;
        seg.P = position;
        convertSegment(seg);
        position += length;
    }
    currentMovie_.set(nullptr);
    imagePool.clearPool();
}

void LMVideoConverter::convertSegment(Segment& g)
{
    const LMFFMovieFileOutputFormat format = movieOutputFormat();
    const LMFFAudioFormat in = movieOutput->audioInputFormat();
    LMFFMovie& M = *g.M;
    g.direct = copyImage() && isCanCopyImageForMovie(g.m);
    g.r = in.sample_rate;
    if (hasAudio()) {
        M.configOutputFormat(in);
    } else {
        g.r = std::max<int64_t>(g.r, kLowestClockRate);
    }
    g.ft = format.frameTime;
    g.divisor = std::max(format.framerate, 1);
    if (!hasVideo()) {
        g.ft = 1;
        g.divisor = 1;
    }
    M.setDisableVideo(!hasVideo());
    M.setExportMovie(true);
    M.setCopy_audio_stream(skipDecodeAudio() && hasAudio());
    M.setCopy_video_stream(skipDecodeImage() && hasVideo());
    M.setCurrentTime(g.S);
    M.flushOperation();
    const double r = double(g.r);
    g.FI = int64_t(lm_ff_time_to_double(g.m->fadeIn()) * r);
    g.FO = int64_t(lm_ff_time_to_double(g.m->fadeOut()) * r);
    g.T = int64_t(lm_ff_time_to_double(g.D) * r);

    while (!stopping()) {
        if (is_paused.load()) {
            waitForHandOver(kPausedWait);
            continue;
        }
        updateConverterStatus();
        g.wrote = false;
        if (LMCImagePool::Entry bitmap = imagePool.getBufferedImageContext()) {
            const bool ok = movieOutput->writeImage(bitmap.get());
            imagePool.appendFreeImageContext(std::move(bitmap));
            signalHandOver();
            --g.n;
            g.wrote = true;
            if (!ok) {
                fail(
                    QStringLiteral("writing a frame of %1 failed: %2").arg(path(), movieOutput->lastError()));
                break;
            }
        }
        if (M.currentVideoMediaMaxTime() > g.H) {
            g.H = M.currentVideoMediaMaxTime();
            g.s = 0;
        }
        const fftime V = g.V();
        const fftime U = g.U();
        const bool videoDone = g.s > kStalledTurns || V > g.D;
        if (U > g.D && videoDone) {
            if (g.n <= 0) {
                break;
            }
            if (!g.wrote) {
                waitForHandOver(kDrainWait);
            }
            continue;
        }
        bool soundOnly = false;
        if (V > U && g.S + V > g.H) {
            // The picture media has ended before the next frame: only frames already
            // asked for are left to write.
            if (g.n > 0) {
                if (!g.wrote) {
                    waitForHandOver(kDrainWait);
                }
                continue;
            }
            soundOnly = true;
        } else if (videoDone || g.s > kGivenUpTurns || V > U + kVideoLead) {
            soundOnly = true;
        }
        if (!soundOnly) {
            if (hasVideo() && V < g.D) {
                if (g.n >= kMaxFramesInFlight) {
                    if (!g.wrote) {
                        waitForHandOver(kHeldBackWait);
                    }
                    continue;
                }
                if (!videoStep(g)) {
                    break;
                }
            } else {
                g.k += g.ft;
            }
        }
        audioStep(g);
    }

    M.setDisableVideo(false);
    M.setExportMovie(false);
    M.setCopy_audio_stream(false);
    M.setCopy_video_stream(false);
    M.setCurrentTime(g.S);
    M.flushOperation();
}

bool LMVideoConverter::videoStep(Segment& g)
{
    LMFFMovie& M = *g.M;
    const fftime at = g.S + g.V();
    bool ok = true;
    if (g.direct && skipDecodeImage()) {
        bool came = false;
        M.decodeImagePacketWithAction([&](const LMFFImage::Ptr& packet) {
            if (!packet) {
                return;
            }
            came = true;
            packet->set_movie_real_start_time(g.S - g.P);
            // A segment starts at a key packet: what comes before one cannot be decoded.
            g.key = g.key || packet->isKeyPacket();
            if (g.key) {
                ok = movieOutput->writeImage(packet.get());
            }
        });
        if (came && g.ft >= 1) {
            g.s = 0;
        } else {
            ++g.s;
        }
        g.k = (movieOutput->video_output_time() - g.P) * g.divisor / 1000000;
    } else if (g.direct) {
        M.decodeImageAtTime(
            at,
            [&](const LMMovieImage::Ptr& image) {
                const LMFFImage::Ptr frame = image ? image->originFFImage() : nullptr;
                ok = movieOutput->writeImage(frame.get());
            },
            true);
        g.k += g.ft;
    } else {
        M.decodeImageAtTime(
            at,
            [self = shared_from_this()](const LMMovieImage::Ptr& image) {
                self->fillImageBufferWithBlock([&](LMBitmapImage* buffer) {
                    if (image) {
                        drawImage(image->currentEffectImage(), buffer);
                    }
                });
            },
            false);
        ++g.n;
        g.k += g.ft;
    }
    if (!ok) {
        fail(QStringLiteral("writing a frame of %1 failed: %2").arg(path(), movieOutput->lastError()));
    }
    return ok;
}

void LMVideoConverter::audioStep(Segment& g)
{
    int64_t step = lmconvert::kAudioChunkFrames;
    if (hasAudio() && g.U() < g.D) {
        bool ok = true;
        if (skipDecodeAudio()) {
            if (const LMFFImage::Ptr packet = g.M->readNextAudioPacket()) {
                packet->set_movie_real_start_time(g.S - g.P);
                ok = movieOutput->writeAudioPacket(*packet);
            }
            step = std::max<int64_t>(0, (g.M->currentTime() - g.S) * g.r / 1000000 - g.a);
        } else {
            readMovie(g.M.get(), g.buffer, lmconvert::kAudioChunkFrames, g.a, g.T, g.FI, g.FO);
            ok = movieOutput->writeAudioData(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(g.buffer.data()), g.buffer.size() * sizeof(float)));
        }
        if (!ok) {
            fail(QStringLiteral("writing the sound of %1 failed: %2").arg(path(), movieOutput->lastError()));
        }
    }
    convert_frames_.fetch_add(step);
    g.a += step;
}
