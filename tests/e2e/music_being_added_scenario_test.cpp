// Music still being added (its file measured and copied on the import's worker, which for
// a long file read through on a slow disk takes many seconds) when the person saves,
// shares or quits, in the real main window: the save, the export window and the close's
// save wait for its clip with the waiting window up ("Adding music…", with Cancel), and
// then hold it; a Cancel of the wait writes nothing. The import is held here until the
// test lets it go, whatever the machine's speed.
#include "support/widgets/show_window.h"

#include "Fenmoor/Source/ViewController/MusicLineViewController/AudioImport.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportWaitWndController.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Every music import's measuring waits until released: the import stays under way.
class HeldImports {
public:
    HeldImports()
    {
        audioimport::setImportProbe([state = state_](const QString& path, const LMMeasureControl& control) {
            {
                std::unique_lock lock(state->mutex);
                ++state->entered;
                state->changed.wait(lock, [&] { return state->released; });
            }
            return audioimport::probeSound(path, control);
        });
    }
    ~HeldImports()
    {
        release();
        audioimport::setImportProbe({});
    }
    HeldImports(const HeldImports&) = delete;
    HeldImports& operator=(const HeldImports&) = delete;

    // An import is held in its measuring now (or was).
    bool entered() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->entered > 0;
    }
    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int entered = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// An ADTS AAC tone (the raw stream whose length is measured by reading it through).
QString makeAdtsMusic(const QString& folder, int seconds)
{
    const QString path = QDir(folder).filePath(QStringLiteral("music.aac"));
    return fmtest::ffmpegMakes({"-f", "lavfi", "-i",
               "sine=frequency=330:duration=" + QString::number(seconds), "-c:a", "aac", "-f", "adts", path})
        ? path
        : QString();
}

// The loudest sound of a stretch of a movie in dB (-200 for none, NaN without sound that
// reads), by FFmpeg.
double maxVolume(const QString& movie, double from, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-nostats", "-ss", QString::number(from), "-t", QString::number(seconds), "-i",
            movie, "-vn", "-af", "volumedetect", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        return std::nan("");
    }
    static const QRegularExpression loudest(QStringLiteral("max_volume: (-?[0-9.]+|-inf) dB"));
    const QRegularExpressionMatch m = loudest.match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!m.hasMatch()) {
        return std::nan("");
    }
    return m.captured(1) == QStringLiteral("-inf") ? -200.0 : m.captured(1).toDouble();
}

class MusicBeingAdded : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    QString music;

    // A saved show of photos, and a 6 s music file.
    void SetUp() override
    {
        ASSERT_TRUE(show.launch());
        const QString media = QDir(scratch.path()).filePath(QStringLiteral("media"));
        const QStringList photos = fmtest::makePhotos(media, 3, QSize(320, 240));
        ASSERT_EQ(photos.size(), 3);
        music = makeAdtsMusic(media, 6);
        ASSERT_FALSE(music.isEmpty());
        ASSERT_TRUE(show.importPhotos(photos));
        ASSERT_TRUE(show.save());
    }

    MainWndController& window() { return show.window(); }
    bool hasMusic() { return window().tracks().music->getAudioLinePixelLength() > 0; }
    ImportWaitWndController* waiting() { return window().importWaitWindow(); }
    bool waitShown() { return waiting() && waiting()->isVisible(); }

    // Add Music with the import held in its measuring.
    void addMusicHeld(HeldImports& held)
    {
        show.chooser.openAnswers = {{music}};
        window().importAudioItem();
        ASSERT_TRUE(fmtest::spinUntil([&] { return held.entered(); }, 30000));
        ASSERT_FALSE(hasMusic());
    }

    // The project as saved: launched again, whether its music track holds a clip.
    bool savedWithMusic() { return show.launch() && hasMusic(); }
};

} // namespace

TEST_F(MusicBeingAdded, SaveWaitsForTheClipAndSavesIt)
{
    HeldImports held;
    ASSERT_NO_FATAL_FAILURE(addMusicHeld(held));
    window().saveAction()->trigger();
    // It waits, saying so, and writes nothing meanwhile.
    fmtest::spinFor(300);
    ASSERT_TRUE(waitShown()) << "the save did not wait for the music";
    EXPECT_EQ(waiting()->label()->text(), ImportWaitWndController::kAddingMusic);
    EXPECT_TRUE(show.storeIdle());
    EXPECT_TRUE(window().isProjectEdited());

    held.release();
    ASSERT_TRUE(fmtest::spinUntil(
        [&] { return hasMusic() && show.storeIdle() && !window().isProjectEdited(); }, 120000))
        << "the save did not end with the music in";
    EXPECT_FALSE(waitShown());
    EXPECT_TRUE(show.asker.asked.empty()) << show.asker.lastMessage().toStdString();
    EXPECT_TRUE(savedWithMusic());
}

TEST_F(MusicBeingAdded, CancelOfTheWaitSavesNothingAndTheClipStillArrives)
{
    HeldImports held;
    ASSERT_NO_FATAL_FAILURE(addMusicHeld(held));
    window().saveAction()->trigger();
    ASSERT_TRUE(fmtest::spinUntil([&] { return waitShown(); }, 5000));
    QTest::mouseClick(waiting()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(waitShown());

    held.release();
    ASSERT_TRUE(fmtest::spinUntil([&] { return hasMusic(); }, 60000));
    fmtest::spinFor(300);
    EXPECT_TRUE(show.storeIdle());
    EXPECT_TRUE(window().isProjectEdited()) << "the clip that arrived was taken as saved";
    EXPECT_TRUE(window().bCanSaveNow()) << "a cancelled wait kept the next save out";
    EXPECT_FALSE(savedWithMusic()) << "the cancelled save was written";
}

// Quitting while the music is added asks (its clip is an edit to come), and Save waits
// for it before the window goes.
TEST_F(MusicBeingAdded, QuitAsksAndItsSaveWaitsForTheClip)
{
    HeldImports held;
    ASSERT_NO_FATAL_FAILURE(addMusicHeld(held));
    QSignalSpy approved(&window(), &MainWndController::closeApproved);
    show.asker.answers = {MainWndController::kSaveButton};
    window().close();
    ASSERT_EQ(show.asker.asked.size(), 1u) << "the close did not ask about the music being added";
    EXPECT_EQ(show.asker.asked.front().informative, MainWndController::kCloseInformative);
    fmtest::spinFor(300);
    EXPECT_TRUE(waitShown());
    EXPECT_EQ(approved.count(), 0) << "the window went before its save";

    held.release();
    ASSERT_TRUE(fmtest::spinUntil([&] { return approved.count() == 1; }, 120000));
    EXPECT_TRUE(hasMusic());
    EXPECT_TRUE(savedWithMusic());
}

// Export ▸ Movie… right after Add Music: the export window opens once the clip is in, and
// the movie has the music's sound where the clip is.
TEST_F(MusicBeingAdded, ShareMakesTheMovieWithTheMusic)
{
    auto* exporting = window().findChild<MainWndExport*>();
    ASSERT_NE(exporting, nullptr);
    ExportCoordinator& coordinator = exporting->coordinator();
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
    const QString movies = QDir(scratch.path()).filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(movies));

    HeldImports held;
    ASSERT_NO_FATAL_FAILURE(addMusicHeld(held));
    QTest::mouseClick(window().btnExport(), Qt::LeftButton);
    ASSERT_TRUE(coordinator.exportMenu().isVisible());
    QTest::mouseClick(coordinator.exportMenu().tileWithTitle(QStringLiteral("Movie...")), Qt::LeftButton);
    ExportWndController& dialog = coordinator.exportWindow();
    const bool openedAtOnce = fmtest::spinUntil([&] { return dialog.isVisible(); }, 500);
    EXPECT_FALSE(openedAtOnce) << "the export window opened while the music was still being added";
    if (!openedAtOnce) {
        EXPECT_TRUE(waitShown());
        held.release();
        ASSERT_TRUE(fmtest::spinUntil([&] { return dialog.isVisible(); }, 60000));
        EXPECT_TRUE(hasMusic());
        EXPECT_FALSE(waitShown());
    }
    show.chooser.directoryAnswers = {movies};
    dialog.changePath();
    dialog.edtVideoName()->setText(QStringLiteral("WithMusic"));
    // Held on through the export when the window came at once: that movie would lack it.
    QTest::mouseClick(dialog.btnShare(), Qt::LeftButton);
    ASSERT_TRUE(fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
    ASSERT_TRUE(ended.at(0).at(1).toBool()) << show.asker.lastMessage().toStdString();
    const QString movie = ended.at(0).at(0).toString();

    // The music plays from the show's start for its 6 s.
    const double loudest = maxVolume(movie, 1.0, 4.0);
    ASSERT_FALSE(std::isnan(loudest)) << "the movie has no sound that reads";
    EXPECT_GT(loudest, -40.0) << "the movie is silent where the music is";
}
