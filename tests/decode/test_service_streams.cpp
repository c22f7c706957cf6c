// TV recordings whose streams change partway, joined of parts as `cat` joins them: an
// AC-3 track that appears in the service for a while beside its picture and sound, and a
// service whose picture and sound go on over new PIDs (once, its clock going on or
// starting again, and twice). The demuxer adds such streams as it meets them. Measured on
// the demuxer that opened the file (as the import's check measures a file it reads through
// a descriptor), the measurement holds the streams the opening found, the clip's picture
// and sound each to the file's end; the next opens take it as it is. (Each recording's pictures and sound at
// their times: the table of test_recording_clocks.cpp.)
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMFileMeasure.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "decode/decode_fixtures.h"
#include "support/clock_media.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>
#include <string>

namespace {

namespace cl = fmtest::clocks;

constexpr double kSecond = 1000000.0;

struct Changing {
    const char* name;
    std::function<QString()> make;
    double seconds; // the recording's length
    size_t successors; // the streams that carry on the service's picture and sound
    bool appears; // a stream of its own appears partway, unknown to the opening
};

void PrintTo(const Changing& c, std::ostream* os)
{
    *os << c.name;
}

const Changing kChanging[] = {
    {"sound_appears", cl::soundAppears, 36, 0, true},
    {"service_replaced", cl::serviceReplaced, 30, 2, false},
    {"service_replaced_clock_again", cl::serviceReplacedClockAgain, 30, 2, false},
    {"service_replaced_twice", cl::serviceReplacedTwice, 30, 4, false},
};

class ServiceStreams : public ::testing::TestWithParam<Changing> { };

// Freed blocks of the small sizes a measurement's lists take, as a program that has run a
// while holds them: a write past the end of such a list then lands on a block in use (and
// glibc's checking allocator, freed blocks filled, aborts), not on memory never handed out.
void fillFreeLists()
{
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 4096; ++i) {
        blocks.push_back(std::make_unique<char[]>(size_t(24 * (1 + i % 6))));
    }
}

TEST_P(ServiceStreams, MeasuredOnItsOwnDemuxerTheClipsStreamsLastToTheEnd)
{
    const Changing& c = GetParam();
    const QString path = c.make();
    ASSERT_FALSE(path.isEmpty());
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr), 0);
    const ff::FormatInput context(raw);
    ASSERT_GE(avformat_find_stream_info(context.get(), nullptr), 0);
    const unsigned known = context->nb_streams;

    fillFreeLists();
    const auto measure = lm_measure_file(context.get(), context.get());
    ASSERT_TRUE(measure);
    if (c.appears) {
        // The file makes the case: its reading met a stream its opening did not know.
        EXPECT_GT(context->nb_streams, known);
    }
    EXPECT_EQ(measure->streams.size(), known);
    EXPECT_EQ(measure->successors.size(), c.successors);
    for (const LMStreamSuccessor& s : measure->successors) {
        EXPECT_GE(s.stream, 0);
        EXPECT_LT(s.stream, int(known));
    }
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const LMStreamLength length = measure->best(type);
        ASSERT_GE(length.stream, 0) << av_get_media_type_string(type);
        EXPECT_NEAR(double(length.readable) / kSecond, c.seconds, 0.15) << av_get_media_type_string(type);
    }
    // Its key pictures are the service's, to its end.
    ASSERT_FALSE(measure->keys.empty());
    EXPECT_GT(double(measure->keys.back().time - measure->keys.front().time) / kSecond, c.seconds - 1.5);
}

// A copy of the recording (a file not measured before) opened three times is measured at
// the first only: the measurement fits the streams each opening finds. Its clip is its
// picture and its one sound, each lasting the recording, at each opening alike: the clip's
// sound as the movie mixes it is its own tone past where the stream that appears comes in.
TEST_P(ServiceStreams, IsMeasuredOnceAndItsClipIsItsPictureAndItsSound)
{
    const Changing& c = GetParam();
    const QString fixture = c.make();
    ASSERT_FALSE(fixture.isEmpty());
    fmtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("recording.ts"));
    ASSERT_TRUE(QFile::copy(fixture, path));
    const int64_t before = LMMeasureCache::measuredCount();
    for (int i = 0; i < 3; ++i) {
        decodetest::OpenedFile o = decodetest::openFile(path);
        ASSERT_TRUE(o.video && o.audio) << o.source->lastError().toStdString();
        ASSERT_TRUE(o.source->measure());
        EXPECT_NEAR(double(o.source->duration()) / kSecond, c.seconds, 0.15);
        EXPECT_NEAR(double(o.video->duration()) / kSecond, c.seconds, 0.15);
        EXPECT_NEAR(double(o.audio->duration()) / kSecond, c.seconds, 0.15);
        EXPECT_EQ(o.video->videos().size(), 1u);
        for (const double t : {5.45, 15.45, 25.45}) {
            constexpr int kFrames = 4410;
            std::vector<float> mix(kFrames * 2, 0.0f);
            o.audio->seek(fftime(t * kSecond));
            o.audio->readSample(mix, kFrames);
            EXPECT_EQ(cl::toneCode(mix, 2, 44100, 300), cl::toneCodeAt(t + 0.05))
                << "opening " << i << " at " << t;
        }
        EXPECT_EQ(o.audio->audios().size(), 1u);
    }
    EXPECT_EQ(LMMeasureCache::measuredCount(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Recordings, ServiceStreams, ::testing::ValuesIn(kChanging),
    [](const ::testing::TestParamInfo<Changing>& info) { return std::string(info.param.name); });

} // namespace
