// A file is as long as its data, with one verdict from the import to the export. Files
// cut short or damaged (an MP3 whose Xing header keeps its whole length, M4A and MP4 files
// cut at 95 % and at half, a movie whose video starts 25 s after its sound, an MP3 with a
// cover picture or with zeros over its middle) are added for what they hold and told so,
// or refused by name; cut between two launches they are fitted at the opening in the
// words a shorter file gets, and Share takes them; the exported movie has sound over every
// clip's span, never silence where a header promised more, and its end names a stretch
// that did not decode. A file cut shorter than its clip after the opening is refused at
// Share by name.
#include "e2e/damaged_project_fixture.h"

#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Control/LengthWords.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "support/short_media.h"

#include <QProcess>

#include <cmath>

using namespace damagedtest;

namespace {

// The movie's sound, mixed to one channel at 8 kHz, as loudness (RMS) per 100 ms.
std::vector<double> loudness(const QString& movie, const QString& scratch)
{
    const QString raw = QDir(scratch).filePath(QStringLiteral("sound.raw"));
    QFile::remove(raw);
    if (!fmtest::runFfmpeg({"-i", movie, "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", raw})) {
        return {};
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    std::vector<double> windows;
    for (qsizetype at = 0; at + 800 <= count; at += 800) {
        double sum = 0.0;
        for (qsizetype i = at; i < at + 800; ++i) {
            const double v = samples[i] / 32768.0;
            sum += v * v;
        }
        windows.push_back(std::sqrt(sum / 800.0));
    }
    return windows;
}

double movieSeconds(const QString& movie)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, movie.toUtf8().constData(), nullptr, nullptr) < 0) {
        return -1.0;
    }
    avformat_find_stream_info(raw, nullptr);
    const double seconds = raw->duration > 0 ? raw->duration / 1e6 : -1.0;
    avformat_close_input(&raw);
    return seconds;
}

// The quietest 100 ms of the movie's sound from `from` to `to` seconds.
double quietest(const std::vector<double>& windows, double from, double to)
{
    double least = 1.0;
    for (auto i = size_t(std::max(0.0, from) * 10.0); i < windows.size() && double(i + 1) / 10.0 <= to; ++i) {
        least = std::min(least, windows[i]);
    }
    return least;
}

// The loudest 100 ms from `from` to `to` seconds.
double loudest(const std::vector<double>& windows, double from, double to)
{
    double most = 0.0;
    for (auto i = size_t(std::max(0.0, from) * 10.0); i < windows.size() && double(i + 1) / 10.0 <= to; ++i) {
        most = std::max(most, windows[i]);
    }
    return most;
}

QString alertOf(const fmtest::FakeAsker& asker, const QString& title, size_t since = 0)
{
    for (size_t i = since; i < asker.asked.size(); ++i) {
        if (asker.asked[i].message == title) {
            return asker.asked[i].informative;
        }
    }
    return {};
}

QString changesAlert(const fmtest::FakeAsker& asker)
{
    for (const auto& request : asker.asked) {
        if (request.message.contains(QStringLiteral("was opened with changes"))) {
            return request.informative;
        }
    }
    return {};
}

const QString kNotAdded = QStringLiteral("A File Was Not Added");

class ShortFiles : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    MainWndController& window() const { return show.window(); }
    std::vector<std::shared_ptr<IMusicItemView>> musicClips() const
    {
        return window().tracks().music->musicLine()->aryMusicItems();
    }
};

} // namespace

// Each file of the table through the window's imports (the movies onto the photo track,
// the sound files onto the music track), then the show exported.
TEST_F(ShortFiles, EachFileIsAddedForWhatItsDataHoldsAndTheMovieHasNoSilenceInItsClips)
{
    const std::vector<fmtest::ShortMedia> table
        = fmtest::makeShortMedia(scratch.filePath(QStringLiteral("media")));
    ASSERT_FALSE(table.empty()) << "the media could not be made";
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("photos")), 14, QSize(320, 240));
    ASSERT_EQ(photos.size(), 14);
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));

    const auto added = [&](const fmtest::ShortMedia& c, const std::function<size_t()>& count,
                           const std::function<void()>& import) {
        const size_t before = count();
        const size_t asked = show.asker.asked.size();
        import();
        EXPECT_TRUE(
            fmtest::spinUntil([&] { return count() != before || show.asker.asked.size() != asked; }, 60000));
        fmtest::spinFor(50);
        const QString notAdded = alertOf(show.asker, kNotAdded, asked);
        const QString told = alertOf(show.asker, fm::shorterThanSaidTitle(1), asked);
        const QString name = QFileInfo(c.path).fileName();
        if (!c.readable || (c.claimed > 0.0 && c.holds < 0.5)) {
            EXPECT_EQ(count(), before) << "added";
            EXPECT_TRUE(notAdded.startsWith(c.path + QStringLiteral(": "))) << notAdded.toStdString();
            return false;
        }
        EXPECT_EQ(count(), before + 1) << "not added: " << notAdded.toStdString();
        EXPECT_TRUE(notAdded.isEmpty()) << notAdded.toStdString();
        if (c.shorter()) {
            EXPECT_TRUE(told.startsWith(QStringLiteral("\u201c%1\u201d: the file is ").arg(name))
                && told.contains(QStringLiteral(", though its header says %1; its clip plays the ")
                                     .arg(fm::lengthInWords(c.claimed))))
                << told.toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.toStdString();
        }
        return count() == before + 1;
    };

    // The movies first: the photo track then outlasts the music.
    for (const fmtest::ShortMedia& c : table) {
        if (!c.movie) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const bool took = added(
            c, [&] { return size_t(show.photoBlocks()); },
            [&] {
                show.chooser.openAnswers = {{c.path}};
                window().importPhotoAndVideo();
            });
        if (took && c.claimed > 0.0) {
            const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
            const auto video = std::dynamic_pointer_cast<PhotoLineItem>(blocks->back().view->playData_());
            ASSERT_TRUE(video);
            EXPECT_NEAR(video->videoLength(), c.holds, c.slack);
        }
        ASSERT_TRUE(fmtest::spinUntil([&] { return !window().importProgress().isStartProgress(); }, 60000));
    }
    const double showLength = window().getVideoLength();
    struct Placed {
        QString name;
        double start;
        double end;
    };
    std::vector<Placed> placed;
    for (const fmtest::ShortMedia& c : table) {
        if (c.movie) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const bool took = added(
            c, [&] { return musicClips().size(); },
            [&] {
                show.chooser.openAnswers = {{c.path}};
                window().importAudioItem();
            });
        if (took) {
            const std::shared_ptr<IMusicItemView> clip = musicClips().back();
            EXPECT_NEAR(clip->trimEnd_() - clip->trimStart_(), c.holds, c.slack);
            EXPECT_NEAR(clip->itemEndTime_() - clip->itemStartTime_(), c.holds, c.slack);
            placed.push_back({QFileInfo(c.path).fileName(), clip->itemStartTime_(), clip->itemEndTime_()});
        }
    }
    ASSERT_FALSE(placed.empty());
    ASSERT_GE(showLength, placed.back().end) << "the music reaches past the photo track";

    show.asker.asked.clear();
    const QString movie
        = show.exportMovie(scratch.filePath(QStringLiteral("exports")), QStringLiteral("Short"));
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    EXPECT_NEAR(movieSeconds(movie), showLength, 0.2);
    // Sound over every music clip's span (the last 3 s fade out, to a tenth at 0.3 s before
    // its end): none of it is silence standing in for data a header promised.
    const std::vector<double> sound = loudness(movie, scratch.path());
    ASSERT_FALSE(sound.empty());
    for (const Placed& clip : placed) {
        EXPECT_GT(quietest(sound, clip.start + 0.2, clip.end - 0.3), 0.003)
            << clip.name.toStdString() << " is silent within " << clip.start << " s to " << clip.end << " s";
    }
    // The MP3 whose middle is zeros: made, and its end names the file and the stretch.
    const QString undecoded = alertOf(show.asker, ExportCoordinator::kUndecodedSoundTitle);
    static const QRegularExpression zeroed(
        QStringLiteral("\u201czeroed\\.mp3\u201d \\(music clip [0-9]+\\): ([0-9.]+) s to ([0-9.]+) s of the "
                       "file did not decode\\."));
    const QRegularExpressionMatch m = zeroed.match(undecoded);
    ASSERT_TRUE(m.hasMatch()) << undecoded.toStdString();
    // Its zeros lie from 40 % to 60 % of its 12 s, by bytes.
    EXPECT_NEAR(m.captured(1).toDouble(), 4.8, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 7.2, 0.5);
    EXPECT_FALSE(undecoded.contains(QStringLiteral("xing-half"))) << undecoded.toStdString();
}

// The project's music and movie cut short on disk between two launches: the opening fits
// each clip to what its file holds, in the words a shorter file gets, and names none as
// unreadable; Share takes them, and the movie's sound is the music for the seconds the file
// holds. A music file cut shorter than its clip while the project is open is refused at
// Share, by name, before anything is made.
TEST_F(DamagedProject, FilesCutShortBetweenTwoLaunchesAreFittedAndExportedForWhatTheyHold)
{
    const QString made = scratch.filePath(QStringLiteral("made"));
    ASSERT_TRUE(QDir().mkpath(made));
    const QString xing = QDir(made).filePath(QStringLiteral("music.mp3"));
    const QString m4a = QDir(made).filePath(QStringLiteral("music.m4a"));
    const QString clip = QDir(made).filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(fmtest::makeMp3(xing, true, 4));
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=4", "-c:a", "aac",
        "-movflags", "+faststart", m4a}));
    ASSERT_TRUE(fmtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f",
        "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libx264", "-g", "5", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-movflags", "+faststart", clip}));
    const QString kept = keepFolder();
    const struct {
        const char* name;
        QString source;
        QString stored;
        double fraction;
        QString line; // its line in the opening's alert (a pattern)
        double holds; // seconds of music it holds (0: the movie)
    } cases[] = {
        {"an MP3 with its Xing header cut at 60 %", xing, file("music.m4a"), 0.6,
            QStringLiteral(
                "\u201cmusic\\.m4a\u201d \\(music clip 1\\): the file is 2 s long, and the clip played 4 "
                "s of it; it now plays 2 s"),
            2.4},
        {"an M4A cut at 95 %", m4a, file("music.m4a"), 0.95,
            QStringLiteral(
                "\u201cmusic\\.m4a\u201d \\(music clip 1\\): the file is 3 s long, and the clip played 4 "
                "s of it; it now plays 3 s"),
            3.8},
        {"an MP4 cut at half", clip, file("Video1"), 0.5,
            QStringLiteral(
                "\u201cclip\\.mp4\u201d \\(video clip 5 of the photo track\\): the file is (less than )?1 s "
                "long, and the clip lasted 2 s; it now lasts (less than )?1 s\\."),
            0.0},
    };
    const QString exports = scratch.filePath(QStringLiteral("exports"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(restoreFolder(kept));
        ASSERT_TRUE(fmtest::cutAt(c.source, c.stored, c.fraction));
        show.reset();
        show = std::make_unique<fmtest::ShowWindow>(scratch.path());
        ASSERT_TRUE(show->launch());
        ASSERT_EQ(window().projectStore().currentProjectFolder(), folder);
        ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 60000));
        EXPECT_TRUE(alertOf(show->asker, fm::kMissingMediaTitle).isEmpty())
            << alertOf(show->asker, fm::kMissingMediaTitle).toStdString();
        const QString alert = changesAlert(show->asker);
        EXPECT_TRUE(alert.contains(QRegularExpression(c.line))) << c.line.toStdString() << " not in:\n"
                                                                << alert.toStdString();

        show->asker.asked.clear();
        const QString movie = show->exportMovie(exports, QString::fromLatin1(c.name).replace(u'%', u'p'));
        ASSERT_FALSE(movie.isEmpty()) << show->asker.lastMessage().toStdString();
        EXPECT_NEAR(movieSeconds(movie), window().getVideoLength(), 0.2);
        if (c.holds > 0.0) {
            // The music from the show's start for what its file holds, then none where a
            // header once promised more.
            const std::vector<double> sound = loudness(movie, scratch.path());
            EXPECT_GT(quietest(sound, 0.1, c.holds - 0.3), 0.003);
            EXPECT_LT(loudest(sound, c.holds + 0.2, c.holds + 1.0), 0.0005);
        }
    }

    // Cut further while the project is open: Share names it before anything is made.
    ASSERT_TRUE(fmtest::cutAt(m4a, file("music.m4a"), 0.3));
    show->asker.asked.clear();
    EXPECT_FALSE(show->startMovieExport(exports, QStringLiteral("Cut again")));
    EXPECT_EQ(show->asker.lastMessage(), ExportCoordinator::kCannotExport);
    const QString refused = show->asker.asked.empty() ? QString() : show->asker.asked.back().informative;
    EXPECT_TRUE(refused.contains(QStringLiteral(
        "\u201cmusic.m4a\u201d (music clip 1): the file is 1 s long, and the clip plays 4 s of it.")))
        << refused.toStdString();
}
