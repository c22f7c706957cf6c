// Videos of pixels that are not square in a DVD title as they are shown: the show of
// shaped clips (a DVB recording, a PAL DVD, NTSC DV, HDV, square pixels, an anamorphic
// clip turned by its display matrix, each a disc drawn round as shown) made into a 16:9
// NTSC title by the DVD export and authored into a folder. The title's VOB is read back
// with ffmpeg and shown at the pixels' shape ffprobe reads from it: in every frame of
// each clip the disc is round within 1 % and as large as the clip's shown picture makes it.

#include "dvd_export/dvd_export_support.h"
#include "export/shaped_show.h"

#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "support/widgets/ui_fakes.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

namespace shapes = fmtest::shapes;

// The show as the title conversion draws it: each frame fitted to the disc's picture.
class DiscShow : public exporttest::TrackTimeline {
public:
    DiscShow(const std::vector<std::shared_ptr<IPhotoTemplateView>>& views, float aspect, QSize picture)
        : TrackTimeline(views)
        , aspect_(aspect)
        , picture_(picture)
    { }
    QImage getVideoImageAtTime(double seconds) override
    {
        return DVDExporter::fitFrameToDiscPicture(
            TrackTimeline::getVideoImageAtTime(seconds), aspect_, picture_);
    }

private:
    float aspect_;
    QSize picture_;
};

// What ffprobe says of the first video stream: "width,height,num:den".
QString probedVideo(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,sample_aspect_ratio",
            "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
}

// The luma planes of every picture of the movie, in order, as stored.
std::vector<QByteArray> lumaPlanes(const QString& path, int width, int height)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo",
            "-pix_fmt", "yuv420p", "-"});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        return {};
    }
    const QByteArray all = ffmpeg.readAllStandardOutput();
    const qsizetype luma = qsizetype(width) * height;
    const qsizetype picture = luma * 3 / 2;
    std::vector<QByteArray> planes;
    for (qsizetype at = 0; at + picture <= all.size(); at += picture) {
        planes.push_back(all.mid(at, luma));
    }
    return planes;
}

class ShapedTitle : public ::testing::Test {
protected:
    void SetUp() override
    {
        rootBefore_ = fm::SharedState::instance().g_TempPath.get();
        fm::SharedState::instance().g_TempPath.set(dir_.file(QStringLiteral("temporary-root")));
    }
    void TearDown() override { fm::SharedState::instance().g_TempPath.set(rootBefore_); }

    fmtest::TempDir dir_;

private:
    QString rootBefore_;
};

} // namespace

TEST_F(ShapedTitle, EveryClipsDiscIsRoundInTheTitle)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty()) {
        GTEST_SKIP() << "dvdauthor is not installed";
    }
    const QSizeF show(640, 360);
    previewtest::RealProject project(show);
    std::vector<exporttest::ShapedClip> clips;
    const auto views = exporttest::shapedBlocks(clips);
    ASSERT_EQ(views.size(), shapes::table().size());

    fmtest::FakeAsker asker;
    auto exporter = DVDExporter::create({&asker, nullptr, nullptr});
    DVDExporter::Outcome outcome;
    exporter->setFinishedHandler([&](const DVDExporter::Outcome& o) { outcome = o; });
    exporter->buildDVDMenu(nullptr, 1, 0);
    const LMFFMovieFileOutputFormat format = exporter->dvdVideoFormat();
    DiscShow timeline(views, format.aspect, QSize(format.width, format.height));
    const QString title = dir_.file(QStringLiteral("tempVideo.dvd"));
    const std::string failed = timeline.exportMovie(title, format);
    ASSERT_TRUE(failed.empty()) << failed;
    const QString folder = dir_.file(QStringLiteral("Shapes"));
    ASSERT_TRUE(exporter->startBurnDVDVideo(title, folder, QStringLiteral("SHAPES")));
    ASSERT_TRUE(dvdexport::pumpUntil([&] { return exporter->isFinished(); }, 240000));
    ASSERT_EQ(outcome.kind, DVDExporter::Outcome::Kind::Succeeded) << outcome.message.toStdString();
    const QString vob = folder + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_TRUE(QFileInfo::exists(vob));

    // The disc's picture as ffprobe reads it: 720 x 480 of pixels 16:9 as a whole.
    const QStringList probed = probedVideo(vob).split(QLatin1Char(','), Qt::SkipEmptyParts);
    ASSERT_EQ(probed.size(), 3) << probed.join(',').toStdString();
    const int width = probed[0].toInt();
    const int height = probed[1].toInt();
    const QStringList sarParts = probed[2].split(':');
    ASSERT_EQ(sarParts.size(), 2);
    const double sar = sarParts[0].toDouble() / sarParts[1].toDouble();
    ASSERT_EQ(QSize(width, height), QSize(720, 480));
    EXPECT_NEAR(width * sar / height, 16.0 / 9.0, 0.01);

    const std::vector<QByteArray> planes = lumaPlanes(vob, width, height);
    ASSERT_FALSE(planes.empty());
    const double frameTime = double(format.frameTime) / format.framerate;
    // The show's frame as the disc shows it: 640 x 360 fills the disc's 16:9 picture.
    const double shown = height / show.height();
    std::map<std::string, int> measured;
    for (size_t k = 0; k < planes.size(); ++k) {
        const double t = double(k) * frameTime;
        for (const exporttest::ShapedClip& c : clips) {
            if (t < c.start + 0.1 || t > c.start + c.length - 0.1) {
                continue;
            }
            SCOPED_TRACE(std::string(c.shape.name) + " at " + std::to_string(t));
            const auto* luma = reinterpret_cast<const uint8_t*>(planes[k].constData());
            const shapes::Disc disc = shapes::discInLuma(luma, width, width, height, sar);
            ASSERT_TRUE(disc.found());
            EXPECT_NEAR(disc.roundness(), 1.0, 0.01) << disc.width << " x " << disc.height;
            const double diameter = c.discIn(show) * shown;
            EXPECT_NEAR(disc.height, diameter, 0.01 * diameter);
            ++measured[c.shape.name];
        }
    }
    for (const exporttest::ShapedClip& c : clips) {
        EXPECT_GE(measured[c.shape.name], 20) << c.shape.name;
    }
}
