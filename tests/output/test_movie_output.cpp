// Movies written through LMFFMovieFileOutput, read back through libavformat.
#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/effects/LMMovieImage.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "output/output_probe.h"
#include "output/output_writer_support.h"
#include "support/fixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

using namespace outtest;

namespace {

constexpr int kRate = 44100;

// When the first bright frame of the movie shows; -1 without one or when it cannot be read.
double firstFlashTime(const QString& path)
{
    double flashTime = -1;
    const bool read = decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double t) {
        if (flashTime < 0 && meanLuma(frame) > 128) {
            flashTime = t;
        }
    });
    return read ? flashTime : -1;
}

// When the first loud sample of the movie's left channel sounds; -1 without one or when it
// cannot be read.
double firstClickTime(const QString& path)
{
    double clickTime = -1;
    const bool read = decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* frame, double t) {
        const auto* left = reinterpret_cast<const float*>(frame->extended_data[0]);
        for (int i = 0; clickTime < 0 && i < frame->nb_samples; ++i) {
            if (std::fabs(left[i]) > 0.3f) {
                clickTime = t + double(i) / frame->sample_rate;
            }
        }
    });
    return read ? clickTime : -1;
}

} // namespace

TEST(MovieOutput, MovWithH264AndAacHoldsEveryFrameAndSample)
{
    fmtest::TempDir dir;
    const QString path = dir.file("export.mov");
    const auto out = startedOutput(path, movieFormat(1280, 720, 30), true);
    ASSERT_TRUE(out);

    const int perFrame = kRate / 30;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(writeFloats(*out, sine(perFrame, 2, kRate, 440, 0.5f, int64_t(i) * perFrame)));
        ASSERT_TRUE(out->writeCGContext(solidFrame(1280, 720, QColor(i % 256, 90, 255 - i % 256))));
    }
    EXPECT_EQ(out->video_output_time(), 10 * AV_TIME_BASE);
    ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

    const FileProbe probe = probeFile(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 10.0, 0.03);
    const StreamProbe* video = probe.first(AVMEDIA_TYPE_VIDEO);
    const StreamProbe* audio = probe.first(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->profile, FF_PROFILE_H264_MAIN);
    EXPECT_EQ(video->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(video->width, 1280);
    EXPECT_EQ(video->height, 720);
    EXPECT_EQ(video->packets(), 300);
    EXPECT_NEAR(video->duration, 10.0, 0.03);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->sampleRate, kRate);
    EXPECT_EQ(audio->channels, 2);
    // The edit list removes the encoder's priming and ends the track with the last
    // sample written; the decoder's last frame goes on to a whole frame.
    EXPECT_NEAR(audio->duration, 10.0, 1e-6);
    const DecodedAudio decoded = decodeAudio(path);
    EXPECT_EQ(decoded.firstTime, 0.0);
    EXPECT_GE(decoded.samples, 300 * perFrame);
    EXPECT_LT(decoded.samples, 300 * perFrame + 1024);
    EXPECT_EQ(decoded.samplesBefore(audio->duration), 300 * perFrame);
}

TEST(MovieOutput, FlashAndClickWrittenTogetherDecodeTogether)
{
    fmtest::TempDir dir;
    const QString path = dir.file("sync.mov");
    const auto out = startedOutput(path, movieFormat(320, 240, 30), true);
    ASSERT_TRUE(out);

    const int perFrame = kRate / 30;
    const int flashFrame = 45;
    for (int i = 0; i < 90; ++i) {
        std::vector<float> chunk(size_t(perFrame) * 2, 0.0f);
        if (i == flashFrame) {
            // 10 ms of a loud 1 kHz tone starting exactly with the white frame.
            const std::vector<float> click = sine(kRate / 100, 2, kRate, 1000, 0.9f);
            std::copy(click.begin(), click.end(), chunk.begin());
        }
        ASSERT_TRUE(writeFloats(*out, chunk));
        ASSERT_TRUE(out->writeCGContext(solidFrame(320, 240, i == flashFrame ? Qt::white : Qt::black)));
    }
    ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

    const double flashTime = firstFlashTime(path);
    const double clickTime = firstClickTime(path);
    ASSERT_GE(flashTime, 0);
    ASSERT_GE(clickTime, 0);
    const double written = double(flashFrame) / 30;
    EXPECT_NEAR(flashTime, written, 0.001);
    EXPECT_NEAR(clickTime, flashTime, 1.0 / 30);
    // Closer than the AAC priming (1024 samples, 23 ms): nothing is shifted twice.
    EXPECT_NEAR(clickTime, written, 0.005);
}

// The export writes the sound on a thread of its own while its loop writes the pictures:
// both reach the file whole, and a click written with a flash still sounds with it.
TEST(MovieOutput, SoundWrittenOnAnotherThreadKeepsEverySampleAndItsPlace)
{
    fmtest::TempDir dir;
    const QString path = dir.file("threads.mov");
    const auto out = startedOutput(path, movieFormat(320, 240, 30), true);
    ASSERT_TRUE(out);

    const int perFrame = kRate / 30;
    const int frames = 150;
    const int flashFrame = 100;
    std::atomic<int> picturesWritten {0};
    std::atomic<bool> soundOk {true};
    std::thread sound([&] {
        for (int i = 0; i < frames; ++i) {
            std::vector<float> chunk(size_t(perFrame) * 2, 0.0f);
            if (i == flashFrame) {
                const std::vector<float> click = sine(kRate / 100, 2, kRate, 1000, 0.9f);
                std::copy(click.begin(), click.end(), chunk.begin());
            }
            // Ahead of the pictures by up to ten frames, as the export lets it run.
            while (i > picturesWritten.load() + 10) {
                std::this_thread::yield();
            }
            soundOk = soundOk && writeFloats(*out, chunk);
        }
    });
    for (int i = 0; i < frames; ++i) {
        ASSERT_TRUE(out->writeCGContext(solidFrame(320, 240, i == flashFrame ? Qt::white : Qt::black)));
        picturesWritten.store(i + 1);
    }
    sound.join();
    ASSERT_TRUE(soundOk.load());
    ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

    const FileProbe probe = probeFile(path);
    ASSERT_TRUE(probe.ok);
    ASSERT_NE(probe.first(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_VIDEO)->packets(), frames);
    const DecodedAudio decoded = decodeAudio(path);
    EXPECT_EQ(decoded.samplesBefore(probe.first(AVMEDIA_TYPE_AUDIO)->duration), frames * perFrame);
    const double flashTime = firstFlashTime(path);
    const double clickTime = firstClickTime(path);
    ASSERT_GE(flashTime, 0);
    ASSERT_GE(clickTime, 0);
    EXPECT_NEAR(flashTime, double(flashFrame) / 30, 0.001);
    EXPECT_NEAR(clickTime, flashTime, 0.005);
}

TEST(MovieOutput, ExtensionChoosesContainerAndDefaultVideoCodec)
{
    struct Case {
        const char* file;
        const char* muxer;
        AVCodecID video;
    };
    const Case cases[] = {
        {"a.mov", "mov", AV_CODEC_ID_H264},
        {"a.mkv", "matroska", AV_CODEC_ID_H264},
        {"a.MOV", "mov", AV_CODEC_ID_H264},
        {"a.avi", "avi", AV_CODEC_ID_MPEG4},
        {"a.mp4", "mp4", AV_CODEC_ID_H264},
        {"a.mpg", "mpeg", AV_CODEC_ID_MPEG1VIDEO},
        {"a.m4r", "ipod", AV_CODEC_ID_H264},
        {"a.m4a", "ipod", AV_CODEC_ID_H264},
    };
    fmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LMFFMovieFileOutput out(dir.file(c.file));
        out.setMovieFormat(movieFormat(320, 240, 25));
        out.openVideo();
        ASSERT_TRUE(out.isMovieOpen());
        EXPECT_STREQ(out.formatContext()->oformat->name, c.muxer);
        ASSERT_TRUE(out.isVideoOpen());
        EXPECT_EQ(out.formatContext()->streams[0]->codecpar->codec_id, c.video);
        EXPECT_EQ(out.formatContext()->streams[0]->id, 1);
        EXPECT_EQ(out.outputVideoFormat().pix_fmt, AV_PIX_FMT_YUV420P);
    }

    LMFFMovieFileOutput unknown(dir.file("a.unknownext"));
    unknown.openVideo();
    unknown.openAudio();
    EXPECT_FALSE(unknown.isMovieOpen());
    EXPECT_FALSE(unknown.isVideoOpen());
    EXPECT_FALSE(unknown.isAudioOpen());
    EXPECT_FALSE(unknown.startOutput());
    EXPECT_FALSE(unknown.stopOutput());
    EXPECT_FALSE(unknown.lastError().isEmpty());
}

// x264's frame threads each hold pictures: above 720p on four cores or more the encoder
// gets one thread a core (at most 6) instead of its own one and a half; smaller pictures
// and fewer cores keep its choice (0).
TEST(MovieOutput, H264ThreadsAreBoundedAbove720pOnManyCores)
{
    struct Case {
        int width, height, cores, threads;
    };
    const Case cases[] = {{1280, 720, 8, 0}, {1920, 1080, 8, 6}, {1920, 1080, 6, 6}, {1920, 1080, 4, 4},
        {1920, 1080, 3, 0}, {1920, 1080, 2, 0}, {3840, 2160, 32, 6}, {720, 1280, 16, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.cores);
        EXPECT_EQ(LMFFMovieFileOutput::h264Threads(c.width, c.height, c.cores), c.threads);
    }
}

// Each kind of picture object writes exactly one frame and moves the clock by one frame;
// no picture at all writes black; a movie image writes nothing.
TEST(MovieOutput, EveryPictureKindWritesOneFrame)
{
    fmtest::TempDir dir;
    const QString path = dir.file("kinds.mov");
    const auto out = startedOutput(path, movieFormat(160, 120, 25), false);
    ASSERT_TRUE(out);

    auto bitmap = LMBitmapImage::imageWithSize(QSizeF(160, 120));
    bitmap->drawInImage([](QPainter& p) { p.fillRect(QRectF(0, 0, 160, 120), Qt::white); });
    const auto data = LMBitmapImage::getDataImageFromCGImage(solidFrame(160, 120, Qt::white));
    ASSERT_TRUE(data);
    ff::Frame decoded = ff::allocFrame();
    decoded->width = 80;
    decoded->height = 60;
    decoded->format = AV_PIX_FMT_RGBA;
    ASSERT_GE(av_frame_get_buffer(decoded.get(), 0), 0);
    std::memset(decoded->data[0], 0xff, size_t(decoded->linesize[0]) * 60);
    const auto frameImage = LMFFImage::imageWithFrame(decoded.get());
    const auto emptyImage = LMFFImage::imageWithEmptyFrame();

    const std::vector<std::function<bool()>> writes = {
        [&] { return out->writeImage(nullptr); },
        [&] { return out->writeImage(bitmap.get()); },
        [&] { return out->writeImage(frameImage.get()); },
        [&] { return out->writeImage(solidFrame(160, 120, Qt::white)); },
        [&] { return out->writeImage(*data); },
        [&] { return out->writeImage(emptyImage.get()); },
        [&] { return out->writeImage(static_cast<const LMBitmapImage*>(nullptr)); },
    };
    const auto movieImage = LMMovieImage::create();
    for (size_t i = 0; i < writes.size(); ++i) {
        ASSERT_TRUE(writes[i]()) << i;
        EXPECT_EQ(out->video_output_time(), int64_t(i + 1) * AV_TIME_BASE / 25) << i;
        ASSERT_TRUE(out->writeImage(movieImage.get()));
        EXPECT_EQ(out->video_output_time(), int64_t(i + 1) * AV_TIME_BASE / 25) << i;
    }
    ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

    std::vector<double> lumas;
    ASSERT_TRUE(decodeFrames(
        path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double) { lumas.push_back(meanLuma(f)); }));
    ASSERT_EQ(lumas.size(), writes.size());
    const bool white[] = {false, true, true, true, true, false, false};
    for (size_t i = 0; i < lumas.size(); ++i) {
        EXPECT_EQ(lumas[i] > 128, white[i]) << "frame " << i << " luma " << lumas[i];
    }
}

TEST(MovieOutput, DurationsAreCountedInEncoderTicks)
{
    fmtest::TempDir dir;
    const auto out = startedOutput(dir.file("ticks.mov"), movieFormat(160, 120, 6000, 1), false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->movieFrameDuration().num, 1);
    EXPECT_EQ(out->movieFrameDuration().den, 6000);

    ASSERT_TRUE(out->writeCGContext(solidFrame(160, 120, Qt::red), 6000));
    EXPECT_EQ(out->video_output_time(), AV_TIME_BASE);

    // A data image lasts its own duration.
    const auto raw = LMBitmapImage::getDataImageFromCGImage(solidFrame(160, 120, Qt::green));
    ASSERT_TRUE(raw);
    raw->setDuration(600);
    ASSERT_TRUE(out->writeLMDataImage(*raw));
    EXPECT_EQ(out->video_output_time(), AV_TIME_BASE + AV_TIME_BASE / 10);

    // A duration of 0 still advances by one tick, so stamps never repeat.
    ASSERT_TRUE(out->writeCGContext(solidFrame(160, 120, Qt::red), 0));
    EXPECT_EQ(out->video_output_time(), av_rescale(6601, AV_TIME_BASE, 6000));
    EXPECT_TRUE(out->stopOutput()) << out->lastError().toStdString();
}

// The samples short of one encoder frame at the end survive stopOutput: sent as a short
// frame to AAC, padded with silence for AC-3. 4095 bytes of stereo s16 are 1023 frames.
TEST(MovieOutput, AudioTailIsWrittenAtStop)
{
    struct Case {
        const char* file;
        AVCodecID codec;
        int64_t decoded;
    };
    const Case cases[] = {{"tail.m4a", AV_CODEC_ID_AAC, 1024}, {"tail.mka", AV_CODEC_ID_AC3, 1536}};
    fmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.file(c.file);
        LMFFMovieFileOutput out(path);
        LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
        format.audio_codec = c.codec;
        out.setMovieFormat(format);
        out.openAudio();
        ASSERT_TRUE(out.isAudioOpen());
        LMFFAudioFormat in = out.outputAudioFormat();
        in.sample_fmt = AV_SAMPLE_FMT_S16;
        out.setAudioInputFormat(in);
        ASSERT_TRUE(out.startOutput()) << out.lastError().toStdString();

        const std::vector<float> tone = sine(1024, 2, kRate, 1000, 0.5f);
        std::vector<int16_t> pcm(tone.size());
        for (size_t i = 0; i < tone.size(); ++i) {
            pcm[i] = int16_t(std::lround(tone[i] * 32767));
        }
        ASSERT_TRUE(
            out.writeAudioData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(pcm.data()), 4095)));
        EXPECT_EQ(out.audio_output_time(), 0); // still waiting for a whole frame
        ASSERT_TRUE(out.stopOutput()) << out.lastError().toStdString();

        const DecodedAudio audio = decodeAudio(path);
        EXPECT_EQ(audio.samples, c.decoded); // one whole decoded frame
        if (c.codec == AV_CODEC_ID_AAC) {
            // The track ends with the last sample given (to the movie's 1 ms timescale).
            EXPECT_NEAR(probeFile(path).streams.at(0).duration, 1023.0 / kRate, 0.001);
        }
        double energy = 0;
        for (float v : audio.left) {
            energy += double(v) * v;
        }
        // 1023 samples of a sine of amplitude 0.5 carry 1023 × 0.125 of energy.
        EXPECT_NEAR(energy, 1023 * 0.125, 1023 * 0.125 * 0.25);
    }
}

// Raw frames of the encoder's size and format (a camera's) are taken as they are only
// when their matrix and range are the stream's; others are converted, so the colour the
// stream is tagged with is the colour they hold.
TEST(MovieOutput, RawFramesOfAnotherMatrixOrRangeAreConverted)
{
    // Pure green in each matrix and range, and how the frame is tagged.
    struct Case {
        const char* what;
        AVColorSpace matrix;
        AVColorRange range;
        uint8_t y, u, v;
    };
    const Case cases[] = {
        {"BT.709 video range, as the stream", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 173, 42, 26},
        {"untagged, read as BT.709 at this size", AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, 173, 42,
            26},
        {"BT.601 video range", AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, 145, 54, 34},
        {"BT.601 full range", AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, 150, 44, 21},
    };
    constexpr int kW = 1280, kH = 720;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fmtest::TempDir dir;
        const QString path = dir.file("camera.mov");
        const auto out = startedOutput(path, movieFormat(kW, kH, 25), false);
        ASSERT_TRUE(out);
        ff::Frame frame = ff::allocFrame();
        frame->width = kW;
        frame->height = kH;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->colorspace = c.matrix;
        frame->color_range = c.range;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        const uint8_t samples[] = {c.y, c.u, c.v};
        for (int p = 0; p < 3; ++p) {
            std::memset(frame->data[p], samples[p], size_t(frame->linesize[p]) * (p ? kH / 2 : kH));
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(out->writeRawVideoFrame(frame.get(), AVRational {1, 25}));
        }
        ASSERT_TRUE(out->stopOutput()) << out->lastError().toStdString();

        std::vector<QColor> seen;
        ASSERT_TRUE(decodeFrames(
            path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, double) { seen.push_back(middleColour(f)); }));
        ASSERT_EQ(seen.size(), 3u);
        for (const QColor& got : seen) {
            EXPECT_LE(std::max({got.red(), 255 - got.green(), got.blue()}), 3) << got.name().toStdString();
        }
    }
}
