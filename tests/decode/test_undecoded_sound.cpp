// Sound that does not decode is named where a file's data is damaged, and only there: a
// read that begins inside an MPEG stream (a seek, or a stream cut from a longer one as a
// disc's later files are) starts with the rest of a frame its decoder refuses, which is
// no damage.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/fixtures.h"
#include "support/short_media.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sstream>

namespace {

constexpr fftime kSecond = 1000000;

// 4 s of small pictures and a 440 Hz tone in `format`, the sound coded as `codec`.
QString mpegStream(const char* name, const char* format, const char* codec)
{
    return fmtest::cachedFixture(QString::fromLatin1(name),
        {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=4", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "mpeg2video", "-c:a",
            QString::fromLatin1(codec), "-b:a", "192k", "-f", QString::fromLatin1(format)});
}

// The stream without its first `packs` 2 KB packs, written to `target`: it begins in the
// middle of its sound, as a disc's second file does.
bool cutPacks(const QString& source, const QString& target, int packs)
{
    QFile in(source);
    QFile out(target);
    return in.open(QIODevice::ReadOnly) && in.seek(qint64(packs) * 2048)
        && out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(in.readAll()) > 0;
}

std::shared_ptr<LMFFMedia> soundOf(const QString& path)
{
    for (const std::shared_ptr<LMFFMedia>& media : LMMediaSource::mediaWithPath(path)->createMedias()) {
        if (media->hasAudio()) {
            return media;
        }
    }
    return nullptr;
}

void readSound(LMFFMedia& media, fftime length)
{
    std::vector<float> buffer(2 * 1024);
    for (int64_t done = 0; done < av_rescale(length, 44100, kSecond); done += 1024) {
        media.readSample(buffer, 0, 1024);
    }
}

std::string inWords(const std::vector<LMFFMedia::Span>& spans)
{
    std::ostringstream words;
    for (const LMFFMedia::Span& span : spans) {
        words << double(span.from) / kSecond << " s to " << double(span.to) / kSecond << " s; ";
    }
    return words.str();
}

TEST(UndecodedSound, HealthyMpegStreamsReadWithNothingUndecoded)
{
    fmtest::TempDir dir;
    const QString mp2 = mpegStream("undecoded-mp2.mpg", "mpeg", "mp2");
    const QString ac3 = mpegStream("undecoded-ac3.vob", "dvd", "ac3");
    const QString ts = mpegStream("undecoded-mp2.ts", "mpegts", "mp2");
    ASSERT_FALSE(mp2.isEmpty() || ac3.isEmpty() || ts.isEmpty());
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"MP2 in a program stream", mp2},
        {"AC-3 in a DVD program stream", ac3},
        {"MP2 in a transport stream", ts},
        {"MP2 in a program stream that begins in the middle of its sound", dir.file("later-mp2.mpg")},
        {"AC-3 in a DVD program stream that begins in the middle of its sound", dir.file("later-ac3.vob")},
    };
    ASSERT_TRUE(cutPacks(mp2, cases[3].path, 20));
    ASSERT_TRUE(cutPacks(ac3, cases[4].path, 20));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<LMFFMedia> media = soundOf(c.path);
        ASSERT_TRUE(media);
        // As an export reads a piece: from its start to its end, then back to the start;
        // and from seeks into the middle.
        const fftime length = media->duration();
        ASSERT_GT(length, 2 * kSecond);
        media->seek(0);
        readSound(*media, length);
        for (const fftime at : {length / 2, length / 3 + 7000, length / 4}) {
            media->seek(at);
            readSound(*media, kSecond / 2);
        }
        media->seek(0);
        EXPECT_TRUE(media->undecodedSpans().empty()) << inWords(media->undecodedSpans());
    }
}

// Zeros over 40 % to 60 % of a 12 s file's bytes: its sound from about 4.8 s to 7.2 s does
// not decode, read through from the start or from a seek before the zeros.
TEST(UndecodedSound, ADamagedMiddleIsNamedWhereItLies)
{
    fmtest::TempDir dir;
    const QString mp3 = dir.file("whole.mp3");
    const QString ac3 = dir.file("whole.ac3");
    ASSERT_TRUE(fmtest::makeMp3(mp3));
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=12",
        "-c:a", "ac3", "-b:a", "192k", ac3}));
    const struct {
        const char* name;
        QString source;
        fftime from; // where the read begins
    } cases[] = {
        {"MP3 read from its start", mp3, 0},
        {"AC-3 read from its start", ac3, 0},
        {"MP3 read from a seek before the zeros", mp3, 3 * kSecond},
        {"AC-3 read from a seek before the zeros", ac3, 3 * kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zeroed = dir.file(QStringLiteral("zeroed-%1").arg(QFileInfo(c.source).fileName()));
        ASSERT_TRUE(fmtest::zeroMiddle(c.source, zeroed, 0.4, 0.6));
        const std::shared_ptr<LMFFMedia> media = soundOf(zeroed);
        ASSERT_TRUE(media);
        media->seek(c.from);
        readSound(*media, 10 * kSecond - c.from);
        const std::vector<LMFFMedia::Span> spans = media->undecodedSpans();
        ASSERT_EQ(spans.size(), 1u) << inWords(spans);
        EXPECT_NEAR(double(spans[0].from) / kSecond, 4.8, 0.5);
        EXPECT_NEAR(double(spans[0].to) / kSecond, 7.2, 0.5);
    }
}

// 3 s of a 440 Hz tone as AC-3 at 192 kbit/s: frames of 1,536 samples, 32 ms, 768 bytes.
QString ac3Tone()
{
    return fmtest::cachedFixture("undecoded-tone.ac3",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:a", "ac3", "-b:a",
            "192k"});
}

// The first `count` packets of a stream straight from the demuxer.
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

// Packets whose bytes are zeros, fed by hand: at the start of a read they are named only when
// they last longer than a read's partial first frames, up to where sound decodes again or,
// when none does, for their bytes; once sound has decoded, any of them is named.
TEST(UndecodedSound, WhatDoesNotDecodeAtTheStartOfAReadIsNamedOnlyWhenItIsLong)
{
    const QString path = ac3Tone();
    ASSERT_FALSE(path.isEmpty());
    const struct {
        const char* name;
        int good; // packets that decode first
        int zeroed; // then packets of zeros
        bool end; // then the end of the file, or else good packets
        double from; // the stretch named, in seconds; < 0: none
        double to;
    } cases[] = {
        {"two frames, then good ones", 0, 2, false, -1, -1},
        {"a second, then good ones", 0, 32, false, 0.0, 1.024},
        {"a second, then the end", 0, 32, true, 0.0, 1.024},
        {"one frame after one that decoded", 8, 1, false, 0.256, 0.288},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto media = std::make_shared<LMFFMedia>(LMMediaSource::mediaWithPath(path));
        ASSERT_TRUE(media->open());
        LMFFMediaStream* audio = media->audioStream();
        ASSERT_TRUE(audio);
        std::vector<ff::Packet> packets = readPackets(media->formatContext(), 0, 50);
        ASSERT_EQ(packets.size(), 50u);
        audio->seek(packets[0]->pts);
        for (int i = 0; i < c.good + c.zeroed + (c.end ? 0 : 8); ++i) {
            AVPacket* packet = packets[size_t(i)].get();
            if (i >= c.good && i < c.good + c.zeroed) {
                ASSERT_EQ(av_packet_make_writable(packet), 0);
                std::fill_n(packet->data, packet->size, uint8_t(0));
            }
            audio->decodePacket(packet);
        }
        if (c.end) {
            audio->decodePacket(nullptr);
        }
        const std::vector<LMFFMedia::Span> spans = media->undecodedSpans();
        if (c.from < 0) {
            EXPECT_TRUE(spans.empty()) << inWords(spans);
            continue;
        }
        ASSERT_EQ(spans.size(), 1u) << inWords(spans);
        EXPECT_NEAR(double(spans[0].from) / kSecond, c.from, 0.005);
        EXPECT_NEAR(double(spans[0].to) / kSecond, c.to, 0.005);
    }
}

} // namespace
