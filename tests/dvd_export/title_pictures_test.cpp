// Every picture of a DVD title is the clip's picture at its time: shows of numbered clips
// at the rates people's media have, each after the first coming in by a dissolve, made
// into an NTSC (30000/1001 pictures a second) and a PAL (25) title by the DVD export's
// title conversion and authored into a DVD folder; the title's VOB is read back with
// ffmpeg. The picture of each of the title's frames is the clip's last picture whose
// stored time (as ffprobe reads it) is at or before the frame's time, with no picture's
// leeway: the last ones of each clip and the outgoing side of each dissolve included.

#include "dvd_export/dvd_export_support.h"
#include "export/track_timeline.h"

#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "support/widgets/ui_fakes.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace nb = fmtest::numbered;
using exporttest::kOutgoingPart;

struct Standard {
    const char* name;
    int format; // 0 NTSC, 1 PAL
    int height;
    std::vector<nb::Clip> clips;
};

void PrintTo(const Standard& s, std::ostream* os)
{
    *os << s.name;
}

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

class TitlePictures : public ::testing::TestWithParam<Standard> {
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

TEST_P(TitlePictures, EveryPictureOfTheTitleIsTheClipsPictureAtItsTime)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty()) {
        GTEST_SKIP() << "dvdauthor is not installed";
    }
    const Standard& standard = GetParam();
    previewtest::RealProject project(QSizeF(320, 180));
    std::vector<exporttest::NumberedClip> clips;
    for (const nb::Clip& made : standard.clips) {
        clips.push_back(exporttest::numberedClip(made));
        ASSERT_TRUE(clips.back().place.times.ok) << made.name().toStdString();
    }
    const std::vector<std::shared_ptr<IPhotoTemplateView>> views = exporttest::clipBlocks(project, clips);

    // The export as the main window makes a DVD: the exporter's disc format, the title
    // converted, then authored into a folder without a menu.
    fmtest::FakeAsker asker;
    auto exporter = DVDExporter::create({&asker, nullptr, nullptr});
    DVDExporter::Outcome outcome;
    exporter->setFinishedHandler([&](const DVDExporter::Outcome& o) { outcome = o; });
    exporter->buildDVDMenu(nullptr, 1, standard.format);
    const LMFFMovieFileOutputFormat format = exporter->dvdVideoFormat();
    ASSERT_EQ(format.height, standard.height);
    DiscShow timeline(views, format.aspect, QSize(format.width, format.height));
    const QString title = dir_.file(QStringLiteral("tempVideo.dvd"));
    const std::string failed = timeline.exportMovie(title, format);
    ASSERT_TRUE(failed.empty()) << failed;
    const QString folder = dir_.file(QStringLiteral("Clips"));
    ASSERT_TRUE(exporter->startBurnDVDVideo(title, folder, QStringLiteral("CLIPS")));
    ASSERT_TRUE(dvdexport::pumpUntil([&] { return exporter->isFinished(); }, 240000));
    ASSERT_EQ(outcome.kind, DVDExporter::Outcome::Kind::Succeeded) << outcome.message.toStdString();
    const QString vob = folder + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB");
    ASSERT_TRUE(QFileInfo::exists(vob));

    const std::vector<int> got = nb::numbersReadBack(vob);
    const nb::PicturesAgainstShow r = nb::picturesAgainst(
        exporttest::placesOf(clips), got, nb::fraction(format.frameTime, format.framerate), kOutgoingPart);
    ASSERT_GE(int(got.size()), r.frames - 1);
    // Nearly every frame is checked: all but the middle of each dissolve.
    EXPECT_GE(r.checked, r.frames - int(clips.size()) * 30);
    EXPECT_GE(r.outgoing, int(clips.size() - 1) * 3);
    EXPECT_EQ(r.wrongCount, 0) << r.wrongCount << " of " << r.checked << " frames wrong:" << r.wrong;
}

INSTANTIATE_TEST_SUITE_P(Discs, TitlePictures,
    ::testing::Values(
        Standard {"ntsc", 0, 480,
            {nb::clipOf("30000/1001", "mp4"), nb::clipOf("30", "mov"), nb::clipOf("24000/1001", "mkv"),
                nb::clipOf("60", "mp4"), nb::clipOf("30", "mp4", true)}},
        Standard {"pal", 1, 576,
            {nb::clipOf("25", "ts"), nb::clipOf("24", "mp4"), nb::clipOf("30", "mov"),
                nb::clipOf("50", "webm"), nb::clipOf("30", "mkv", true)}}),
    [](const ::testing::TestParamInfo<Standard>& info) { return std::string(info.param.name); });
