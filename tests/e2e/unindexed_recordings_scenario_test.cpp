// Recordings without an index, as a person brings them from a camcorder (.mts) or a TV
// recorder (.ts): one whose clock wraps 10 s in, and one joined from two recordings byte
// for byte (`cat a.ts b.ts`), added through File > Add Photos and Videos and exported as a
// movie; and a broadcast multiplex and a recording whose pictures pause. Each clip is the file's whole length
// (the joined one both its parts); the preview and the movie, read back by ffmpeg, show at every time the
// picture the file holds then (each picture carries its frame number in bars), and the movie has each part's
// sound.
#include "support/clock_media.h"
#include "support/unindexed_media.h"
#include "support/widgets/show_window.h"

#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Play/PlayShowView.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ux = fmtest::unindexed;

constexpr int kPart = 15;
constexpr int kWidth = 160; // the movie's frames are read at this size
constexpr int kHeight = 90;

QString ffmpegSays(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList {"-hide_banner", "-nostdin"} + args);
    p.waitForFinished(300000);
    if (output) {
        *output = p.readAllStandardOutput();
    }
    return QString::fromUtf8(p.readAllStandardError());
}

QString probe(const QString& path, const QString& entries, const QStringList& select = {})
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        QStringList {"-v", "error"} + select
            + QStringList {"-show_entries", entries, "-of", "default=nw=1:nk=1", path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Every picture of the movie in order, at 160x90 in grey.
std::vector<QImage> picturesOf(const QString& movie)
{
    QByteArray grey;
    ffmpegSays({"-v", "error", "-i", movie, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                   QStringLiteral("scale=%1:%2").arg(kWidth).arg(kHeight), "-f", "rawvideo", "-pix_fmt",
                   "gray", "-"},
        &grey);
    std::vector<QImage> pictures;
    const qsizetype size = qsizetype(kWidth) * kHeight;
    for (qsizetype at = 0; at + size <= grey.size(); at += size) {
        pictures.push_back(QImage(reinterpret_cast<const uchar*>(grey.constData() + at), kWidth, kHeight,
            kWidth, QImage::Format_Grayscale8)
                               .copy());
    }
    return pictures;
}

// The mean loudness of the movie's sound between two times, in dB (-91 for silence).
double loudness(const QString& path, double from, double to)
{
    const QString said = ffmpegSays({"-ss", QString::number(from, 'f', 3), "-t",
        QString::number(to - from, 'f', 3), "-i", path, "-vn", "-af", "volumedetect", "-f", "null", "-"});
    static const QRegularExpression mean(QStringLiteral("mean_volume: (-?[0-9.]+) dB"));
    const QRegularExpressionMatch m = mean.match(said);
    return m.hasMatch() ? m.captured(1).toDouble() : -200.0;
}

// The movie's frame rate, as its video stream says it; 0 when it says none.
double frameRateOf(const QString& movie)
{
    const QStringList rate = probe(movie, QStringLiteral("stream=r_frame_rate"), {"-select_streams", "v:0"})
                                 .split(QLatin1Char('/'));
    return rate.size() == 2 && rate[1].toDouble() > 0 ? rate[0].toDouble() / rate[1].toDouble() : 0.0;
}

// The one verdict the import, the opening and Share take a file's length from: readable,
// whole, its length.
void expectReadable(const char* name, const QString& path, double length, double slack)
{
    const fm::MediaVerdict verdict = fm::mediaVerdict(fm::MediaKind::Movie, path);
    EXPECT_TRUE(verdict.readable) << name << ": " << verdict.why.toStdString();
    EXPECT_NEAR(verdict.length, length, slack) << name;
    EXPECT_FALSE(verdict.shorter()) << name;
}

struct Clip {
    const char* name;
    QString path;
    double length; // the file's whole length
    int partSeconds; // a joined recording's part; 0 for one recording
    double start = 0.0; // where its block begins in the show
    double transition = 0.0; // the transition into it, which begins its block
    // Where the clip's own time starts in the show: after the transition.
    double begins() const { return start + transition; }
};

} // namespace

TEST(UnindexedRecordings, AWrappedClockAndAJoinedRecordingAreExportedWithEveryPictureAtItsPlace)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString stream = ux::transportStream(kPart, 50);
    ASSERT_FALSE(stream.isEmpty());
    const QString media = scratch.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    std::vector<Clip> clips {{"wrapped", QDir(media).filePath(QStringLiteral("wrap.mts")), kPart, 0},
        {"joined", QDir(media).filePath(QStringLiteral("joined.ts")), 2.0 * kPart, kPart}};
    ASSERT_TRUE(ux::writeWrapped(stream, clips[0].path));
    ASSERT_TRUE(ux::writeJoined(stream, clips[1].path));
    for (const Clip& c : clips) {
        expectReadable(c.name, c.path, c.length, 0.1);
    }

    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    ASSERT_TRUE(show.importPhotos({clips[0].path, clips[1].path}));
    const auto blocks = window.tracks().photo->trackBlocks()->snapshot();
    ASSERT_EQ(blocks->size(), clips.size());
    // The clips' pan and zoom put back to none, as the motion editor's Reset does: the
    // bars then fill the picture, to be read across it.
    for (size_t i = 0; i < clips.size(); ++i) {
        const auto clip = std::dynamic_pointer_cast<PhotoLineItem>((*blocks)[i].view->playData_());
        ASSERT_TRUE(clip);
        clip->oMotionStatusItem()->standardize();
    }
    double at = 0.0;
    for (size_t i = 0; i < clips.size(); ++i) {
        Clip& c = clips[i];
        SCOPED_TRACE(c.name);
        const auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>((*blocks)[i].view->playData_());
        ASSERT_TRUE(video);
        EXPECT_NEAR(video->videoLength(), c.length, 0.1);
        c.start = at;
        c.transition = video->isTransitionUsed() ? video->transitionDuration() : 0.0;
        EXPECT_NEAR((*blocks)[i].fSlideDuration_, c.transition + c.length, 0.1);
        at += (*blocks)[i].fSlideDuration_;
    }
    const double showLength = window.getVideoLength();
    EXPECT_NEAR(showLength, at, 0.2);

    // The preview: the play head put past the wrap, and into each part of the joined one.
    for (const auto& [clip, local] : std::vector<std::pair<size_t, double>> {
             {0, 10.5}, {0, 13.1}, {0, 4.5}, {1, 8.3}, {1, 16.5}, {1, 27.1}, {1, 14.3}}) {
        const Clip& c = clips[clip];
        // The play head stands on the show's frames (1/30 s): the frame there whose time
        // in the clip lies well inside one of the clip's frames.
        auto tick = std::lround((c.begins() + local) * 30.0);
        const auto inside = [&](long k) {
            const double f = (double(k) / 30.0 - c.begins()) * ux::kFps;
            return f - std::floor(f) > 0.3 && f - std::floor(f) < 0.7;
        };
        while (!inside(tick)) {
            ++tick;
        }
        const double at = double(tick) / 30.0 - c.begins();
        ASSERT_TRUE(show.showFrameAt(static_cast<float>(double(tick) / 30.0)));
        const int got = ux::frameNumber(window.playShowView()->imageShow());
        EXPECT_TRUE(ux::atItsPlace(got, at, c.partSeconds))
            << c.name << " at " << at << " s of the clip: " << got << ", not "
            << ux::frameShownAt(at, c.partSeconds);
    }

    const QString movie
        = show.exportMovie(scratch.filePath(QStringLiteral("Movies")), QStringLiteral("Recordings"));
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    EXPECT_NEAR(probe(movie, QStringLiteral("format=duration")).toDouble(), showLength, 0.2);
    const double fps = frameRateOf(movie);
    ASSERT_GT(fps, 0.0);
    const std::vector<QImage> pictures = picturesOf(movie);
    EXPECT_NEAR(double(pictures.size()) / fps, showLength, 0.2);

    for (const Clip& c : clips) {
        SCOPED_TRACE(c.name);
        // Every picture of the clip's own span, less its first and last half second (the
        // grabber takes the very end a little early); a picture is at its place within
        // the frame of the clip (1/25 s) its time falls in or next to (the movie's frame
        // times and the clip's meet in steps of 1/150 s), and three in four are exactly so.
        const int partFrames = c.partSeconds > 0 ? c.partSeconds * ux::kFps : 1 << 20;
        int checked = 0;
        int exact = 0;
        std::string wrong;
        for (size_t n = 0; n < pictures.size(); ++n) {
            const double local = double(n) / fps - c.begins();
            if (local < 0.5 || local > c.length - 0.5) {
                continue;
            }
            ++checked;
            const int got = ux::frameNumber(pictures[n]);
            const int expected = ux::frameShownAt(local, c.partSeconds);
            exact += ux::atItsPlace(got, local, c.partSeconds) ? 1 : 0;
            const int off = ((got - expected) % partFrames + partFrames) % partFrames;
            if (got < 0 || (off > 1 && off < partFrames - 1)) {
                if (wrong.size() < 400) {
                    wrong += " " + std::to_string(local) + " s: " + std::to_string(got) + " (not "
                        + std::to_string(expected) + ")";
                }
            }
        }
        EXPECT_GT(checked, int((c.length - 1.2) * fps));
        EXPECT_TRUE(wrong.empty()) << "pictures not at their place:" << wrong;
        EXPECT_GT(exact, checked * 3 / 4) << exact << " of " << checked << " exactly at their place";
        // The sound of the recording, and of each part of a joined one.
        const int parts = c.partSeconds > 0 ? int(c.length) / c.partSeconds : 1;
        const double part = c.length / parts;
        for (int p = 0; p < parts; ++p) {
            const double from = c.begins() + p * part + 1.0;
            const double to = c.begins() + (p + 1) * part - 1.0;
            EXPECT_GT(loudness(movie, from, to), -40.0)
                << "part " << p + 1 << ", " << from << " s to " << to << " s";
        }
    }
}

// A TV recording of a broadcast multiplex (two services on clocks 3,000 s apart) and a
// recording whose pictures pause for 15 s while its sound goes on, added and exported as a
// movie: each clip lasts its recording, the movie shows at chosen times the picture its
// recording holds then (the first service's; the picture before the pause all through
// it) and has each one's sound.
TEST(UnindexedRecordings, AMultiplexOfServicesAndAPausedPictureAreExportedWithTheirPicturesAndSound)
{
    namespace cl = fmtest::clocks;
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    struct Exported {
        const char* name;
        QString path;
        double length;
        std::function<int(double)> frameAt; // the frame number shown at the clip's time t
        std::vector<double> checked; // the clip's times its picture is checked at
        double start = 0.0;
        double transition = 0.0;
    };
    std::vector<Exported> clips {
        {"two services", cl::twoServices(), 12.0, [](double t) { return cl::frameOf(t, 25); },
            {1.5, 6.5, 10.5}},
        {"picture pause", cl::picturePause(), 30.0,
            [](double t) { return t >= 8 && t < 23 ? 199 : cl::frameOf(t, 25); }, {4.5, 12.5, 20.5, 25.5}},
    };
    for (const Exported& c : clips) {
        ASSERT_FALSE(c.path.isEmpty()) << c.name;
        expectReadable(c.name, c.path, c.length, 0.15);
    }
    fmtest::ShowWindow show(scratch.path());
    ASSERT_TRUE(show.launch());
    MainWndController& window = show.window();
    ASSERT_TRUE(show.importPhotos({clips[0].path, clips[1].path}));
    const auto blocks = window.tracks().photo->trackBlocks()->snapshot();
    ASSERT_EQ(blocks->size(), clips.size());
    double at = 0.0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>((*blocks)[i].view->playData_());
        ASSERT_TRUE(video);
        video->oMotionStatusItem()->standardize();
        EXPECT_NEAR(video->videoLength(), clips[i].length, 0.15) << clips[i].name;
        clips[i].start = at;
        clips[i].transition = video->isTransitionUsed() ? video->transitionDuration() : 0.0;
        at += (*blocks)[i].fSlideDuration_;
    }
    const QString movie
        = show.exportMovie(scratch.filePath(QStringLiteral("Movies")), QStringLiteral("Broadcasts"));
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    EXPECT_NEAR(probe(movie, QStringLiteral("format=duration")).toDouble(), window.getVideoLength(), 0.2);
    const std::vector<QImage> pictures = picturesOf(movie);
    const double fps = frameRateOf(movie);
    ASSERT_GT(fps, 0.0);
    for (const Exported& c : clips) {
        SCOPED_TRACE(c.name);
        const double begins = c.start + c.transition;
        for (const double t : c.checked) {
            // The movie's picture nearest a third into the clip's frame at t.
            const double clipFrameTime = std::floor(t * 25) / 25 + 0.013;
            const size_t n = size_t(std::lround((begins + clipFrameTime) * fps));
            ASSERT_LT(n, pictures.size());
            const double local = double(n) / fps - begins;
            EXPECT_EQ(ux::frameNumber(pictures[n]), c.frameAt(local)) << "at " << local << " s of the clip";
        }
        EXPECT_GT(loudness(movie, begins + 1.0, begins + c.length - 1.0), -40.0);
    }
}
