// The frame grabber: the right frame, the seek rules, the end of the movie, files it
// refuses, and the zoom types placing the picture in the output frame.

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "clips/clip_fixtures.h"
#include "support/numbered_media.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(VideoDecoding, FrameAtTimeMatchesFfmpegsOwnDecode)
{
    fmtest::TempDir dir;
    VideoDecoding grabber;
    ASSERT_TRUE(grabber.loadMovieFromPath(cliptest::patternMovie()));
    const QImage frame = grabber.getSourceImageForTime(2.5f);
    ASSERT_EQ(frame.size(), QSize(640, 360));
    const QImage expected = cliptest::ffmpegFrame(cliptest::patternMovie(), 75, dir.file("f75.png"));
    const QImage neighbour = cliptest::ffmpegFrame(cliptest::patternMovie(), 80, dir.file("f80.png"));
    ASSERT_FALSE(expected.isNull());
    const double match = cliptest::psnr(frame, expected);
    EXPECT_GE(match, 40.0);
    // The pattern moves every frame: a frame a little off would score well below.
    EXPECT_LT(cliptest::psnr(frame, neighbour), match - 5.0);
}

TEST(VideoDecoding, SeeksOnlyBackwardsOrFarForward)
{
    struct Case {
        float first;
        float second;
        int64_t seeks;
    };
    const Case cases[] = {
        {2.0f, 2.5f, 1}, // a short step forward decodes on
        {2.0f, 1.0f, 2}, // backwards seeks again
        {2.0f, 3.0f, 2}, // a step of 1 s or more seeks
        {0.5f, 0.9f, 0}, // from the start, within a second
    };
    for (const Case& c : cases) {
        VideoDecoding grabber;
        ASSERT_TRUE(grabber.loadMovieFromPath(cliptest::patternMovie()));
        EXPECT_FALSE(grabber.getSourceImageForTime(c.first).isNull());
        EXPECT_FALSE(grabber.getSourceImageForTime(c.second).isNull());
        EXPECT_EQ(grabber.seekCount(), c.seeks) << c.first << " -> " << c.second;
        EXPECT_DOUBLE_EQ(grabber.lastImageTime(), c.second);
    }
}

// At its length and past it, a clip gives its last picture (it once gave the one 0.3 s
// before, and the transition after the clip held that one), from a seek or decoding on.
TEST(VideoDecoding, RequestsAtOrPastTheEndGiveTheLastPicture)
{
    fmtest::TempDir dir;
    const QImage lastPicture = cliptest::ffmpegFrame(cliptest::patternMovie(), 149, dir.file("f149.png"));
    const QImage before = cliptest::ffmpegFrame(cliptest::patternMovie(), 148, dir.file("f148.png"));
    ASSERT_FALSE(lastPicture.isNull());
    VideoDecoding sought;
    ASSERT_TRUE(sought.loadMovieFromPath(cliptest::patternMovie()));
    const double length = sought.videoLength();
    EXPECT_NEAR(length, 5.0, 0.05);
    for (const double at : {length + 3.0, length, length - 0.001}) {
        const QImage last = sought.getSourceImageForTime(at);
        ASSERT_FALSE(last.isNull()) << at;
        EXPECT_GE(cliptest::psnr(last, lastPicture), 40.0) << at;
        EXPECT_LT(cliptest::psnr(last, before), cliptest::psnr(last, lastPicture) - 5.0) << at;
    }
    VideoDecoding stepped;
    ASSERT_TRUE(stepped.loadMovieFromPath(cliptest::patternMovie()));
    for (double at = length - 0.9; at < length + 0.1; at += 1.0 / 30.0) {
        ASSERT_FALSE(stepped.getSourceImageForTime(at).isNull()) << at;
    }
    EXPECT_GE(cliptest::psnr(stepped.getSourceImageForTime(length), lastPicture), 40.0);
    EXPECT_EQ(stepped.seekCount(), 1);

    // A movie shorter than a frame's step still has its picture, at 0 and at its end.
    VideoDecoding tiny;
    ASSERT_TRUE(tiny.loadMovieFromPath(cliptest::whiteMovie(64, 64, 0.2)));
    EXPECT_FALSE(tiny.getSourceImageForTime(0.2).isNull());
    EXPECT_DOUBLE_EQ(tiny.lastImageTime(), tiny.videoLength());
    EXPECT_FALSE(tiny.getSourceImageForTime(-1.0).isNull());
    EXPECT_DOUBLE_EQ(tiny.lastImageTime(), 0.0);
}

TEST(VideoDecoding, FilesWithoutVideo)
{
    EXPECT_NEAR(VideoDecoding::loadVideoFromPath(cliptest::patternMovie()), 5.0, 0.05);
    EXPECT_EQ(VideoDecoding::loadVideoFromPath(cliptest::audioOnly()), -1.0f);
    EXPECT_EQ(VideoDecoding::loadVideoFromPath("/nonexistent/movie.mp4"), -1.0f);

    VideoDecoding missing;
    EXPECT_FALSE(missing.loadMovieFromPath("/nonexistent/movie.mp4"));
    EXPECT_EQ(missing.videoLength(), 0.0f);
    EXPECT_TRUE(missing.getSourceImageForTime(1.0f).isNull());
    VideoDecoding neverLoaded;
    EXPECT_TRUE(neverLoaded.getPreviewImageForTime(0.0f).isNull());
}

// Grabbed at a show's 30 pictures a second, from a seek, every grab is the clip's last
// picture whose stored time (as ffprobe reads it) is at or before the grab's time: on
// clocks that tick once a picture (an AVI's 1/25, a QuickTime movie's 1/25), over a
// phone's gap before a key picture, and in a transport stream stamped on every fifth
// picture only. A grabber's first grab in that gap (a seek) is the picture before it.
TEST(VideoDecoding, EveryGrabIsTheClipsPictureAtItsTime)
{
    namespace nb = fmtest::numbered;
    struct Case {
        nb::Clip clip;
        int from; // seconds
    };
    const Case cases[] = {{nb::onPictureClock(QStringLiteral("25"), QStringLiteral("avi")), 0},
        {nb::onPictureClock(QStringLiteral("25"), QStringLiteral("mov")), 1}, {nb::phoneWithGap(), 4},
        {nb::timedEveryFifth(), 2}};
    for (const Case& c : cases) {
        const QString path = nb::clip(c.clip);
        ASSERT_FALSE(path.isEmpty());
        const nb::PictureTimes times = nb::pictureTimesOf(c.clip);
        ASSERT_TRUE(times.ok);
        const std::vector<int> numbers = nb::carriedNumbers(c.clip, times.pts.size());
        VideoDecoding grabber;
        ASSERT_TRUE(grabber.loadMovieFromPath(path));
        std::string wrong;
        for (int k = 0; k < 30; ++k) {
            const nb::Fraction t = nb::fraction(c.from * 30 + k, 30);
            const int got = nb::frameNumber(grabber.getSourceImageForTime(double(t.num) / double(t.den)));
            const int expected = numbers[size_t(times.shownAt(t))];
            if (got != expected) {
                wrong += " " + std::to_string(double(t.num) / double(t.den)) + " s: " + std::to_string(got)
                    + " not " + std::to_string(expected) + ";";
            }
        }
        EXPECT_TRUE(wrong.empty()) << c.clip.name().toStdString() << " wrong at" << wrong;
        EXPECT_LE(grabber.seekCount(), 1);
    }

    // A fresh grabber's first grab in the phone's gap.
    const nb::Clip phone = nb::phoneWithGap();
    const nb::PictureTimes times = nb::pictureTimes(nb::clip(phone));
    ASSERT_TRUE(times.ok);
    const std::vector<int> numbers = nb::carriedNumbers(phone, times.pts.size());
    const auto key = std::find(numbers.begin(), numbers.end(), phone.keyAfterDrop);
    ASSERT_TRUE(key != numbers.end() && key != numbers.begin());
    const nb::Fraction tick = nb::fraction(times.tbNum, times.tbDen);
    const nb::Fraction before = tick * (times.pts[size_t(key - numbers.begin()) - 1] - times.start);
    const nb::Fraction keyTime = tick * (times.pts[size_t(key - numbers.begin())] - times.start);
    // Late in the gap: the container finds the key picture by its decoding time there.
    const nb::Fraction inGap = before + (keyTime - before) * nb::fraction(7, 8);
    VideoDecoding fresh;
    ASSERT_TRUE(fresh.loadMovieFromPath(nb::clip(phone)));
    EXPECT_EQ(
        nb::frameNumber(fresh.getSourceImageForTime(double(inGap.num) / double(inGap.den))), *(key - 1));
    EXPECT_EQ(fresh.seekCount(), 1);
}

TEST(VideoDecoding, ZoomTypesPlaceThePicture)
{
    // A white 16:9 and a white 4:3 movie in an 800 x 480 output (5:3).
    struct Case {
        int width;
        int height;
        int32_t zoom;
        QRect shown;
    };
    const Case cases[] = {
        {320, 240, 5, QRect(80, 0, 640, 480)}, // fitted with its own aspect
        {320, 240, 4, QRect(80, 0, 640, 480)}, // a 4:3 box
        {320, 240, 3, QRect(0, 15, 800, 450)}, // a 16:9 box, stretched
        {640, 360, 5, QRect(0, 15, 800, 450)},
        {640, 360, 4, QRect(80, 0, 640, 480)},
        {640, 360, 3, QRect(0, 15, 800, 450)},
    };
    for (const Case& c : cases) {
        VideoDecoding grabber;
        ASSERT_TRUE(grabber.loadMovieFromPath(cliptest::whiteMovie(c.width, c.height, 1.0)));
        const auto effector = grabber.video()->effector();
        effector->setOutputVideoSize(QSizeF(800, 480));
        effector->setZoomType(c.zoom);
        const QImage frame = grabber.getSourceImageForTime(0.5f);
        ASSERT_EQ(frame.size(), QSize(800, 480));
        const QRect shown = cliptest::brightBounds(frame);
        EXPECT_LE(std::abs(shown.left() - c.shown.left()), 1) << c.width << " zoom " << c.zoom;
        EXPECT_LE(std::abs(shown.top() - c.shown.top()), 1) << c.width << " zoom " << c.zoom;
        EXPECT_LE(std::abs(shown.width() - c.shown.width()), 2) << c.width << " zoom " << c.zoom;
        EXPECT_LE(std::abs(shown.height() - c.shown.height()), 2) << c.width << " zoom " << c.zoom;
    }
}

// Phone videos' widths, decoded frame by frame into the movie's pictures and the movie then
// closed. Where the scaler writes past a row (1080 and 1000 wide: 8 more than a multiple of
// 16), a picture buffer without slack damages the heap; no sanitizer of ours sees a write
// from inside the system's libswscale, so ctest also runs these under glibc's checking
// allocator (video_decoding_malloc_check), which aborts on the damage when the movie's
// buffers are freed.
TEST(VideoDecodingWidths, PhoneVideoWidthsDecodeAndClose)
{
    struct Case {
        int width;
        int height;
        const char* pixFmt;
        const char* codec;
    };
    const Case cases[] = {
        {1080, 1920, "yuv420p", "libx264"}, // a portrait phone video
        {1080, 1080, "yuv420p", "libx264"},
        {1000, 1800, "yuv420p", "libx264"},
        {1080, 720, "yuvj422p", "mjpeg"}, // a camera's motion JPEG
        {1088, 1920, "yuv420p", "libx264"},
        {1082, 600, "yuv420p", "libx264"},
    };
    for (const Case& c : cases) {
        const QString size = QString("%1x%2").arg(c.width).arg(c.height);
        SCOPED_TRACE(size.toStdString() + " " + c.pixFmt);
        const QString movie = fmtest::cachedFixture(QString("clips-width-%1-%2.mov").arg(size, c.pixFmt),
            {"-f", "lavfi", "-i", QString("testsrc2=s=%1:r=10:d=1").arg(size), "-pix_fmt", c.pixFmt, "-c:v",
                c.codec});
        ASSERT_FALSE(movie.isEmpty());
        VideoDecoding grabber;
        ASSERT_TRUE(grabber.loadMovieFromPath(movie));
        for (const float at : {0.0f, 0.3f, 0.5f, 0.8f}) {
            const QImage frame = grabber.getSourceImageForTime(at);
            ASSERT_EQ(frame.size(), QSize(c.width, c.height)) << "at " << at;
        }
    }
}

namespace {

// The open limits of every grabber for one test, the default's again after it.
struct OpenLimit {
    OpenLimit(int count, std::chrono::milliseconds idle) { VideoDecoding::setOpenLimit(count, idle); }
    ~OpenLimit() { VideoDecoding::setOpenLimit(VideoDecoding::kOpenLimit, VideoDecoding::kIdleTime); }
    OpenLimit(const OpenLimit&) = delete;
    OpenLimit& operator=(const OpenLimit&) = delete;
};

} // namespace

// A show of many video clips holds only the movies it draws now: a grabber idle past the
// limit lets its movie (and its decoder's threads and pictures) go, and opens it again from
// the file it loaded at its next grab, the same frame there, even when the file has been
// removed meanwhile (as a save removes its old folder). Grabbers used within the idle time
// keep their movies, however many they are.
TEST(VideoDecodingOpenMovies, IdleGrabbersPastTheLimitLetTheirMoviesGoAndOpenThemAgain)
{
    const OpenLimit limit(2, std::chrono::milliseconds(0));
    fmtest::TempDir dir;
    const QString copy = dir.file("copy.mp4");
    ASSERT_TRUE(QFile::copy(cliptest::patternMovie(), copy));
    std::vector<std::shared_ptr<VideoDecoding>> grabbers;
    for (int i = 0; i < 5; ++i) {
        grabbers.push_back(std::make_shared<VideoDecoding>());
        ASSERT_TRUE(grabbers.back()->loadMovieFromPath(i == 0 ? copy : cliptest::patternMovie()));
        ASSERT_FALSE(grabbers.back()->getSourceImageForTime(1.0f).isNull());
    }
    ASSERT_TRUE(QFile::remove(copy));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grabbers[size_t(i)]->video() != nullptr, i >= 3) << "grabber " << i;
        EXPECT_TRUE(grabbers[size_t(i)]->isLoaded()) << "grabber " << i;
        EXPECT_NEAR(grabbers[size_t(i)]->videoLength(), 5.0, 0.05) << "grabber " << i;
    }

    const QImage again = grabbers[0]->getSourceImageForTime(2.5f);
    EXPECT_TRUE(grabbers[0]->video());
    const QImage expected = cliptest::ffmpegFrame(cliptest::patternMovie(), 75, dir.file("f75.png"));
    EXPECT_GE(cliptest::psnr(again, expected), 40.0);
    EXPECT_FALSE(grabbers[3]->video()) << "a third grabber, idle, keeps its movie";

    VideoDecoding::setOpenLimit(2, std::chrono::hours(1));
    for (const auto& grabber : grabbers) {
        EXPECT_FALSE(grabber->getSourceImageForTime(0.5f).isNull());
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(grabbers[size_t(i)]->video()) << "grabber " << i << " let its movie go while in use";
    }
}

// While a show is drawn in order (an export), a clip it drew is not drawn by it again: of
// the grabbers it grabs from in its frames, only the latest keeps its movie past the idle
// time. The grabbers used outside its frames (the preview's beside it) keep the window's
// limit. Several such drawings may overlap; after the last, the limit is the window's for
// every grabber again.
TEST(VideoDecodingOpenMovies, DrawnInOrderOnlyTheDrawingsLatestGrabberKeepsItsMovie)
{
    const OpenLimit limit(2, std::chrono::milliseconds(0));
    const auto loaded = [] {
        const std::vector<std::shared_ptr<VideoDecoding>> grabbers {
            std::make_shared<VideoDecoding>(), std::make_shared<VideoDecoding>()};
        for (const auto& grabber : grabbers) {
            EXPECT_TRUE(grabber->loadMovieFromPath(cliptest::patternMovie()));
        }
        return grabbers;
    };
    const auto grabInTurn = [](const std::vector<std::shared_ptr<VideoDecoding>>& grabbers) {
        for (const auto& grabber : grabbers) {
            EXPECT_FALSE(grabber->getSourceImageForTime(1.0).isNull());
        }
    };
    const auto exported = loaded();
    const auto preview = loaded();
    {
        auto export1 = std::make_unique<VideoDecoding::InOrderDrawing>();
        const VideoDecoding::InOrderDrawing export2;
        EXPECT_EQ(VideoDecoding::openLimit(), 2) << "outside the drawing's frames";
        {
            const VideoDecoding::InOrderDrawing::Frame frame;
            EXPECT_EQ(VideoDecoding::openLimit(), 1);
            grabInTurn(exported);
        }
        grabInTurn(preview);
        EXPECT_FALSE(exported[0]->video()) << "a clip the drawing left kept its movie";
        EXPECT_TRUE(exported[1]->video());
        EXPECT_TRUE(preview[0]->video()) << "the preview's grabber was held to the drawing's limit";
        EXPECT_TRUE(preview[1]->video());
        export1.reset();
        const VideoDecoding::InOrderDrawing::Frame frame;
        EXPECT_EQ(VideoDecoding::openLimit(), 1) << "one drawing in order ended, another runs";
    }
    EXPECT_EQ(VideoDecoding::openLimit(), 2);
    {
        const VideoDecoding::InOrderDrawing::Frame frame;
        EXPECT_EQ(VideoDecoding::openLimit(), 2) << "a frame of no drawing in order";
    }
    grabInTurn(exported);
    EXPECT_TRUE(exported[0]->video());
    EXPECT_TRUE(exported[1]->video());
}

// Movies past the limit are let go once their idle time has passed even when nothing grabs
// again (after an import, a show's clips were loaded one after another and then left): the
// grabbers within the limit keep theirs.
TEST(VideoDecodingOpenMovies, IdleMoviesPastTheLimitGoWithoutAnotherGrab)
{
    const OpenLimit limit(1, std::chrono::milliseconds(1000));
    std::vector<std::shared_ptr<VideoDecoding>> grabbers;
    for (int i = 0; i < 3; ++i) {
        grabbers.push_back(std::make_shared<VideoDecoding>());
        ASSERT_TRUE(grabbers.back()->loadMovieFromPath(cliptest::patternMovie()));
        ASSERT_FALSE(grabbers.back()->getSourceImageForTime(0.5f).isNull());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((grabbers[0]->video() || grabbers[1]->video()) && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(grabbers[0]->video());
    EXPECT_FALSE(grabbers[1]->video());
    EXPECT_TRUE(grabbers[2]->video()) << "the grabber within the limit let its movie go";
    EXPECT_FALSE(grabbers[1]->getSourceImageForTime(1.0f).isNull());
}

// A file without video gives its grabber no movie to keep: nothing past the limit is held
// for it, so the timed looks at the open movies end instead of coming back for ever.
TEST(VideoDecodingOpenMovies, AFileWithoutVideoKeepsNoMovieAndTheLooksEnd)
{
    const OpenLimit limit(0, std::chrono::milliseconds(200));
    const auto grabber = std::make_shared<VideoDecoding>();
    EXPECT_FALSE(grabber->loadMovieFromPath(cliptest::audioOnly()));
    EXPECT_FALSE(grabber->video());
    EXPECT_FALSE(grabber->isLoaded());
    EXPECT_TRUE(grabber->getSourceImageForTime(0.5f).isNull());
    // Looks timed by earlier grabbers end within their idle time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (VideoDecoding::openMoviesLookPending() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(VideoDecoding::openMoviesLookPending()) << "the looks at the open movies go on for ever";
}
