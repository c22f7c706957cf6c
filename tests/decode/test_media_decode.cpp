// Opening, splitting, decoding and seeking real files.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

using decodetest::frameCode;

namespace {

constexpr fftime kSecond = 1000000;

// The first instant of frame n at 30 fps, rounded up to a whole microsecond.
fftime frameStart(int n)
{
    return (n * kSecond + 29) / 30;
}

std::vector<std::shared_ptr<LMFFMedia>> split(const QString& path)
{
    return LMMediaSource::mediaWithPath(path)->createMedias();
}

std::shared_ptr<LMFFMedia> videoMedia()
{
    auto medias = split(decodetest::avClip());
    return medias.empty() ? nullptr : medias.front();
}

std::shared_ptr<LMFFMedia> audioMedia()
{
    auto medias = split(decodetest::avClip());
    return medias.size() < 2 ? nullptr : medias.back();
}

TEST(MediaDecode, SplitGivesVideoThenAudioMedias)
{
    fmtest::TempDir dir;
    const QString text = dir.file("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Shopping list\nmilk, eggs\n");
    f.close();

    const auto av = split(decodetest::avClip());
    ASSERT_EQ(av.size(), 2u);
    EXPECT_TRUE(av[0]->hasVideo());
    EXPECT_FALSE(av[0]->hasAudio());
    EXPECT_TRUE(av[1]->hasAudio());
    EXPECT_FALSE(av[1]->hasVideo());
    // Each reads the file through its own demuxer.
    EXPECT_NE(av[0]->source(), av[1]->source());
    EXPECT_NE(av[0]->formatContext(), av[1]->formatContext());
    EXPECT_EQ(av[0]->videoFormat().width, 1280);
    EXPECT_EQ(av[0]->videoFormat().height, 720);
    EXPECT_FLOAT_EQ(av[0]->framerate(), 30.0f);
    EXPECT_NEAR(av[0]->duration(), 12 * kSecond, kSecond / 10);
    EXPECT_EQ(av[1]->audioFormat().sample_rate, 48000);

    const auto silent = split(decodetest::silentClip());
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_TRUE(silent[0]->hasVideo());
    EXPECT_FALSE(silent[0]->hasAudio());

    EXPECT_TRUE(split(text).empty());
}

TEST(MediaDecode, SeekThenFrameAtTimeGivesTheFrameShownThen)
{
    auto media = videoMedia();
    ASSERT_TRUE(media);
    struct Case {
        fftime t;
        int frame;
    };
    const Case cases[] = {
        {2500000, 75}, // exactly where frame 75 starts
        // 3.3 µs before frame 76 is at it (within half a tick of the 1/15360 s clock, as a
        // time made from whole show frames in microseconds falls); 333 µs before is not.
        {0, 0}, {2533334, 76}, {2533330, 76}, {2533000, 75}, {10 * kSecond, 300}, {11990000, 359},
        {1000000, 30}, // backwards
    };
    for (const Case& c : cases) {
        media->seek(c.t);
        // Reading reaches the target, except past the last packet of the file.
        if (c.t <= 11 * kSecond) {
            EXPECT_GE(media->last_pts(), c.t + media->start_time()) << c.t;
        }
        const ff::SharedFrame frame = media->videoFrameAtTime(c.t);
        ASSERT_TRUE(frame) << c.t;
        EXPECT_EQ(frameCode(frame.get()), c.frame) << c.t;
    }
}

// A transport stream seeks by the time of any packet, key picture or not: the seek reads
// from the key picture before the target, whether the last one lies half a second back,
// two seconds back or at the first byte.
TEST(MediaDecode, SeekInAStreamWithoutAnIndexGivesTheFrameShownThen)
{
    for (const int keyEvery : {15, 60, 1000}) {
        SCOPED_TRACE(keyEvery);
        const auto medias = split(decodetest::transportClip(keyEvery));
        ASSERT_FALSE(medias.empty());
        const std::shared_ptr<LMFFMedia> media = medias.front();
        ASSERT_TRUE(media->hasVideo());
        for (const int frame : {0, 1, 45, 76, 119, 20, 0}) {
            // Where it starts (as a clip's first picture is asked for), or a little after.
            const fftime t = frameStart(frame) + (frame == 0 ? 0 : kSecond / 100);
            media->seek(t);
            const ff::SharedFrame shown = media->videoFrameAtTime(t);
            ASSERT_TRUE(shown) << frame;
            EXPECT_EQ(frameCode(shown.get()), frame);
        }
    }
}

TEST(MediaDecode, FollowingTheClipDeliversEveryFrameThroughTheLast)
{
    auto media = videoMedia();
    ASSERT_TRUE(media);
    media->seek(0);
    for (int n = 0; n < decodetest::kClipFrames; ++n) {
        const ff::SharedFrame frame = media->videoFrameAtTime(frameStart(n));
        ASSERT_TRUE(frame);
        ASSERT_EQ(frameCode(frame.get()), n) << "at frame " << n;
    }
    // Past the end the last picture stays.
    EXPECT_EQ(frameCode(media->videoFrameAtTime(13 * kSecond).get()), decodetest::kClipFrames - 1);
    EXPECT_FALSE(media->forwardNextPacket());
}

TEST(MediaDecode, HandedOutFramesDoNotChangeWhenTheMediaReadsOn)
{
    auto media = videoMedia();
    ASSERT_TRUE(media);
    media->seek(frameStart(40));
    const ff::SharedFrame held = media->videoFrameAtTime(frameStart(40));
    ASSERT_EQ(frameCode(held.get()), 40);
    EXPECT_EQ(frameCode(media->videoFrameAtTime(frameStart(45)).get()), 45);
    media->seek(5 * kSecond);
    EXPECT_EQ(frameCode(held.get()), 40);
}

TEST(MediaDecode, FullHdClipDecodesEveryPicture)
{
    const auto medias = split(decodetest::hdClip());
    ASSERT_EQ(medias.size(), 1u);
    auto media = medias.front();
    const LMFFVideoFormat format = media->videoFormat();
    EXPECT_EQ(format.width, 1920);
    EXPECT_EQ(format.height, 1080);
    EXPECT_EQ(format.pix_fmt, AV_PIX_FMT_YUV420P);
    media->seek(0);
    int64_t lastPts = AV_NOPTS_VALUE;
    int pictures = 0;
    for (int n = 0; n < 30; ++n) {
        const ff::SharedFrame frame = media->videoFrameAtTime(frameStart(n));
        ASSERT_TRUE(frame && frame->data[0]);
        EXPECT_EQ(frame->width, 1920);
        if (frame->pts != lastPts) {
            EXPECT_GT(frame->pts, lastPts);
            lastPts = frame->pts;
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, 30);
}

// Reads `seconds` of audio in blocks and returns it interleaved.
std::vector<float> readAudio(LMFFMedia& media, double seconds, int block = 1024)
{
    std::vector<float> all;
    const int total = static_cast<int>(seconds * 44100);
    std::vector<float> buffer(static_cast<size_t>(block) * 2);
    for (int done = 0; done < total; done += block) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        EXPECT_TRUE(media.readSample(buffer, 0, block));
        all.insert(all.end(), buffer.begin(), buffer.end());
    }
    return all;
}

size_t firstSound(const std::vector<float>& pcm, float threshold = 0.02f)
{
    for (size_t i = 0; i < pcm.size(); ++i) {
        if (std::fabs(pcm[i]) > threshold) {
            return i / 2;
        }
    }
    return pcm.size() / 2;
}

TEST(MediaDecode, AudioStartingLateReadsAsSilenceUntilItStarts)
{
    auto media = audioMedia();
    ASSERT_TRUE(media);
    media->seek(0);
    LMFFMediaStream* stream = media->audioStream();
    ASSERT_TRUE(stream);
    const std::vector<float> pcm = readAudio(*media, 3.0);
    EXPECT_EQ(stream->audio_sync_frame, static_cast<int64_t>(pcm.size() / 2));
    const size_t onset = firstSound(pcm);
    // The sine begins at 2 s = output frame 88200, placed to within a few samples.
    EXPECT_NEAR(static_cast<double>(onset), 88200.0, 64.0);
    // Nothing at all before the first audio packet (1.98 s with the encoder's priming),
    // then the priming samples, which are practically silent.
    for (size_t i = 0; i < 2 * 86000; ++i) {
        ASSERT_EQ(pcm[i], 0.0f) << "frame " << i / 2;
    }
    for (size_t i = 2 * 86000; i < 2 * (88200 - 64); ++i) {
        ASSERT_LT(std::fabs(pcm[i]), 1e-3f) << "frame " << i / 2;
    }
    float peak = 0;
    for (size_t i = 2 * 90000; i < pcm.size(); ++i) {
        peak = std::max(peak, std::fabs(pcm[i]));
    }
    EXPECT_GT(peak, 0.05f);
}

TEST(MediaDecode, SeekPutsAudioAtTheTargetWithinHalfAFrame)
{
    auto media = audioMedia();
    ASSERT_TRUE(media);
    for (const fftime target : {10 * kSecond, 5 * kSecond + 7000, 3 * kSecond}) {
        media->seek(target);
        EXPECT_GE(media->last_pts(), target + media->start_time());
        LMFFMediaStream* s = media->audioStream();
        const AVRational out = s->audioOutputTimebase();
        ASSERT_EQ(out.den, 44100);
        const int64_t position = av_rescale_q(target + media->start_time(), AV_TIME_BASE_Q, out);
        EXPECT_EQ(s->audio_sync_frame, position);
        // Where the buffered audio begins on the output time line.
        const int64_t end
            = av_rescale_q(av_rescale_q(s->framePts(), s->timebase(), s->framebase()) + s->frameSamples(),
                s->framebase(), out);
        const int64_t start = end - s->outputSamples();
        const int64_t halfFrame = av_rescale_q(s->frameSamples() / 2, s->framebase(), out);
        EXPECT_LE(std::llabs(start - position), halfFrame + 32) << target;
        // The sound in the output starts there too.
        const std::vector<float> pcm = readAudio(*media, 0.1);
        EXPECT_LE(static_cast<int64_t>(firstSound(pcm)), halfFrame + 32) << target;
    }
}

TEST(MediaDecode, ReadSampleRefusesABufferTooSmallForTheRequest)
{
    auto media = audioMedia();
    ASSERT_TRUE(media);
    media->seek(3 * kSecond);
    std::vector<float> buffer(2 * 1024 - 1, 1.0f);
    EXPECT_FALSE(media->readSample(buffer, 0, 1024));
    EXPECT_FALSE(media->readSample(std::span(buffer).first(2 * 512), 2, 512)); // two blocks needed
    EXPECT_EQ(buffer[0], 1.0f);
    EXPECT_TRUE(media->readSample(std::span(buffer).first(2 * 1000), 1, 1000));
}

TEST(MediaDecode, ThumbnailReturnsToTheCurrentTime)
{
    auto media = videoMedia();
    ASSERT_TRUE(media);
    media->seek(kSecond);
    int code = -1;
    media->thumbnailAtTime(
        5 * kSecond, kSecond, [&](const ff::SharedFrame& f) { code = frameCode(f.get()); });
    EXPECT_EQ(code, 150);
    EXPECT_EQ(frameCode(media->videoFrameAtTime(kSecond).get()), 30);

    auto audio = audioMedia();
    bool called = false;
    audio->thumbnailAtTime(kSecond, 0, [&](const ff::SharedFrame&) { called = true; });
    EXPECT_FALSE(called);
}

TEST(MediaDecode, ReadingAudioParksVideoPacketsUpToSixteen)
{
    auto source = LMMediaSource::mediaWithPath(decodetest::avClip());
    auto media = std::make_shared<LMFFMedia>(source);
    ASSERT_TRUE(media->open());
    ASSERT_TRUE(media->hasVideo() && media->hasAudio());
    media->seek(0);
    readAudio(*media, 2.5);
    EXPECT_EQ(media->cachedPacketCount(), 16u);
    ASSERT_TRUE(media->forwardNextPacket()); // decodes the oldest parked packet
    EXPECT_EQ(media->cachedPacketCount(), 15u);
    media->seek(0);
    EXPECT_EQ(media->cachedPacketCount(), 0u);
}

// Key packets of the first video stream, counted straight from the demuxer.
int keyPacketsIn(const QString& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return -1;
    }
    ff::FormatInput ctx(raw);
    avformat_find_stream_info(ctx.get(), nullptr);
    const int video = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ff::Packet pkt = ff::allocPacket();
    int keys = 0;
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        keys += pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        av_packet_unref(pkt.get());
    }
    return keys;
}

TEST(MediaDecode, StreamCopyHandsOutRawPacketsOnTheMovieTimeLine)
{
    auto media = videoMedia();
    ASSERT_TRUE(media);
    media->setCopy_video_stream(true);
    media->setForward_only_key(true);
    media->setMovie_position(20 * kSecond);
    media->seek(0);
    int keys = 0;
    fftime previous = -1;
    while (auto packet = media->readNextVideoPacket()) {
        EXPECT_TRUE(packet->isKeyPacket());
        EXPECT_GT(packet->get_image_display_in_movie_time(), previous);
        previous = packet->get_image_display_in_movie_time();
        ++keys;
    }
    EXPECT_EQ(keys, keyPacketsIn(decodetest::avClip()));
    EXPECT_GE(keys, 6); // at least one every 2 s
    // Placed from 20 s on: the last key frame lies inside the clip's 12 s.
    EXPECT_GE(previous, 30 * kSecond);
    EXPECT_LT(previous, 32 * kSecond);

    auto audio = audioMedia();
    audio->setCopy_audio_stream(true);
    audio->seek(0);
    const LMFFImage::Ptr first = audio->readNextAudioPacket();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isPacket());
    EXPECT_GT(first->getPacket()->size, 0);
    EXPECT_NEAR(first->get_image_display_in_movie_time(), 2 * kSecond, 30000);
    EXPECT_TRUE(audio->setValueForKey("movie_position", QVariant::fromValue<qlonglong>(7)));
    EXPECT_EQ(audio->movie_position(), 7);
}

} // namespace
