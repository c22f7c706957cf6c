// Every picture of a video clip exported is the clip's picture at its time: shows of clips
// at 23.976, 24, 25, 29.97, 30, 50, 59.94 and 60 pictures a second and at a variable rate
// (pictures dropped, times jittered, a phone's 1/600 clock with a dropped picture just
// before a key picture), in MP4, MOV, Matroska, WebM, transport streams (one stamped on
// every fifth picture only) and AVI, on the muxers' own clocks and on clocks that tick
// once a picture (an AVI's 1/25, QuickTime's 1/30 and 1/25), each clip after the first
// coming in by a dissolve, exported by the timeline export through the preview's frame
// road at 30 (or 25) pictures a second and read back. The picture of each exported frame
// is the clip's last picture whose stored time (as ffprobe reads it) is at or before the
// frame's time, in exact fractions, with no picture's leeway: at every frame, the last
// ones of each clip and the outgoing side of the dissolve after it (the clip's last
// picture) included.

#include "export/export_support.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/numbered_media.h"

#include <string>

namespace {

using namespace exporttest;
namespace nb = fmtest::numbered;

struct Group {
    const char* name;
    std::vector<nb::Clip> clips;
    int fps = 30;
};

void PrintTo(const Group& g, std::ostream* os)
{
    *os << g.name;
}

class ClipPicturesExport : public ExportTest, public ::testing::WithParamInterface<Group> { };

} // namespace

TEST_P(ClipPicturesExport, EveryPictureIsTheClipsPictureAtItsTime)
{
    const Group& group = GetParam();
    std::vector<NumberedClip> clips;
    for (const nb::Clip& made : group.clips) {
        clips.push_back(numberedClip(made));
        ASSERT_TRUE(clips.back().place.times.ok) << made.name().toStdString();
    }

    previewtest::RealProject project(QSizeF(320, 180));
    TrackTimeline timeline(clipBlocks(project, clips));
    const QString path = out.file(QStringLiteral("clips.mov"));
    LMFFMovieFileOutputFormat format = movFormat(320, 180, group.fps);
    format.video_bitrate = 4000000;

    const std::string failure = timeline.exportMovie(path, format);
    ASSERT_TRUE(failure.empty()) << failure;

    std::vector<int> got;
    ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double) {
        got.push_back(nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height));
    }));
    const nb::PicturesAgainstShow r
        = nb::picturesAgainst(placesOf(clips), got, nb::fraction(1, group.fps), kOutgoingPart);
    ASSERT_GE(int(got.size()), r.frames - 1);
    // Nearly every frame is checked: all but the middle of each dissolve.
    EXPECT_GE(r.checked, r.frames - int(clips.size()) * 30);
    EXPECT_GE(r.outgoing, int(clips.size() - 1) * int(kOutgoingPart * group.fps));
    EXPECT_EQ(r.wrongCount, 0) << r.wrongCount << " of " << r.checked << " frames wrong:" << r.wrong;
}

INSTANTIATE_TEST_SUITE_P(Containers, ClipPicturesExport,
    ::testing::Values(Group {"mp4",
                          {nb::clipOf("30", "mp4"), nb::clipOf("60", "mp4"), nb::clipOf("24", "mp4"),
                              nb::clipOf("60000/1001", "mp4"), nb::clipOf("30", "mp4", true)}},
        Group {"mov",
            {nb::clipOf("30", "mov"), nb::clipOf("60", "mov"), nb::clipOf("30000/1001", "mov"),
                nb::phoneWithGap()}},
        Group {"mkv",
            {nb::clipOf("30", "mkv"), nb::clipOf("24000/1001", "mkv"), nb::clipOf("60", "mkv"),
                nb::clipOf("30", "mkv", true)}},
        Group {"webm", {nb::clipOf("30", "webm"), nb::clipOf("25", "webm"), nb::clipOf("50", "webm")}},
        Group {"ts",
            {nb::clipOf("30", "ts"), nb::clipOf("30000/1001", "ts"), nb::clipOf("50", "ts"),
                nb::timedEveryFifth()}},
        Group {"avi",
            {nb::onPictureClock(QStringLiteral("25"), QStringLiteral("avi")),
                nb::onPictureClock(QStringLiteral("25"), QStringLiteral("avi"), QStringLiteral("mjpeg")),
                nb::onPictureClock(QStringLiteral("25"), QStringLiteral("mov"))}},
        Group {"mov_clock_30_at_25",
            {nb::onPictureClock(QStringLiteral("30"), QStringLiteral("mov")), nb::phoneWithGap()}, 25}),
    [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });
