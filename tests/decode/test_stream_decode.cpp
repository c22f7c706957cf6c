// One stream's decoding of packets, fed by hand.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

QString mp3Tone()
{
    return fmtest::cachedFixture("decode-tone.mp3",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "libmp3lame"});
}

// The next packets of a stream straight from the demuxer.
std::vector<ff::Packet> readPackets(AVFormatContext* ctx, int stream, int count)
{
    std::vector<ff::Packet> out;
    ff::Packet pkt = ff::allocPacket();
    while (static_cast<int>(out.size()) < count && av_read_frame(ctx, pkt.get()) >= 0) {
        if (pkt->stream_index == stream) {
            out.push_back(ff::Packet(av_packet_clone(pkt.get())));
        }
        av_packet_unref(pkt.get());
    }
    return out;
}

TEST(StreamDecode, TwoFramesInOnePacketFollowEachOther)
{
    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(mp3Tone()));
    ASSERT_TRUE(media->open());
    LMFFMediaStream* audio = media->audioStream();
    ASSERT_TRUE(audio);
    AVFormatContext* ctx = media->formatContext();
    auto packets = readPackets(ctx, 0, 8);
    ASSERT_EQ(packets.size(), 8u);
    // Warm the decoder up (its bit reservoir spans frames), then join two packets.
    for (int i = 0; i < 5; ++i) {
        audio->decodePacket(packets[i].get());
    }
    const AVPacket* a = packets[5].get();
    const AVPacket* b = packets[6].get();
    ff::Packet joined = ff::allocPacket();
    ASSERT_EQ(av_new_packet(joined.get(), a->size + b->size), 0);
    memcpy(joined->data, a->data, static_cast<size_t>(a->size));
    memcpy(joined->data + a->size, b->data, static_cast<size_t>(b->size));
    joined->pts = a->pts;
    joined->dts = a->dts;
    joined->stream_index = a->stream_index;
    const int before = audio->outputSamples();
    ASSERT_TRUE(audio->decodePacket(joined.get()));
    // Both frames reached the resampler, and the last kept one starts 1152 samples on.
    EXPECT_NEAR(audio->outputSamples() - before, 2 * 1152, 40);
    EXPECT_EQ(audio->frameSamples(), 1152);
    EXPECT_EQ(audio->framePts(), a->pts + av_rescale_q(1152, audio->framebase(), audio->timebase()));
    EXPECT_EQ(audio->last_audio_frame_end_time(),
        av_rescale_q(audio->framePts() + av_rescale_q(1152, audio->framebase(), audio->timebase()),
            audio->timebase(), AV_TIME_BASE_Q));
}

TEST(StreamDecode, AfterASeekFramesThatEndBeforeTheTargetAreDroppedAndTheOneAcrossItKept)
{
    auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(mp3Tone()));
    ASSERT_TRUE(media->open());
    LMFFMediaStream* audio = media->audioStream();
    AVFormatContext* ctx = media->formatContext();
    auto packets = readPackets(ctx, 0, 12);
    ASSERT_EQ(packets.size(), 12u);
    const AVRational tb = audio->timebase();
    const int64_t frame = av_rescale_q(1152, audio->framebase(), tb);
    // The target lies past the middle of packet 8's frame: the frames before it are
    // dropped, packet 8's is kept whole (the media drops its part before the target as
    // it reads).
    const int64_t target = packets[8]->pts + frame / 2 + 1;
    audio->seek(target);
    EXPECT_EQ(audio->outputSamples(), 0);
    EXPECT_EQ(audio->audio_sync_frame, av_rescale_q(target, tb, audio->audioOutputTimebase()));
    EXPECT_TRUE(audio->audioReadStarting());
    for (int i = 0; i < 8; ++i) {
        audio->decodePacket(packets[i].get());
    }
    EXPECT_EQ(audio->outputSamples(), 0);
    EXPECT_FALSE(audio->hasFrame);
    EXPECT_TRUE(audio->decodePacket(packets[8].get()));
    EXPECT_TRUE(audio->hasFrame);
    EXPECT_EQ(audio->framePts(), packets[8]->pts);
    EXPECT_GT(audio->outputSamples(), 0);
}

} // namespace
