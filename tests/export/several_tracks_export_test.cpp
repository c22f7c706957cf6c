// Clips with more than one track of a kind through the timeline export, read back with
// ffmpeg. Two video streams (a dual-lens camera, a screen recording with a camera track,
// with a cover picture too): the export ends, every picture the clip's first stream's at
// its time, its last ones included. Two sound tracks in two languages: the movie and the
// DVD title carry the clip's main track alone, not both over each other.

#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/clock_media.h"
#include "support/flash_and_click.h"
#include "support/track_media.h"

#include <string>

namespace {

using namespace exporttest;
namespace nb = fmtest::numbered;
namespace tr = fmtest::tracks;

using SeveralTracksExport = ExportTest;

// A clip's pictures' times (its first video stream's, as ffprobe reads them), numbered
// from 0 as they come.
nb::ShowClip placeOf(const QString& path)
{
    nb::ShowClip shown;
    shown.times = nb::pictureTimes(path);
    for (int n = 0; n < int(shown.times.pts.size()); ++n) {
        shown.numbers.push_back(n);
    }
    return shown;
}

} // namespace

TEST_F(SeveralTracksExport, ClipsWithTwoVideoStreamsExportEveryPictureToTheLast)
{
    const QString paths[] = {tr::twoPictures(QStringLiteral("mkv")), tr::twoPictures(QStringLiteral("mp4")),
        tr::twoPictures(QStringLiteral("mp4"), true)};
    previewtest::RealProject project(QSizeF(320, 180));
    std::vector<nb::ShowClip> places;
    std::vector<std::shared_ptr<IPhotoTemplateView>> views;
    double start = 0;
    for (const QString& path : paths) {
        ASSERT_FALSE(path.isEmpty());
        nb::ShowClip c = placeOf(path);
        ASSERT_TRUE(c.times.ok) << path.toStdString();
        auto item = PhotoLineItem::itemWithVideoPath(path);
        item->useTransitionOrNot(false);
        if (!views.empty()) {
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
        places.push_back(std::move(c));
        views.push_back(std::move(view));
    }
    TrackTimeline timeline(views);
    const QString path = out.file(QStringLiteral("two-pictures.mov"));
    LMFFMovieFileOutputFormat format = movFormat(320, 180, 30);
    format.video_bitrate = 4000000;
    const std::string failure = timeline.exportMovie(path, format);
    ASSERT_TRUE(failure.empty()) << failure;

    const std::vector<int> got = nb::numbersReadBack(path);
    const nb::PicturesAgainstShow r = nb::picturesAgainst(places, got, nb::fraction(1, 30), kOutgoingPart);
    ASSERT_GE(int(got.size()), r.frames - 1);
    EXPECT_GE(r.checked, r.frames - int(places.size()) * 30);
    EXPECT_EQ(r.wrongCount, 0) << r.wrongCount << " of " << r.checked << " frames wrong:" << r.wrong;
}

// A TV recording in German and English, neither marked default, for a person whose
// language is English: the movie and the DVD title carry the English track's tone alone.
TEST_F(SeveralTracksExport, TwoLanguagesExportTheMainTrackAlone)
{
    const QString clip = tr::withSounds(
        QStringLiteral("two-languages"), QStringLiteral("ts"), {{440, "deu", "0"}, {660, "eng", "0"}});
    ASSERT_FALSE(clip.isEmpty());
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English));
    DVDLibrary project;
    project.setDvdBitrate(8000);
    const struct {
        const char* name;
        const char* file;
        LMFFMovieFileOutputFormat format;
    } outputs[] = {{"movie", "movie.mp4", movFormat(320, 180, 30)},
        {"ntsc_title", "title-ntsc.dvd", dvdext::dvdVideoFormat(project)}};
    previewtest::RealProject show(QSizeF(320, 180));
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        const auto item = PhotoLineItem::itemWithVideoPath(clip);
        item->useTransitionOrNot(false);
        ClipWithSound timeline(item, clip);
        const QString path = out.file(QString::fromLatin1(o.file));
        const std::string failed = timeline.exportMovie(path, o.format);
        ASSERT_TRUE(failed.empty()) << failed;
        const outtest::DecodedAudio sound = outtest::decodeAudio(path);
        ASSERT_GT(sound.sampleRate, 0);
        // The second from 0.5 s.
        const auto from = size_t(sound.sampleRate / 2);
        ASSERT_GE(sound.left.size(), from + size_t(sound.sampleRate));
        const std::span<const float> second(sound.left.data() + from, size_t(sound.sampleRate));
        EXPECT_GT(tr::toneLevel(second, 1, sound.sampleRate, 660), 0.08) << "the English track";
        EXPECT_LT(tr::toneLevel(second, 1, sound.sampleRate, 440), 0.005) << "the German track";
    }
    QLocale::setDefault(before);
}

// Parts of a TV recording joined byte for byte (the second's clock 4,000 s behind), each
// with two sound tracks of bursts whose second runs on past the part's last picture: in
// the movie, every burst after the join lies where the second part's picture puts it,
// within a millisecond, as before it.
TEST_F(SeveralTracksExport, AJoinedRecordingsTracksKeepToItsClockInTheMovie)
{
    const QString clip = fmtest::clocks::joinedTwoSoundsClockBack();
    ASSERT_FALSE(clip.isEmpty());
    previewtest::RealProject show(QSizeF(320, 180));
    const auto item = PhotoLineItem::itemWithVideoPath(clip);
    item->useTransitionOrNot(false);
    ClipWithSound timeline(item, clip);
    const QString path = out.file(QStringLiteral("joined.mp4"));
    const std::string failed = timeline.exportMovie(path, movFormat(320, 180, 30));
    ASSERT_TRUE(failed.empty()) << failed;

    double firstPicture = -1;
    ASSERT_TRUE(outtest::decodeFrames(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame*, double time) {
        firstPicture = firstPicture < 0 ? time : std::min(firstPicture, time);
    }));
    const outtest::DecodedAudio sound = outtest::decodeAudio(path);
    ASSERT_GT(sound.sampleRate, 0);
    // Each burst's energy is centred 10 ms after its start; both tracks burst together.
    for (const double burst : {9.0, 11.0, 12.0, 19.0}) {
        const double at = firstPicture + burst;
        const double centre = sound.firstTime
            + fmtest::flashclick::burstCentre(
                sound.left, sound.firstTime, sound.sampleRate, at - 0.2, at + 0.2);
        EXPECT_NEAR((centre - firstPicture - burst - fmtest::flashclick::kBurstCentre) * 1000.0, 0.0, 1.0)
            << "the burst at " << burst << " s (ms late)";
    }
}

// A broadcast multiplex of two services, the larger picture's listed second: the movie
// shows that service, every picture at its time.
TEST_F(SeveralTracksExport, AMultiplexExportsTheServiceOfItsLargestPicture)
{
    const QString clip = fmtest::clocks::twoServices();
    ASSERT_FALSE(clip.isEmpty());
    previewtest::RealProject show(QSizeF(320, 180));
    const auto item = PhotoLineItem::itemWithVideoPath(clip);
    item->useTransitionOrNot(false);
    TrackTimeline timeline({std::make_shared<previewtest::ModelBlock>(item)});
    const QString path = out.file(QStringLiteral("multiplex.mov"));
    LMFFMovieFileOutputFormat format = movFormat(320, 180, 30);
    format.video_bitrate = 4000000;
    const std::string failed = timeline.exportMovie(path, format);
    ASSERT_TRUE(failed.empty()) << failed;

    const std::vector<int> got = nb::numbersReadBack(path);
    ASSERT_GE(got.size(), 359u);
    int wrong = 0;
    std::string said;
    for (size_t k = 0; k < got.size() && k < 360; ++k) {
        // Frame k of the movie at k/30 s shows picture floor(k × 25/30) of the service.
        const int expected = int(k * 25 / 30);
        if (got[k] != expected && ++wrong <= 8) {
            said += QStringLiteral(" %1: %2").arg(k).arg(got[k]).toStdString();
        }
    }
    EXPECT_EQ(wrong, 0) << "frames not the service's picture at their time:" << said;
}
