// A recording without an index whose clock does not simply run on, exported as a video
// clip with its own sound and read back with ffmpeg: the movie lasts the recording, and
// its pictures and sound at chosen times are the recording's at those times.

#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/clock_media.h"

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace exporttest;
namespace cl = fmtest::clocks;
namespace nb = fmtest::numbered;

constexpr int kFps = 30;

// What an exported movie holds: each picture's number by its frame's index, and its sound.
struct ReadBack {
    double length = 0;
    std::map<int, int> pictures;
    outtest::DecodedAudio sound;
};

ReadBack readBack(const QString& path)
{
    ReadBack r;
    r.length = outtest::probeFile(path).duration;
    outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double seconds) {
        r.pictures[int(std::lround(seconds * kFps))]
            = nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height);
    });
    r.sound = outtest::decodeAudio(path);
    return r;
}

// The code the movie's tone tells in the tenth of a second from t (-1: silence).
int toneAt(const ReadBack& r, double t, int base)
{
    const auto from = size_t(std::max(0.0, (t - r.sound.firstTime) * r.sound.sampleRate));
    const auto count = size_t(r.sound.sampleRate / 10);
    if (r.sound.sampleRate <= 0 || from + count > r.sound.left.size()) {
        return -2;
    }
    return cl::toneCode(
        std::span<const float>(r.sound.left).subspan(from, count), 1, r.sound.sampleRate, base);
}

// The picture the movie shows at frame `index` (-1: none read there).
int pictureAt(const ReadBack& r, int index)
{
    const auto it = r.pictures.find(index);
    return it == r.pictures.end() ? -1 : it->second;
}

class RecordingClocksExport : public ExportTest {
protected:
    // The recording exported alone as a clip with its own sound, 320x180 at kFps, and read
    // back; the sound the export names as not decoded in `undecoded`.
    ReadBack exportRecording(const QString& recording, const QString& name)
    {
        previewtest::RealProject project(QSizeF(320, 180));
        const auto item = PhotoLineItem::itemWithVideoPath(recording);
        item->useTransitionOrNot(false);
        ClipWithSound show(item, recording);
        const QString path = out.file(name);
        const std::string failed = show.exportMovie(path, movFormat(320, 180, kFps));
        EXPECT_TRUE(failed.empty()) << failed;
        undecoded = show.undecodedSound;
        return failed.empty() ? readBack(path) : ReadBack {};
    }

    std::vector<UndecodedSound> undecoded;
};

} // namespace

// An .mpg whose picture pauses 15 s while its sound goes on: its muxer writes the first
// picture after the pause among the sound of the pause's start, which was taken for a jump
// of the whole clock (a 25 s movie of the 40 s, the sound 15 s early).
TEST_F(RecordingClocksExport, AProgramStreamsPicturePauseIsAPause)
{
    const QString recording = cl::programPicturePause();
    ASSERT_FALSE(recording.isEmpty());
    const ReadBack movie = exportRecording(recording, QStringLiteral("pause.mp4"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(undecoded.empty());
    EXPECT_NEAR(movie.length, 40.0, 0.15);
    // Frames at whole seconds: the picture of that time, the last before the pause over it.
    for (const int second : {5, 12, 20, 24, 30, 39}) {
        const int expected = second >= 8 && second < 23 ? 199 : cl::frameOf(second, 25);
        EXPECT_EQ(pictureAt(movie, second * kFps), expected) << "picture at " << second << " s";
    }
    for (const double t : {5.45, 12.45, 20.45, 26.45, 37.45}) {
        EXPECT_EQ(toneAt(movie, t, 300), cl::toneCodeAt(t + 0.05)) << "sound at " << t << " s";
    }
}

// 1 MB of random bytes over a low-rate 120 s recording takes some 40 s of it: the movie
// lasts the 120 s, with the pictures and sound after the damage at their times (they were
// 41 s early, the stretch taken for a join of parts), and the export names the lost
// stretch as it names a damaged sound file's.
TEST_F(RecordingClocksExport, AStretchLostToDamageKeepsItsTimeAndIsNamed)
{
    const QString recording = cl::damagedStretch();
    ASSERT_FALSE(recording.isEmpty());
    const cl::Lost lost = cl::damagedStretchLost();
    ASSERT_GT(lost.to - lost.from, 20.0);
    const ReadBack movie = exportRecording(recording, QStringLiteral("damaged.mp4"));
    ASSERT_FALSE(HasFailure());
    EXPECT_NEAR(movie.length, 120.0, 0.15);
    for (const int second : {20, 40, int(lost.to) + 3, 100, 119}) {
        EXPECT_EQ(pictureAt(movie, second * kFps), cl::frameOf(second, 25))
            << "picture at " << second << " s";
    }
    for (const double t : {20.45, 40.45, std::floor(lost.to) + 3.45, 100.45, 115.45}) {
        EXPECT_EQ(toneAt(movie, t, 300), cl::toneCodeAt(t + 0.05)) << "sound at " << t << " s";
    }
    EXPECT_EQ(toneAt(movie, (lost.from + lost.to) / 2, 300), -1);

    ASSERT_EQ(undecoded.size(), 1u);
    const UndecodedSound& named = undecoded.front();
    EXPECT_EQ(named.path, recording);
    ASSERT_EQ(named.spans.size(), 1u);
    EXPECT_NEAR(named.spans.front().first, lost.from, 1.0);
    EXPECT_NEAR(named.spans.front().second, lost.to, 0.5);
}
