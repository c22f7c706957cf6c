// Every picture of a video clip exported is the clip's picture at its time: shows of clips
// at 23.976, 24, 25, 29.97, 30, 50, 59.94 and 60 pictures a second and at a variable rate
// (pictures dropped, times jittered), in MP4, MOV, Matroska, WebM and transport streams,
// each clip after the first coming in by a dissolve, exported by the timeline export
// through the preview's frame road at 30 pictures a second and read back. The picture of
// each exported frame is the clip's last picture whose stored time (as ffprobe reads it)
// is at or before the frame's time, in exact fractions, with no picture's leeway: at every
// frame, the last ones of each clip and the outgoing side of the dissolve after it (the
// clip's last picture) included.

#include "export/export_support.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/numbered_media.h"

#include <string>

namespace {

using namespace exporttest;
namespace nb = fmtest::numbered;

struct Source {
    const char* rate;
    bool variable = false;
};

struct Group {
    const char* container;
    std::vector<Source> sources;
};

void PrintTo(const Group& g, std::ostream* os)
{
    *os << g.container;
}

class ClipPicturesExport : public ExportTest, public ::testing::WithParamInterface<Group> { };

} // namespace

TEST_P(ClipPicturesExport, EveryPictureIsTheClipsPictureAtItsTime)
{
    const Group& group = GetParam();
    std::vector<NumberedClip> clips;
    for (const Source& s : group.sources) {
        nb::Clip made;
        made.rate = QString::fromLatin1(s.rate);
        made.container = QString::fromLatin1(group.container);
        made.variable = s.variable;
        clips.push_back(numberedClip(made));
        ASSERT_TRUE(clips.back().place.times.ok) << made.name().toStdString();
    }

    previewtest::RealProject project(QSizeF(320, 180));
    TrackTimeline timeline(clipBlocks(project, clips));
    const QString path = out.file(QStringLiteral("clips.mov"));
    LMFFMovieFileOutputFormat format = movFormat(320, 180, 30);
    format.video_bitrate = 4000000;

    const std::string failure = timeline.exportMovie(path, format);
    ASSERT_TRUE(failure.empty()) << failure;

    std::vector<int> got;
    ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double) {
        got.push_back(nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height));
    }));
    const nb::PicturesAgainstShow r
        = nb::picturesAgainst(placesOf(clips), got, nb::fraction(1, 30), kOutgoingPart);
    ASSERT_GE(int(got.size()), r.frames - 1);
    // Nearly every frame is checked: all but the middle of each dissolve.
    EXPECT_GE(r.checked, r.frames - int(clips.size()) * 30);
    EXPECT_GE(r.outgoing, int(clips.size() - 1) * 4);
    EXPECT_EQ(r.wrongCount, 0) << r.wrongCount << " of " << r.checked << " frames wrong:" << r.wrong;
}

INSTANTIATE_TEST_SUITE_P(Containers, ClipPicturesExport,
    ::testing::Values(Group {"mp4", {{"30"}, {"60"}, {"24"}, {"60000/1001"}, {"30", true}}},
        Group {"mov", {{"30"}, {"60"}, {"30000/1001"}}},
        Group {"mkv", {{"30"}, {"24000/1001"}, {"60"}, {"30", true}}},
        Group {"webm", {{"30"}, {"25"}, {"50"}}}, Group {"ts", {{"30"}, {"30000/1001"}, {"50"}}}),
    [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.container); });
