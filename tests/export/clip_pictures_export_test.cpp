// Every picture of a video clip exported is the clip's picture at its time: shows of clips
// at 23.976, 24, 25, 29.97, 30, 50, 59.94 and 60 pictures a second and at a variable rate
// (pictures dropped, times jittered), in MP4, MOV, Matroska, WebM and transport streams,
// each clip after the first coming in by a dissolve, exported by the timeline export
// through the preview's frame road at 30 pictures a second and read back. The picture of
// each exported frame is the clip's last picture whose stored time (as ffprobe reads it)
// is at or before the frame's time, to the nearest tick of the clip's clock, with no
// picture's leeway: at every frame, the last ones of each clip and the outgoing side of
// the dissolve after it (the clip's last picture) included.

#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "export/export_support.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/numbered_media.h"

#include <string>

namespace {

using namespace exporttest;
namespace nb = fmtest::numbered;

constexpr double kDissolve = 1.0;
// The part of the dissolve whose frames still read as the outgoing picture (the bars
// blended a sixth of the way).
constexpr double kOutgoingPart = 0.15;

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

// One clip of the show: how it is made, and where it is.
struct SourceClip {
    nb::Clip clip;
    nb::ShowClip place;
};

// The clips as blocks of the photo track, each after the first coming in by a dissolve;
// their places noted.
std::vector<std::shared_ptr<IPhotoTemplateView>> clipBlocks(
    previewtest::RealProject& project, std::vector<SourceClip>& clips)
{
    std::vector<std::shared_ptr<IPhotoTemplateView>> views;
    double start = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        nb::ShowClip& c = clips[i].place;
        auto item = PhotoLineItem::itemWithVideoPath(nb::clip(clips[i].clip));
        item->useTransitionOrNot(false);
        if (i > 0) {
            item->updateTheInfoDic(
                project.catalogue->informationOfQuartzType(3, QStringLiteral("Dissolve.qtz"))
                    .value_or(QVariantMap()));
            item->oTransitionItem()->setDDuration(kDissolve);
        }
        auto view = std::make_shared<previewtest::ModelBlock>(item);
        c.start = start;
        c.length = view->fSlideDuration_();
        c.transition = item->transitionDuration();
        start += c.length;
        views.push_back(std::move(view));
    }
    return views;
}

class ClipPicturesExport : public ExportTest, public ::testing::WithParamInterface<Group> { };

} // namespace

TEST_P(ClipPicturesExport, EveryPictureIsTheClipsPictureAtItsTime)
{
    const Group& group = GetParam();
    std::vector<SourceClip> clips;
    for (const Source& s : group.sources) {
        SourceClip c;
        c.clip.rate = QString::fromLatin1(s.rate);
        c.clip.container = QString::fromLatin1(group.container);
        c.clip.variable = s.variable;
        const QString path = nb::clip(c.clip);
        ASSERT_FALSE(path.isEmpty());
        c.place.times = nb::pictureTimes(path);
        ASSERT_TRUE(c.place.times.ok) << path.toStdString();
        c.place.numbers = nb::carriedNumbers(c.clip, c.place.times.pts.size());
        clips.push_back(std::move(c));
    }

    previewtest::RealProject project(QSizeF(320, 180));
    TrackTimeline timeline(clipBlocks(project, clips));
    std::vector<nb::ShowClip> show;
    double length = 0;
    for (const SourceClip& c : clips) {
        show.push_back(c.place);
        length += c.place.length;
    }
    const QString path = out.file(QStringLiteral("clips.mov"));
    LMFFMovieFileOutputFormat format = movFormat(320, 180, 30);
    format.video_bitrate = 4000000;

    const std::string failure = timeline.exportMovie(path, format);
    ASSERT_TRUE(failure.empty()) << failure;

    std::vector<int> got;
    ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double) {
        got.push_back(nb::frameNumber(frame->data[0], frame->linesize[0], frame->width, frame->height));
    }));
    // Every frame of the show is there (the one at its very end may be, or not).
    const int frames = int(std::ceil(length * 30.0 - 1e-6));
    ASSERT_GE(int(got.size()), frames - 1);

    int checked = 0;
    int outgoing = 0;
    std::string wrong;
    int wrongCount = 0;
    for (int k = 0; k < int(got.size()) && k < frames; ++k) {
        const double t = k / 30.0;
        const int expected = nb::expectedAt(show, t, kOutgoingPart);
        if (expected < 0) {
            continue;
        }
        ++checked;
        const auto clip
            = std::find_if(show.rbegin(), show.rend(), [&](const nb::ShowClip& c) { return c.start < t; });
        if (clip != show.rend() && t - clip->start < clip->transition) {
            ++outgoing;
        }
        if (got[size_t(k)] != expected) {
            if (++wrongCount <= 12) {
                wrong += " frame " + std::to_string(k) + " (" + std::to_string(t)
                    + " s): " + std::to_string(got[size_t(k)]) + " not " + std::to_string(expected) + ";";
            }
        }
    }
    // Nearly every frame is checked: all but the middle of each dissolve.
    EXPECT_GE(checked, frames - int(clips.size()) * 30);
    EXPECT_GE(outgoing, int(clips.size() - 1) * 4);
    EXPECT_EQ(wrongCount, 0) << wrongCount << " of " << checked << " frames wrong:" << wrong;
}

INSTANTIATE_TEST_SUITE_P(Containers, ClipPicturesExport,
    ::testing::Values(Group {"mp4", {{"30"}, {"60"}, {"24"}, {"60000/1001"}, {"30", true}}},
        Group {"mov", {{"30"}, {"60"}, {"30000/1001"}}},
        Group {"mkv", {{"30"}, {"24000/1001"}, {"60"}, {"30", true}}},
        Group {"webm", {{"30"}, {"25"}, {"50"}}}, Group {"ts", {{"30"}, {"30000/1001"}, {"50"}}}),
    [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.container); });
