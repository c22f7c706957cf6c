// TV recordings whose streams change partway, joined of parts as `cat` joins them: an
// AC-3 track that appears in the service for a while, and a service whose picture and
// sound go on over new PIDs (a programme boundary). The import's check takes each for its
// whole length, and a show of it as a clip with its own sound, exported and read back
// with ffmpeg, holds its pictures and its sound at their times to its end.

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/clock_media.h"

#include <QFile>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace exporttest;
namespace cl = fmtest::clocks;
namespace nb = fmtest::numbered;

// Freed blocks of the small sizes a measurement's lists take, as a program that has run a
// while holds them: a write past the end of such a list lands on a block in use.
void fillFreeLists()
{
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 4096; ++i) {
        blocks.push_back(std::make_unique<char[]>(size_t(24 * (1 + i % 6))));
    }
}

using ServiceStreamsExport = ExportTest;

} // namespace

// The import's check of a copy of each (a file not measured before) reads it whole: its
// picture and its sound last the recording.
TEST_F(ServiceStreamsExport, TheImportsCheckTakesTheRecordingWhole)
{
    const struct {
        const char* name;
        QString fixture;
        double seconds;
    } recordings[] = {
        {"sound_appears", cl::soundAppears(), 36},
        {"service_replaced", cl::serviceReplaced(), 30},
        {"service_replaced_clock_again", cl::serviceReplacedClockAgain(), 30},
        {"service_replaced_twice", cl::serviceReplacedTwice(), 30},
    };
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.fixture.isEmpty());
        const QString path = out.file(QString::fromLatin1(r.name) + ".ts");
        ASSERT_TRUE(QFile::copy(r.fixture, path));
        fillFreeLists();
        const fm::MediaVerdict movie = fm::mediaVerdict(fm::MediaKind::Movie, path);
        ASSERT_TRUE(movie.readable) << movie.why.toStdString();
        EXPECT_NEAR(movie.length, r.seconds, 0.15);
        EXPECT_FALSE(movie.shorter());
        const fm::MediaVerdict sound = fm::mediaVerdict(fm::MediaKind::Sound, path);
        ASSERT_TRUE(sound.readable) << sound.why.toStdString();
        EXPECT_NEAR(sound.length, r.seconds, 0.15);
    }
}

// Checked at its import (its measurement kept, as the program keeps it), then exported at
// 30 pictures a second: every picture is the recording's at its time, the old streams'
// last ones before the boundary included, over it and to the end, and its sound tells its
// time on both sides of it; with the clock going on over the boundary, and starting again
// there.
TEST_F(ServiceStreamsExport, AClipFollowsItsServiceOverNewStreamsToItsEnd)
{
    const struct {
        const char* name;
        QString fixture;
    } recordings[] = {
        {"clock_goes_on", cl::serviceReplaced()},
        {"clock_again", cl::serviceReplacedClockAgain()},
    };
    constexpr double kSeconds = 30;
    previewtest::RealProject project(QSizeF(320, 180));
    for (const auto& r : recordings) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.fixture.isEmpty());
        const QString recording = out.file(QString::fromLatin1(r.name) + ".ts");
        ASSERT_TRUE(QFile::copy(r.fixture, recording));
        ASSERT_TRUE(fm::mediaVerdict(fm::MediaKind::Movie, recording).readable);
        const auto item = PhotoLineItem::itemWithVideoPath(recording);
        item->useTransitionOrNot(false);
        ASSERT_NEAR(item->videoLength(), kSeconds, 0.15);
        ClipWithSound show(item, recording);
        const QString path = out.file(QString::fromLatin1(r.name) + ".mov");
        const std::string failed = show.exportMovie(path, movFormat(320, 180, 30));
        ASSERT_TRUE(failed.empty()) << failed;

        std::vector<int> got;
        ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double) {
            got.push_back(nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height));
        }));
        EXPECT_NEAR(double(got.size()) / 30.0, kSeconds, 0.1);
        std::string wrong;
        int wrongCount = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            const double t = double(k) / 30.0;
            const int expected = int(std::floor(t * 25 + 1e-6));
            if (got[k] != expected && ++wrongCount <= 12) {
                wrong += " " + std::to_string(t) + " s: " + std::to_string(got[k]) + " not "
                    + std::to_string(expected) + ";";
            }
        }
        EXPECT_EQ(wrongCount, 0) << wrongCount << " of " << got.size() << " wrong:" << wrong;

        const outtest::DecodedAudio sound = outtest::decodeAudio(path);
        ASSERT_GT(sound.sampleRate, 0);
        EXPECT_NEAR(double(sound.samples) / sound.sampleRate, kSeconds, 0.1);
        for (const double t : {5.45, 14.45, 15.45, 22.45, 29.45}) {
            const auto from = size_t(std::llround((t - sound.firstTime) * sound.sampleRate));
            const size_t count = size_t(sound.sampleRate / 10);
            ASSERT_LE(from + count, sound.left.size()) << "at " << t << " s";
            EXPECT_EQ(cl::toneCode(
                          std::span<const float>(sound.left).subspan(from, count), 1, sound.sampleRate, 300),
                cl::toneCodeAt(t + 0.05))
                << "sound at " << t << " s";
        }
    }
}
