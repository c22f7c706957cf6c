// Videos of pixels that are not square exported as they are shown: a show of a DVB
// recording, a PAL DVD, NTSC DV, HDV, a square-pixel clip and an anamorphic clip turned
// by its display matrix, each a disc drawn round as its picture is shown, exported
// through the preview's frame road and read back with ffmpeg. In every frame of each clip
// the disc is round within 1 % and as large as the clip's shown picture makes it.

#include "export/export_support.h"
#include "export/shaped_show.h"

#include <map>
#include <string>

namespace {

using namespace exporttest;
namespace shapes = fmtest::shapes;

class ShapedClipsExport : public ExportTest { };

} // namespace

TEST_F(ShapedClipsExport, EveryClipsDiscIsRoundInTheMovie)
{
    previewtest::RealProject project(QSizeF(640, 360));
    std::vector<ShapedClip> clips;
    const auto views = shapedBlocks(clips);
    ASSERT_EQ(views.size(), shapes::table().size());
    TrackTimeline timeline(views);
    const QString path = out.file(QStringLiteral("shapes.mp4"));
    LMFFMovieFileOutputFormat format = movFormat(640, 360, 30);
    format.video_bitrate = 6000000;
    const std::string failure = timeline.exportMovie(path, format);
    ASSERT_TRUE(failure.empty()) << failure;

    std::map<std::string, int> measured;
    ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame, double t) {
        ASSERT_EQ(frame->width, 640);
        ASSERT_EQ(frame->height, 360);
        for (const ShapedClip& c : clips) {
            // Each clip's frames away from its ends (a frame there may be the next clip's).
            if (t < c.start + 0.1 || t > c.start + c.length - 0.1) {
                continue;
            }
            SCOPED_TRACE(std::string(c.shape.name) + " at " + std::to_string(t));
            const shapes::Disc disc = shapes::discInLuma(frame->data[0], frame->linesize[0], 640, 360, 1.0);
            ASSERT_TRUE(disc.found());
            EXPECT_NEAR(disc.roundness(), 1.0, 0.01) << disc.width << " x " << disc.height;
            const double diameter = c.discIn(QSizeF(640, 360));
            EXPECT_NEAR(disc.height, diameter, 0.01 * diameter);
            EXPECT_NEAR(disc.x, 320.0, 1.5);
            EXPECT_NEAR(disc.y, 180.0, 1.5);
            ++measured[c.shape.name];
        }
    }));
    for (const ShapedClip& c : clips) {
        EXPECT_GE(measured[c.shape.name], 20) << c.shape.name;
    }
}
