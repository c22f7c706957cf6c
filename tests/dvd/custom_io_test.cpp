// The read and seek callbacks of the custom inputs, the DVD title and the silent WAV,
// against one table; and the WAV as FFmpeg opens it.
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMWavSource.h"
#include "QuorvinMedia/dvd/LMDVD.h"
#include "QuorvinMedia/dvd/LMDVDSource.h"
#include "dvd/dvd_fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// This is a 56-byte header plus three hours of sound: 10800 s x 44100 frames x 8 bytes =
// 3810240000. The total is larger than a signed 32-bit integer can hold, so sizes and offsets here
// have to be int64_t.
constexpr int64_t kWavSize = 3810240056;

// A position or answer in the table: a number, or counted from the source's size.
struct At {
    int64_t value;
    bool fromEnd = false;
    // With a size of 10000, end(-2048) gives 7952 and {4096} stays 4096. The disc's size depends
    // on the authored clips, so its rows can't hold fixed numbers for the end.
    int64_t in(int64_t size) const { return fromEnd ? size + value : value; }
};
At end(int64_t back = 0)
{
    return {back, true};
}

struct Step {
    const char* name;
    bool dvd;
    int64_t offset; // first sought with SEEK_SET
    // The second seek, made from offset. SEEK_CUR with seekBy 0 moves nothing and just answers the
    // position.
    int whence;
    int64_t seekBy;
    At seekAnswer;
    int readSize; // 0: no read
    // Compared only when readSize is above 0. The values 100 and 96 also pick the rows whose bytes
    // are checked after the read.
    int readAnswer;
    At positionAfter;
};

} // namespace

TEST(CustomIO, ReadAndSeekCallbacksOfBothInputs)
{
    const auto disc = LMDVD::open(dvdtest::redBlueDisc());
    ASSERT_TRUE(disc);
    const auto dvd = disc->titleSources().at(0);
    const auto wav = LMWavSource::create();
    AVIOContext* dvdIO = dvd->avio_context();
    AVIOContext* wavIO = wav->avio_context();
    ASSERT_TRUE(dvdIO && wavIO);
    // The disc buffer holds 512 whole sectors of 2048 bytes, the WAV buffer one second of sound
    // (44100 x 8 bytes).
    EXPECT_EQ(dvdIO->buffer_size, 1048576);
    EXPECT_EQ(wavIO->buffer_size, 352800);
    EXPECT_EQ(wav->filesize(), kWavSize);

    // A disc read that starts inside a sector ends with that sector: from 4000 there are 4096 -
    // 4000 = 96 bytes left, whatever was asked for. Reads near the end come back short, and a read
    // at the end answers AVERROR_EOF, not 0. Refused seeks and AVSEEK_SIZE must leave the position
    // as it was.
    const Step steps[] = {
        {"1000 bytes at 4000 stop at the sector's end", true, 4000, SEEK_CUR, 0, {4000}, 1000, 96, {4096}},
        {"a whole sector from a sector start", true, 4096, SEEK_CUR, 0, {4096}, 2048, 2048, {6144}},
        {"the size, position kept", true, 6144, AVSEEK_SIZE, 0, end(), 0, 0, {6144}},
        {"from the end", true, 0, SEEK_END, -2048, end(-2048), 4096, 2048, end()},
        {"the end is the end", true, 0, SEEK_END, 0, end(), 100, AVERROR_EOF, end()},
        {"an unknown whence", true, 10, 7, 0, {AVERROR(ENOSYS)}, 0, 0, {10}},
        {"before the start", true, 10, SEEK_CUR, -11, {AVERROR(EINVAL)}, 0, 0, {10}},
        {"header then silence", false, 0, SEEK_CUR, 0, {0}, 100, 100, {100}},
        {"the last 56 bytes", false, 3810240000, SEEK_CUR, 0, {3810240000}, 100, 56, {kWavSize}},
        {"the size, position kept", false, 12, AVSEEK_SIZE, 0, {kWavSize}, 0, 0, {12}},
        {"the end is the end", false, 0, SEEK_END, 0, {kWavSize}, 100, AVERROR_EOF, {kWavSize}},
        {"an unknown whence", false, 10, 7, 0, {AVERROR(ENOSYS)}, 0, 0, {10}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.dvd ? "dvd: " : "wav: ") + s.name);
        AVIOContext* io = s.dvd ? dvdIO : wavIO;
        const int64_t size = s.dvd ? dvd->filesize() : wav->filesize();
        // Both contexts are shared by the rows, so each row first sets an absolute position and
        // doesn't depend on where the row before it stopped.
        ASSERT_EQ(io->seek(io->opaque, s.offset, SEEK_SET), s.offset);
        EXPECT_EQ(io->seek(io->opaque, s.seekBy, s.whence), s.seekAnswer.in(size));
        // The filler is neither zero nor header data, so bytes the callback didn't write can be
        // told from silence.
        std::vector<uint8_t> buffer(4096, 0xAA);
        if (s.readSize > 0) {
            EXPECT_EQ(io->read_packet(io->opaque, buffer.data(), s.readSize), s.readAnswer);
        }
        EXPECT_EQ(io->seek(io->opaque, 0, SEEK_CUR), s.positionAfter.in(size));
        // Of the 100 bytes, 56 are the header and 44 are silence. Byte 100 must still be filler,
        // which shows that the callback kept to the size it was given.
        if (!s.dvd && s.readAnswer == 100) {
            const auto& header = LMWavSource::header();
            EXPECT_EQ(std::memcmp(buffer.data(), header.data(), 56), 0);
            EXPECT_TRUE(
                std::all_of(buffer.begin() + 56, buffer.begin() + 100, [](uint8_t b) { return b == 0; }));
            EXPECT_EQ(buffer[100], 0xAA);
        }
        if (s.dvd && s.readAnswer == 96) {
            // Bytes 1952…2047 of sector 1: the first title starts the title VOBs.
            QFile vob(dvdtest::redBlueDisc() + "/VIDEO_TS/VTS_01_1.VOB");
            ASSERT_TRUE(vob.open(QIODevice::ReadOnly));
            vob.seek(4000);
            const QByteArray expected = vob.read(96);
            EXPECT_EQ(std::memcmp(buffer.data(), expected.constData(), 96), 0);
        }
    }
}

TEST(CustomIO, SilentWavOpensAsThreeHoursOfFloatStereo)
{
    const auto wav = LMWavSource::create();
    EXPECT_EQ(wav->path(), "filename.wav");
    const auto& h = LMWavSource::header();
    EXPECT_EQ(std::memcmp(h.data(), "RIFF", 4), 0);
    // In the RIFF layout the format tag starts at byte 20 and the channel count at byte 22. Both
    // are little-endian, so the low byte is enough for such small values.
    EXPECT_EQ(h[20], 3); // IEEE float
    EXPECT_EQ(h[22], 2);

    auto media = std::make_shared<LMFFMedia>(wav);
    ASSERT_TRUE(media->open()) << wav->lastError().toStdString();
    ASSERT_EQ(media->audios().size(), 1u);
    const LMFFMediaStream* audio = media->audioStream();
    EXPECT_EQ(audio->codecName(), "pcm_f32le");
    EXPECT_EQ(audio->audioFormat().sample_rate, 44100);
    EXPECT_EQ(audio->channels(), 2);
    EXPECT_NEAR(lm_ff_time_to_double(media->duration()), 10800.0, 0.01);

    // Room for 1024 frames of two interleaved channels, matching the 1024 asked for below and the
    // sync frame reached afterwards.
    std::vector<float> samples(2048, 0.0f);
    ASSERT_TRUE(media->readSample(samples, 1, 1024));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(audio->audio_sync_frame, 1024);
    // A copy is a new, unopened silence of its own.
    const auto copy = wav->copy();
    EXPECT_FALSE(copy->isOpen());
    EXPECT_EQ(copy->filesize(), wav->filesize());
}
