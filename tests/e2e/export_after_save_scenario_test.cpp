// Export ▸ Movie… saves the project first, and the save swaps the project's folder on the
// store's disk queue. Share pressed while that save still runs must never find the
// project's own files missing: 200 rounds in the real main window, each with a save (its
// renames slowed a little, so that Share lands inside the swap as often as not) and
// Share at a varying moment; each export starts and is cancelled.
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

// The real file system, with every rename taking a little longer: the project's folder
// stays away for that long while the save swaps it.
class SlowRenames : public ProjectFileSystem {
public:
    bool rename(const QString& from, const QString& to, QString* error) override
    {
        const bool renamed = ProjectFileSystem::rename(from, to, error);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        return renamed;
    }
};

} // namespace

TEST(ExportAfterSave, ShareDuringTheSaveNeverFindsAPresentFileMissing)
{
    QTemporaryDir scratch;
    fmtest::ShowWindow show(scratch.path());
    show.projectFiles = std::make_shared<SlowRenames>();
    ASSERT_TRUE(show.launch());
    const QString media = QDir(scratch.path()).filePath(QStringLiteral("media"));
    const QStringList photos = fmtest::makePhotos(media, 3, QSize(320, 240));
    const QString clip = fmtest::makeClip(media, 2);
    const QString music = fmtest::makeMusic(media, 3);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_FALSE(music.isEmpty());
    ASSERT_TRUE(show.importPhotos(photos + QStringList {clip}));
    ASSERT_TRUE(show.importMusic(music));
    ASSERT_TRUE(show.save());

    auto* exporting = show.window().findChild<MainWndExport*>();
    ASSERT_NE(exporting, nullptr);
    ExportCoordinator& coordinator = exporting->coordinator();
    const QString movies = QDir(scratch.path()).filePath(QStringLiteral("movies"));
    ASSERT_TRUE(QDir().mkpath(movies));
    std::mt19937 random(54);
    int sharedDuringSave = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(fmtest::spinUntil([&] { return show.storeIdle() && !coordinator.isExporting(); }, 60000));
        show.asker.asked.clear();
        show.window().setWindowModified(true);
        coordinator.exportToMovie();
        ExportWndController& window = coordinator.exportWindow();
        ASSERT_TRUE(window.isVisible());
        show.chooser.directoryAnswers = {movies};
        window.changePath();
        window.edtVideoName()->setText(QStringLiteral("Round"));
        fmtest::spinFor(int(random() % 40));
        sharedDuringSave += show.window().projectStore().isBusy() ? 1 : 0;
        QTest::mouseClick(window.btnShare(), Qt::LeftButton);
        ASSERT_TRUE(fmtest::spinUntil(
            [&] { return coordinator.conversion() != nullptr || !coordinator.isExporting(); }, 60000));
        for (const fm::AskRequest& request : show.asker.asked) {
            const QString said = request.message + u'\n' + request.informative;
            ASSERT_FALSE(said.contains(QStringLiteral("missing or cannot be read"))) << said.toStdString();
        }
        MovieConversion* conversion = coordinator.conversion();
        ASSERT_NE(conversion, nullptr) << show.asker.lastMessage().toStdString();
        QTest::keyClick(&coordinator.progressWindow(), Qt::Key_Escape);
        ASSERT_TRUE(fmtest::spinUntil([&] { return conversion->isConvertFinished(); }, 60000));
    }
    EXPECT_GT(sharedDuringSave, 50) << "Share seldom came while a save ran: the rounds test little";
    EXPECT_TRUE(QDir(movies).isEmpty()) << "a cancelled export left its movie";
}
