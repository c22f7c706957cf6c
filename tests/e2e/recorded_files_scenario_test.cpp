// Recordings as people bring them: Matroska and WebM files whose writer never went back to
// put their length in (a browser's screen recording, a recorder writing to a pipe), and
// recordings cut off before their end. Each is taken for what its data holds along every
// path of the program: the Media page showing a folder that holds it (its thumbnail comes),
// its import as a clip and as music (or its refusal, by name, as what it does not hold),
// the preview playing it, the opening of the project that holds it, and the export, whose
// movie lasts the show and has the file's sound over its music clip.
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "support/fixtures.h"
#include "support/recorded_media.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using fmtest::Recorded;

// How long the movie lasts, by its container; -1 when it does not open.
double movieSeconds(const QString& movie)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, movie.toUtf8().constData(), nullptr, nullptr) < 0) {
        return -1.0;
    }
    const ff::FormatInput input(raw);
    avformat_find_stream_info(input.get(), nullptr);
    return input->duration > 0 ? double(input->duration) / 1e6 : -1.0;
}

// The quietest 100 ms of the movie's sound from `from` to `to` seconds (mixed to one
// channel at 8 kHz, as RMS); -1 when it has no sound there.
double quietestSound(const QString& movie, const QString& scratch, double from, double to)
{
    const QString raw = QDir(scratch).filePath(QStringLiteral("sound.raw"));
    QFile::remove(raw);
    if (!fmtest::runFfmpeg({"-i", movie, "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", raw})) {
        return -1.0;
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
    const qsizetype count = bytes.size() / 2;
    double least = -1.0;
    for (auto at = qsizetype(from * 8000); at + 800 <= count && double(at + 800) / 8000 <= to; at += 800) {
        double sum = 0.0;
        for (qsizetype i = at; i < at + 800; ++i) {
            const double v = samples[i] / 32768.0;
            sum += v * v;
        }
        const double rms = std::sqrt(sum / 800.0);
        least = least < 0.0 ? rms : std::min(least, rms);
    }
    return least;
}

const QString kNotAdded = QStringLiteral("A File Was Not Added");

class RecordedFiles : public ::testing::TestWithParam<Recorded> {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    QString path;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const QString folder = scratch.filePath(QStringLiteral("recordings"));
        ASSERT_TRUE(QDir().mkpath(folder));
        path = fmtest::makeRecording(GetParam(), folder);
        ASSERT_FALSE(path.isEmpty()) << "the recording could not be made";
    }

    MainWndController& window() const { return show.window(); }
    std::vector<std::shared_ptr<IMusicItemView>> musicClips() const
    {
        return window().tracks().music->musicLine()->aryMusicItems();
    }
    // The informative text of the first alert titled `title` since the `since`-th.
    QString alertOf(const QString& title, size_t since) const
    {
        for (size_t i = since; i < show.asker.asked.size(); ++i) {
            if (show.asker.asked[i].message == title) {
                return show.asker.asked[i].informative;
            }
        }
        return {};
    }

    // The recording through one import: added (true) when the file holds what the import
    // takes, else refused by its path and added nowhere.
    bool imports(bool holds, const std::function<size_t()>& count, const std::function<void()>& import)
    {
        const size_t before = count();
        const size_t asked = show.asker.asked.size();
        show.chooser.openAnswers = {{path}};
        import();
        EXPECT_TRUE(fmtest::spinUntil(
            [&] {
                return (count() != before || show.asker.asked.size() != asked)
                    && !window().importProgress().isStartProgress();
            },
            120000));
        fmtest::spinFor(50);
        const QString notAdded = alertOf(kNotAdded, asked);
        if (!holds) {
            EXPECT_EQ(count(), before) << "added";
            EXPECT_TRUE(notAdded.startsWith(path + QStringLiteral(": "))) << notAdded.toStdString();
            return false;
        }
        EXPECT_EQ(count(), before + 1) << "not added: " << notAdded.toStdString();
        return count() == before + 1;
    }
};

// The Media page on the folder that holds the recording: it is listed, and a movie gets
// its first picture as its thumbnail (a sound has none, and none is asked).
TEST_P(RecordedFiles, TheMediaPageShowsItWithItsThumbnail)
{
    const Recorded& c = GetParam();
    ASSERT_TRUE(show.launch());
    auto* panel = window().findChild<UniversalMediaViewController*>();
    ASSERT_TRUE(panel);
    panel->switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    MediaBrowserViewController* browser = panel->mediaBrowser();
    ASSERT_TRUE(browser);
    browser->showFolder(QFileInfo(path).path());
    RecordBrowserModel& model = *browser->model();
    ASSERT_TRUE(fmtest::spinUntil([&] { return model.rowCount() == 1 && !model.isListing(); }, 60000));
    model.setShownRows(0, 0);
    if (c.video) {
        EXPECT_TRUE(fmtest::spinUntil([&] { return !model.thumbnailAt(0).isNull(); }, 120000))
            << "no thumbnail came";
    } else {
        EXPECT_TRUE(fmtest::spinUntil([&] { return model.pendingThumbnails() == 0; }, 120000));
        EXPECT_TRUE(model.thumbnailAt(0).isNull());
    }
    // The program goes on: the page still answers, and the window takes another folder.
    browser->showFolder(scratch.path());
    EXPECT_TRUE(fmtest::spinUntil([&] { return !model.isListing() && model.rowCount() == 0; }, 60000));
}

// The recording imported as a clip and as music (a file without video or sound refused
// as that), the show previewed, saved and opened again at the next launch with nothing
// found wanting, and exported: the movie lasts the show, and the music clip's span has
// the recording's sound.
TEST_P(RecordedFiles, IsImportedPlayedOpenedAgainAndExportedForWhatItHolds)
{
    const Recorded& c = GetParam();
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("photos")), 2, QSize(320, 240));
    ASSERT_EQ(photos.size(), 2);
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));

    const bool clip = imports(
        c.video, [&] { return size_t(show.photoBlocks()); }, [&] { window().importPhotoAndVideo(); });
    if (clip) {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        const auto video = std::dynamic_pointer_cast<PhotoLineItem>(blocks->back().view->playData_());
        ASSERT_TRUE(video);
        EXPECT_NEAR(video->videoLength(), c.holds(), 0.6);
    }
    const bool music = imports(
        c.sound, [&] { return musicClips().size(); }, [&] { window().importAudioItem(); });
    double musicStart = 0.0;
    double musicEnd = 0.0;
    if (music) {
        const std::shared_ptr<IMusicItemView> placed = musicClips().back();
        EXPECT_NEAR(placed->trimEnd_() - placed->trimStart_(), c.holds(), 0.6);
        musicStart = placed->itemStartTime_();
        musicEnd = placed->itemEndTime_();
    }
    const double showLength = window().getVideoLength();
    ASSERT_GT(showLength, 0.0);

    // The preview plays it: the play head moves and pictures come.
    ASSERT_TRUE(fmtest::drainWorkThread());
    qint64 lastKey = window().playShowView()->imageShow().cacheKey();
    window().playMovie();
    ASSERT_TRUE(window().isPlayingPreview());
    int frames = 0;
    EXPECT_TRUE(fmtest::spinUntil(
        [&] {
            const QImage& shown = window().playShowView()->imageShow();
            if (shown.cacheKey() != lastKey && !shown.isNull()) {
                ++frames;
                lastKey = shown.cacheKey();
            }
            return frames >= 3 || !window().isPlayingPreview();
        },
        60000));
    if (window().isPlayingPreview()) {
        window().playMovie();
    }
    EXPECT_GE(frames, 3);
    EXPECT_GT(window().playControl().playTime(), 0.0f);

    // Saved, and opened at the next launch: nothing found wanting, every clip kept.
    ASSERT_TRUE(show.save());
    const int blocks = show.photoBlocks();
    const size_t musicCount = musicClips().size();
    show.asker.asked.clear();
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(fmtest::spinUntil([&] { return !window().isCheckingMedia(); }, 120000));
    EXPECT_TRUE(alertOf(fm::kMissingMediaTitle, 0).isEmpty())
        << alertOf(fm::kMissingMediaTitle, 0).toStdString();
    EXPECT_EQ(show.photoBlocks(), blocks);
    EXPECT_EQ(musicClips().size(), musicCount);
    EXPECT_NEAR(window().getVideoLength(), showLength, 0.05);

    // Exported: as long as the show, with the recording's sound over its music clip.
    show.asker.asked.clear();
    const QString movie
        = show.exportMovie(scratch.filePath(QStringLiteral("exports")), QString::fromLatin1(c.label));
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    EXPECT_NEAR(movieSeconds(movie), showLength, 0.2);
    if (music) {
        // The music's last 3 s fade out, to a tenth at 0.3 s before its end.
        EXPECT_GT(quietestSound(movie, scratch.path(), musicStart + 0.2, musicEnd - 0.3), 0.003)
            << "silence within the music clip, " << musicStart << " s to " << musicEnd << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedFiles, ::testing::ValuesIn(fmtest::recordings()),
    [](const ::testing::TestParamInfo<Recorded>& info) { return std::string(info.param.label); });

} // namespace
