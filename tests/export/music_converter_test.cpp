// The music converter: trimmed, faded stretches of an engine movie written as whole
// 1024-frame chunks of AAC, with cancel and write failures leaving no file.
#include "Fenmoor/Source/Convert/MusicConverter.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "export/export_support.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

using namespace exporttest;

namespace {

LMFFMovie::Ptr toneMovie()
{
    const auto segment = LMSegmentMovie::movieWithPath(floatToneFile());
    return segment ? segment->ff_movie() : nullptr;
}

// Samples the decoder gives back (the encoder's priming removed); whole chunks of 1024
// are also whole AAC frames, so nothing pads them.
int64_t writtenFrames(const QString& path)
{
    const outtest::FileProbe probe = outtest::probeFile(path);
    return probe.first(AVMEDIA_TYPE_AUDIO) ? outtest::decodeAudio(path).samples : -1;
}

} // namespace

using MusicConversion = ExportTest;

TEST_F(MusicConversion, TrimIsWrittenAsWholeChunks)
{
    MusicConverter converter;
    const QString path = out.file("piece.m4a");
    ASSERT_TRUE(converter.startConverterMusic(toneMovie(), 0.0f, 2.0f, 0.0f, 0.0f, path))
        << converter.lastError().toStdString();
    EXPECT_EQ(converter.progress(), 89088.0 / 88200.0);
    const outtest::FileProbe probe = outtest::probeFile(path);
    ASSERT_TRUE(probe.ok);
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_AUDIO));
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->codec, "aac");
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->sampleRate, 44100);
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->channels, 2);
    EXPECT_EQ(writtenFrames(path), 87 * 1024);
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    EXPECT_NEAR(rms(decoded.left, 44100, 4410), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(MusicConversion, EqualTrimsWriteAFileWithoutSamples)
{
    MusicConverter converter;
    const QString path = out.file("empty.m4a");
    ASSERT_TRUE(converter.startConverterMusic(toneMovie(), 1.5f, 1.5f, 0.0f, 0.0f, path));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_LE(writtenFrames(path), 0);
}

TEST_F(MusicConversion, MissingMovieGivesSilenceOfTheTrimmedLength)
{
    MusicConverter converter;
    const QString path = out.file("silence.m4a");
    ASSERT_TRUE(converter.startConverterMusic(nullptr, 0.0f, 1.0f, 0.0f, 0.0f, path));
    EXPECT_EQ(writtenFrames(path), 44 * 1024);
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    EXPECT_LT(rms(decoded.left, 0, decoded.left.size()), 1e-5);
}

TEST_F(MusicConversion, AFloatWavKeepsEverySampleAsRead)
{
    // The timeline export's pieces wait in this form for the movie's encoder.
    MusicConverter converter;
    LMFFMovieFileOutputFormat format = MusicConverter::defaultFormat();
    format.audio_codec = AV_CODEC_ID_PCM_F32LE;
    converter.setMovieFormat(format);
    const QString path = out.file("piece.wav");
    ASSERT_TRUE(converter.startConverterMusic(toneMovie(), 0.0f, 2.0f, 0.0f, 0.0f, path))
        << converter.lastError().toStdString();
    const outtest::FileProbe probe = outtest::probeFile(path);
    ASSERT_TRUE(probe.first(AVMEDIA_TYPE_AUDIO));
    EXPECT_EQ(probe.first(AVMEDIA_TYPE_AUDIO)->codec, "pcm_f32le");
    const outtest::DecodedAudio written = outtest::decodeAudio(path);
    const outtest::DecodedAudio source = outtest::decodeAudio(floatToneFile());
    ASSERT_EQ(written.samples, 87 * 1024) << "whole chunks, nothing padded or dropped";
    ASSERT_GE(source.left.size(), written.left.size());
    float most = 0.0f;
    for (size_t i = 0; i < written.left.size(); ++i) {
        most = std::max(most, std::abs(written.left[i] - source.left[i]));
    }
    EXPECT_LT(most, 1e-6f) << "the samples as the movie gave them, from the first one on";
}

TEST_F(MusicConversion, FadeOutFallsInChunkSteps)
{
    MusicConverter converter;
    const QString path = out.file("fade.m4a");
    // The stretch 3..5 s of the file, with a 1 s fade-out.
    ASSERT_TRUE(converter.startConverterMusic(toneMovie(), 3.0f, 5.0f, 0.0f, 1.0f, path));
    const outtest::DecodedAudio decoded = outtest::decodeAudio(path);
    const int64_t total = 88200;
    double last = 1.0;
    for (int64_t chunk = 40; chunk < 86; chunk += 5) {
        const float g = vc::chunkFadeGain(chunk * 1024, total, 0, 44100);
        const double expected = 0.5 * (g < 0.99f ? g : 1.0) / std::sqrt(2.0);
        const double level = rms(decoded.left, size_t(chunk * 1024 + 256), 512);
        EXPECT_NEAR(level, expected, 0.01 + 0.03 * expected) << "chunk " << chunk;
        if (chunk * 1024 > total - 44100) {
            EXPECT_LT(level, last) << "chunk " << chunk;
        }
        last = level;
    }
}

TEST_F(MusicConversion, CancelDeletesThePartialFileAndOnlyReachesTheRunningConversion)
{
    MusicConverter converter;
    converter.cancel();
    const QString kept = out.file("kept.m4a");
    // A cancel before a conversion is forgotten when it starts.
    ASSERT_TRUE(converter.startConverterMusic(toneMovie(), 0.0f, 0.5f, 0.0f, 0.0f, kept));
    EXPECT_TRUE(QFileInfo::exists(kept));

    const QString path = out.file("canceled.m4a");
    std::thread canceller([&] {
        // The last conversion left progress at 1: wait for this one to be under way.
        const auto underWay = [&] { return converter.progress() > 0.02 && converter.progress() < 0.5; };
        for (int i = 0; i < 30000 && !underWay(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        converter.cancel();
    });
    EXPECT_FALSE(converter.startConverterMusic(toneMovie(), 0.0f, 6.0f, 0.0f, 0.0f, path));
    canceller.join();
    EXPECT_TRUE(converter.isCanceled());
    EXPECT_TRUE(converter.lastError().isEmpty());
    EXPECT_LT(converter.progress(), 1.0);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(MusicConversion, ACancelEndsTheReadHeldUpOnceItReturnsWithoutReadingOn)
{
    // The music comes through a named pipe that stops giving data, as a disk that stops
    // answering: the read waits in the kernel, which no cancel can end. Once it returns
    // with a little more (less than a packet), a cancelled conversion reads no further:
    // before, it went on waiting for the rest of the packet.
    QFile file(floatToneFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray tone = file.readAll();
    ASSERT_GT(tone.indexOf("data"), 0);
    // The header and the first two seconds.
    const qsizetype firstPart = tone.indexOf("data") + 8 + 44100 * 8 * 2;
    ASSERT_GT(tone.size(), firstPart + 64);
    const QString fifo = out.file("stalled.wav");
    StalledPipe pipe(fifo, tone);
    ASSERT_TRUE(pipe.isOpen());
    pipe.give(firstPart);
    const auto movie = LMSegmentMovie::movieWithPath(fifo);
    const LMFFMovie::Ptr ff = movie ? movie->ff_movie() : nullptr;
    MusicConverter converter;
    std::atomic<bool> ended {false};
    std::thread reader([&] {
        if (ff) {
            converter.startConverterMusic(ff, 0.0f, 6.0f, 0.0f, 0.0f, out.file("stalled.m4a"));
        }
        ended.store(true);
    });
    // Held in its read once the first part is all taken.
    double last = -1.0;
    auto since = std::chrono::steady_clock::now();
    while (ff && std::chrono::steady_clock::now() - since < std::chrono::milliseconds(500)) {
        if (converter.progress() != last) {
            last = converter.progress();
            since = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ff) << "the pipe's music did not open";
    EXPECT_GT(last, 0.2);
    EXPECT_FALSE(ended.load());
    converter.cancel();
    EXPECT_FALSE(ended.load()) << "the read held in the kernel cannot have ended";
    pipe.give(firstPart + 64);
    for (int i = 0; i < 3000 && !ended.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended.load()) << "the cancelled conversion went on reading the stalled source";
    // The pipe's end lets a reader still waiting go.
    pipe.close();
    reader.join();
    EXPECT_TRUE(converter.isCanceled());
    EXPECT_FALSE(QFileInfo::exists(out.file("stalled.m4a")));
}

TEST_F(MusicConversion, UnwritableTargetIsAFailureWithAReason)
{
    MusicConverter converter;
    const QString path = out.file("no-such-container.zzz");
    EXPECT_FALSE(converter.startConverterMusic(toneMovie(), 0.0f, 1.0f, 0.0f, 0.0f, path));
    EXPECT_FALSE(converter.lastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    // A file that was already there is left alone when nothing could be written.
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("someone's notes");
    other.close();
    EXPECT_FALSE(converter.startConverterMusic(toneMovie(), 0.0f, 1.0f, 0.0f, 0.0f, path));
    EXPECT_EQ(QFileInfo(path).size(), 15);
}
