// A file whose clock stands within seconds of the end of the 64-bit microsecond range (as a
// damaged or hand-made file may say): its sound is read on to its end, the reading's
// bounds held at the end of the range rather than wrapping round.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 3;
// The first second of the clock: its last sample lies 0.78 s before 2^63 microseconds.
constexpr int64_t kFirstSecond = 9223372036852;

// A NUT file of a 440 Hz tone, one second a packet, its clock from kFirstSecond; false
// when it cannot be written.
bool writeFarClock(const QString& path)
{
    AVFormatContext* raw = nullptr;
    const QByteArray name = path.toUtf8();
    if (avformat_alloc_output_context2(&raw, nullptr, "nut", name.constData()) < 0) {
        return false;
    }
    const ff::FormatOutput out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st || avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) < 0) {
        return false;
    }
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    st->codecpar->sample_rate = kRate;
    st->codecpar->block_align = 2;
    st->codecpar->bits_per_coded_sample = 16;
    av_channel_layout_default(&st->codecpar->ch_layout, 1);
    st->time_base = AVRational {1, kRate};
    if (avformat_write_header(out.get(), nullptr) < 0) {
        return false;
    }
    for (int k = 0; k < kSeconds; ++k) {
        ff::Packet packet = ff::allocPacket();
        if (av_new_packet(packet.get(), kRate * 2) < 0) {
            return false;
        }
        auto* samples = reinterpret_cast<int16_t*>(packet->data);
        for (int i = 0; i < kRate; ++i) {
            samples[i] = int16_t(8000 * std::sin(2 * std::numbers::pi * 440 * (k * kRate + i) / kRate));
        }
        packet->pts = av_rescale_q(kFirstSecond + k, AVRational {1, 1}, st->time_base);
        packet->dts = packet->pts;
        packet->duration = kRate;
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0) {
            return false;
        }
    }
    return av_write_trailer(out.get()) >= 0;
}

TEST(FarClock, SoundNearTheEndOfTheTimeRangeIsReadToItsEnd)
{
    fmtest::TempDir dir;
    const QString path = dir.file("far-clock.nut");
    ASSERT_TRUE(writeFarClock(path));
    const auto source = LMMediaSource::mediaWithPath(path);
    const auto medias = source->createMedias();
    ASSERT_EQ(medias.size(), 1u) << source->lastError().toStdString();
    LMFFMedia& audio = *medias.front();
    ASSERT_TRUE(audio.hasAudio());
    audio.seek(0);
    const int rate = audio.audioStream()->audioOutputFormat().sample_rate;
    ASSERT_GT(rate, 0);
    // Each half second of the first 2.5 s sounds.
    std::vector<float> half(size_t(rate), 0.0f);
    for (int h = 0; h < 5; ++h) {
        std::fill(half.begin(), half.end(), 0.0f);
        ASSERT_TRUE(audio.readSample(half, rate / 2));
        double power = 0.0;
        for (const float v : half) {
            power += double(v) * v;
        }
        EXPECT_GT(std::sqrt(power / double(half.size())), 0.1) << "the half second from " << h * 0.5 << " s";
    }
}

} // namespace
