// A phone's clips exported as a person does it: a 30 fps MP4 and a 60 fps MOV, whose
// every picture carries its number, added through File > Add Photos and Videos, their pan
// and zoom reset, and shared with Export > Movie as it comes (the defaults). The movie,
// read back with ffmpeg, shows at every frame outside the transitions the clip's last
// picture whose stored time (as ffprobe reads it) is at or before the frame's time: no
// picture early or late, the last ones of each clip included.
#include "support/numbered_media.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace nb = fmtest::numbered;

QByteArray output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

} // namespace

TEST(ClipPicturesShare, APhonesClipsAreSharedWithEveryPictureAtItsTime)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    struct Source {
        nb::Clip clip;
        nb::ShowClip place;
    };
    std::vector<Source> sources(2);
    sources[0].clip.rate = QStringLiteral("30");
    sources[0].clip.container = QStringLiteral("mp4");
    sources[0].clip.seconds = 2.0;
    sources[1].clip.rate = QStringLiteral("60");
    sources[1].clip.container = QStringLiteral("mov");
    sources[1].clip.seconds = 1.5;
    QStringList paths;
    for (Source& s : sources) {
        s.place = nb::showClipOf(s.clip);
        ASSERT_TRUE(s.place.times.ok) << s.clip.name().toStdString();
        paths << nb::clip(s.clip);
    }

    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    ASSERT_TRUE(show.importPhotos(paths));
    const auto blocks = window.tracks().photo->trackBlocks()->snapshot();
    ASSERT_EQ(blocks->size(), sources.size());
    double at = 0.0;
    std::vector<nb::ShowClip> placed;
    for (size_t i = 0; i < blocks->size(); ++i) {
        const auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>((*blocks)[i].view->playData_());
        ASSERT_TRUE(video);
        // The pan and zoom put back to none, as the motion editor's Reset does: the bars
        // then fill the picture, to be read across it.
        video->oMotionStatusItem()->standardize();
        // Which clip the block holds, by its length.
        const auto source
            = std::min_element(sources.begin(), sources.end(), [&](const Source& a, const Source& b) {
                  return std::fabs(a.clip.seconds - video->videoLength())
                      < std::fabs(b.clip.seconds - video->videoLength());
              });
        ASSERT_NEAR(video->videoLength(), source->clip.seconds, 0.05);
        nb::ShowClip c = source->place;
        c.start = at;
        c.length = (*blocks)[i].fSlideDuration_;
        c.transition = video->isTransitionUsed() ? video->transitionDuration() : 0.0;
        at += c.length;
        placed.push_back(std::move(c));
    }

    const QString movie
        = show.exportMovie(scratch.filePath(QStringLiteral("Movies")), QStringLiteral("Phone clips"));
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    const QStringList rate
        = QString::fromUtf8(output(QStringLiteral("ffprobe"),
                                {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=r_frame_rate", "-of", "default=nw=1:nk=1", movie}))
              .trimmed()
              .split(QLatin1Char('/'));
    ASSERT_EQ(rate.size(), 2);
    const double fps = rate[0].toDouble() / rate[1].toDouble();
    ASSERT_GT(fps, 0.0);
    const std::vector<int> got = nb::numbersReadBack(movie);
    // Every frame outside the transitions (whose kind the show drew at random).
    const nb::PicturesAgainstShow r
        = nb::picturesAgainst(placed, got, nb::fraction(rate[1].toLongLong(), rate[0].toLongLong()), 0.0);
    ASSERT_GE(int(got.size()), r.frames - 1);
    double transitions = 0.0;
    for (const nb::ShowClip& c : placed) {
        transitions += c.transition;
    }
    EXPECT_GE(r.checked, int((at - transitions) * fps) - 2);
    EXPECT_EQ(r.wrongCount, 0) << r.wrongCount << " of " << r.checked << " frames wrong:" << r.wrong;
}
