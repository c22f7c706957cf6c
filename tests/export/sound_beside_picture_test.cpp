// The sound of a video clip beside its picture through the timeline export: clips whose
// picture flashes as their sound clicks, in the codecs people bring (AAC in MP4, Opus in
// WebM, a DVD's AC-3 in a program stream), exported as a movie and as a DVD title and
// read back with ffmpeg: each click lies as far from the first picture as the source's
// does, within a millisecond.

#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "export/track_timeline.h"
#include "preview/real_project.h"
#include "support/flash_and_click.h"

#include <string>

namespace {

using namespace exporttest;
namespace fc = fmtest::flashclick;

struct Source {
    const char* name;
    const char* file;
    QStringList codecs;
};

struct Output {
    const char* name;
    const char* file;
    LMFFMovieFileOutputFormat format;
};

// An NTSC disc's title: MPEG-2 at 30000/1001 pictures a second, AC-3 at 48 kHz.
LMFFMovieFileOutputFormat dvdTitle()
{
    DVDLibrary project;
    project.setDvdBitrate(8000);
    return dvdext::dvdVideoFormat(project);
}

using SoundBesidePicture = ExportTest;

} // namespace

TEST_F(SoundBesidePicture, EachClickStaysWithItsFlash)
{
    const Source sources[] = {
        {"aac_mp4", "flashclick-aac.mp4",
            {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "128k"}},
        // FFmpeg's WebM writer states its Opus 6.5 ms (the encoder's pre-skip) before its
        // picture: the file is read so, by ffmpeg as by the engine, and the movie keeps it.
        {"opus_webm", "flashclick-opus.webm",
            {"-c:v", "libvpx", "-b:v", "200k", "-c:a", "libopus", "-b:a", "96k"}},
        // A DVD's program stream: its AC-3 starts 256 samples (the encoder's delay) before
        // its picture.
        {"ac3_mpg", "flashclick-ac3.mpg", {"-c:v", "mpeg2video", "-c:a", "ac3", "-b:a", "192k", "-f", "vob"}},
    };
    const Output outputs[] = {
        {"movie", "movie.mp4", movFormat(320, 180, 30)},
        {"ntsc_title", "title-ntsc.dvd", dvdTitle()},
    };
    previewtest::RealProject project(QSizeF(320, 180));
    for (const Source& s : sources) {
        const QString clip = fc::clip(s.file, s.codecs);
        ASSERT_FALSE(clip.isEmpty()) << s.name;
        const fc::Clicks source = fc::clicksOf(clip);
        ASSERT_TRUE(source.error.isEmpty()) << source.error.toStdString();
        ASSERT_EQ(source.bursts.size(), 2u) << s.name;
        for (const Output& o : outputs) {
            SCOPED_TRACE(std::string(s.name) + " as " + o.name);
            const auto item = PhotoLineItem::itemWithVideoPath(clip);
            item->useTransitionOrNot(false);
            ClipWithSound show(item, clip);
            const QString path = out.file(QString::fromLatin1(s.name) + "-" + o.file);
            const std::string failed = show.exportMovie(path, o.format);
            ASSERT_TRUE(failed.empty()) << failed;

            const fc::Clicks movie = fc::clicksOf(path);
            ASSERT_TRUE(movie.error.isEmpty()) << movie.error.toStdString();
            ASSERT_EQ(movie.bursts.size(), source.bursts.size());
            for (size_t i = 0; i < movie.bursts.size(); ++i) {
                EXPECT_NEAR(movie.burstFromStartMs(i), source.burstFromStartMs(i), 1.0)
                    << "click " << i + 1 << " (ms from the first picture); against its flash the source's is "
                    << source.burstFromFlashMs(i) << " ms, the movie's " << movie.burstFromFlashMs(i)
                    << " ms";
            }
        }
    }
}
