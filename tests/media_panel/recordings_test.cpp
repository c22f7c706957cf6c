// The recordings pages over real folders: which entries are listed, thumbnails made off
// the GUI thread and let go, deleting after the question, dragging, and bringing a
// finished recording in.
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "support/fixtures.h"
#include "support/log_catcher.h"
#include "support/open_descriptors.h"
#include "support/widgets/ui_fakes.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using fmtest::descriptorsOpenIn;

// Half a second of a 440 Hz tone in one channel. The tests read or copy this file and never change
// it, so they can all share it.
QString wavFixture()
{
    return fmtest::cachedFixture(QStringLiteral("media-panel-tone.wav"),
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "1"});
}

// A one-second movie of a single colour. The colour is part of the file name as well as of the
// picture, so "red" and "blue" are separate fixtures, and the colour of a thumbnail tells which
// movie it was made from.
QString mp4Fixture(const QString& colour)
{
    return fmtest::cachedFixture(QStringLiteral("media-panel-%1.mp4").arg(colour),
        {"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=160x90:d=1:r=10").arg(colour), "-c:v", "libx264",
            "-pix_fmt", "yuv420p"});
}

// QFile::copy() does not overwrite, so a name already taken in the target folder fails here.
// ASSERT_TRUE returns from this helper only: the test is marked as failed but its next line still
// runs.
void copyTo(const QString& from, const QString& to)
{
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
}

// The bound of the waits below: it only ends a wait that would never end. The page's
// threads run below normal priority, and on a machine loaded many times over a folder of
// movies takes minutes.
constexpr int kBound = 240000;

// qWaitFor() keeps the event loop running, which lets results posted by other threads arrive. Call
// this after waitForListing(): before the rows are in, a count of zero may only mean that no
// thumbnail has been asked for yet.
bool waitForThumbnails(RecordBrowserModel& model)
{
    return QTest::qWaitFor([&] { return model.pendingThumbnails() == 0; }, kBound);
}

// The page's listing, made on its own threads, has come in.
bool waitForListing(const RecordBrowserModel& model)
{
    return QTest::qWaitFor([&] { return !model.isListing(); }, kBound);
}

// The file names in row order, taken from the paths because the display text leaves out the
// extension ("b voice" for "b voice.wav"). The tests compare the whole list, so this checks the
// order as well as the contents.
QStringList names(const RecordBrowserModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << QFileInfo(model.pathAt(i)).fileName();
    }
    return out;
}

// A folder with sounds and videos beside what must never be listed.
class RecordingsFolder : public ::testing::Test {
protected:
    fmtest::TempDir dir;
    QString folder;

    void SetUp() override
    {
        // The folder lies one level below the temporary one, so a test can put files beside it, on
        // the same file system, that do not belong to the listing.
        folder = dir.file(QStringLiteral("RecordVideo"));
        ASSERT_TRUE(QDir().mkpath(folder));
        copyTo(wavFixture(), folder + "/b voice.wav");
        copyTo(mp4Fixture("red"), folder + "/a clip.mp4");
        // A sound two levels down: it must not show up in the listing, and the delete tests look
        // for it afterwards to see that nothing reached into the subfolder.
        QDir(folder).mkpath(QStringLiteral("sub/deeper"));
        copyTo(wavFixture(), folder + "/sub/deeper/kept.wav");
        copyTo(wavFixture(), folder + "/.hidden.wav");
        // Opening a pipe for reading blocks until something writes to it, so a page that tried to
        // read this entry could hang.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0644), 0);
        ASSERT_EQ(
            ::symlink("/nonexistent/target.wav", QFile::encodeName(folder + "/broken.wav").constData()), 0);
    }
};

TEST_F(RecordingsFolder, OnlyRegularVisibleFilesAreListedAndAMissingFolderIsQuiet)
{
    RecordMediaViewController page(false);
    page.updateRecordDirectoryPath(folder);
    ASSERT_TRUE(waitForListing(*page.model()));
    // "b voice.wav" was copied in first, so this order comes from sorting by name and not from the
    // order of creation.
    EXPECT_EQ(names(*page.model()), (QStringList {"a clip.mp4", "b voice.wav"}));
    EXPECT_EQ(page.model()->index(1).data(Qt::DisplayRole).toString(), QStringLiteral("b voice"));
    EXPECT_FALSE(page.model()->index(1).data(Qt::DecorationRole).isNull()) << "a sound shows its icon";

    // Made only now, so that it catches what the missing folder logs and nothing from the listing
    // before it.
    fmtest::LogCatcher log;
    page.updateRecordDirectoryPath(dir.file(QStringLiteral("missing")));
    ASSERT_TRUE(waitForListing(*page.model()));
    EXPECT_EQ(page.model()->rowCount(), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(RecordingsFolder, ThumbnailsArriveLaterAndLetTheirFilesGo)
{
    copyTo(mp4Fixture("blue"), folder + "/c clip.mp4");
    QFile cut(mp4Fixture("red"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    QFile truncated(folder + "/d truncated.mp4");
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // The first third of a real movie: it begins as a movie does and then breaks off. Its job has
    // to end without a picture and still be counted as done, or the wait for the thumbnails below
    // would run to its bound.
    truncated.write(cut.read(cut.size() / 3));
    truncated.close();
    cut.close();

    // Called directly, without the model or its threads: if this fails too, the fault lies in
    // decoding the movie and not in how the results get back to the rows.
    EXPECT_FALSE(RecordBrowserModel::makeThumbnail(mp4Fixture("red"), true).isNull());

    RecordBrowserModel model(RecordBrowserModel::Kind::Video);
    // What the items hold as the listing comes in.
    int pendingAtListing = -1;
    // Both values start out as ones the checks below reject, so a signal that never came fails the
    // test as well.
    bool pictureAtListing = true;
    // The state is noted inside the signal because the wait below goes on running events, and a
    // thumbnail could arrive before the test looked.
    QObject::connect(&model, &RecordBrowserModel::listingApplied, &model, [&] {
        pendingAtListing = model.pendingThumbnails();
        pictureAtListing = !model.thumbnailAt(0).isNull();
    });
    model.updateRecordDirectoryPath(folder);
    ASSERT_TRUE(waitForListing(model));
    ASSERT_EQ(names(model), (QStringList {"a clip.mp4", "b voice.wav", "c clip.mp4", "d truncated.mp4"}));
    // Four rows, four jobs: the sound and the truncated movie count too, although neither gives a
    // picture.
    EXPECT_EQ(pendingAtListing, 4) << "listing made no picture on the GUI thread";
    EXPECT_FALSE(pictureAtListing);
    ASSERT_TRUE(waitForThumbnails(model));

    const QImage red = model.thumbnailAt(0);
    ASSERT_FALSE(red.isNull());
    EXPECT_LE(red.width(), RecordBrowserModel::kThumbnailSize.width());
    // The colour has been through lossy video encoding, so the pixel is tested for being strongly
    // red and not for an exact value.
    EXPECT_GT(QColor(red.pixel(red.width() / 2, red.height() / 2)).red(), 200);
    EXPECT_GT(QColor(model.thumbnailAt(2).pixel(10, 10)).blue(), 200);
    EXPECT_TRUE(model.thumbnailAt(1).isNull()) << "a sound in the video folder gives no frame";
    EXPECT_TRUE(model.thumbnailAt(3).isNull()) << "a truncated movie shows an empty cell";
    EXPECT_TRUE(model.index(3).data(Qt::DecorationRole).isNull());
    // No grabber is left open on any of the movies. A movie's decoding thread may still be
    // closing its file just after the picture was posted; a grabber left open never does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return descriptorsOpenIn(folder) == 0; }, 5000))
        << descriptorsOpenIn(folder) << " descriptors stay open on the movies";
}

TEST_F(RecordingsFolder, ARelistingWhileThumbnailsArePendingPutsNoneOnAWrongRow)
{
    fmtest::TempDir other;
    copyTo(mp4Fixture("blue"), other.file("a other.mp4"));
    RecordBrowserModel model(RecordBrowserModel::Kind::Video);
    QSignalSpy arrived(&model, &RecordBrowserModel::thumbnailArrived);
    model.updateRecordDirectoryPath(folder);
    // Listed, its thumbnails asked for and not come yet: another folder now.
    QObject::connect(&model, &RecordBrowserModel::listingApplied, &model, [&] {
        // The second folder's listing emits the same signal; without this test each listing would
        // start another one.
        if (model.strRecordDirectoryPath() == folder) {
            model.updateRecordDirectoryPath(other.path());
        }
    });
    // The path is what shows that the switch has happened. Waiting for the listing alone could end
    // between the first listing and the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.strRecordDirectoryPath() == other.path(); }, kBound));
    ASSERT_TRUE(waitForListing(model));
    ASSERT_TRUE(waitForThumbnails(model));
    // Let any job of the first listing still post its result.
    QTest::qWait(300);
    // waitForDone() blocks this thread without running its events, so a result posted meanwhile is
    // delivered only by the short wait after it.
    QThreadPool::globalInstance()->waitForDone(10000);
    QTest::qWait(50);
    ASSERT_EQ(model.rowCount(), 1);
    const QImage shown = model.thumbnailAt(0);
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(QColor(shown.pixel(10, 10)).blue(), 200) << "the red clip of the old listing did not land here";
    // One arrival, for the one blue movie: results of the abandoned listing are dropped without a
    // signal.
    EXPECT_EQ(arrived.count(), 1);
}

TEST_F(RecordingsFolder, DeleteAsksThenRemovesChosenFilesOnly)
{
    // With a third file the chosen rows are 0 and 2, and the one between them must survive.
    copyTo(wavFixture(), folder + "/c voice.wav");
    fmtest::FakeAsker asker;
    RecordMediaViewController page(false);
    page.setAsker(&asker);
    page.updateRecordDirectoryPath(folder);
    ASSERT_TRUE(waitForListing(*page.model()));
    auto* view = page.vRecordImageBrowserView();
    ASSERT_EQ(page.model()->rowCount(), 3);
    view->selectionModel()->select(page.model()->index(0), QItemSelectionModel::Select);
    view->selectionModel()->select(page.model()->index(2), QItemSelectionModel::Select);

    asker.answers = {QStringLiteral("NO")};
    // The answer NO must also leave the selection as it was: the second Delete below acts on the
    // same two rows without choosing them again.
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.asked[0].buttons, (QStringList {QStringLiteral("YES"), QStringLiteral("NO")}));
    EXPECT_TRUE(QFile::exists(folder + "/a clip.mp4"));
    EXPECT_TRUE(QFile::exists(folder + "/c voice.wav"));

    // One of the two is gone already: skipped without a word.
    ASSERT_TRUE(QFile::remove(folder + "/c voice.wav"));
    asker.answers = {QStringLiteral("YES")};
    QTest::keyClick(view, Qt::Key_Delete);
    // Two questions in all, one for each press of Delete. An alert about the missing file would
    // have been a third.
    EXPECT_EQ(asker.asked.size(), 2u) << "no alert after the question";
    EXPECT_FALSE(QFile::exists(folder + "/a clip.mp4"));
    EXPECT_TRUE(QFile::exists(folder + "/b voice.wav"));
    EXPECT_TRUE(QFile::exists(folder + "/sub/deeper/kept.wav"));
    ASSERT_TRUE(waitForListing(*page.model()));
    EXPECT_EQ(names(*page.model()), (QStringList {"b voice.wav"}));
}

TEST_F(RecordingsFolder, DeletingNeverRemovesAFolderOrWhatALinkPointsTo)
{
    // Outside the folder, so that its survival shows the link itself was removed and not followed.
    const QString target = dir.file(QStringLiteral("outside.wav"));
    copyTo(wavFixture(), target);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(folder + "/link.wav").constData()),
        0);
    // One entry for each outcome and one more: the link is deleted, the missing file is skipped,
    // and the subfolder and the pipe are refused.
    const auto outcome = RecordFiles::deleteFiles(
        {folder + "/sub", folder + "/link.wav", folder + "/pipe", folder + "/never-there.wav"});
    EXPECT_EQ(outcome.deleted, QStringList {folder + "/link.wav"});
    EXPECT_EQ(outcome.skipped, QStringList {folder + "/never-there.wav"});
    ASSERT_EQ(outcome.failed.size(), 2);
    EXPECT_TRUE(outcome.failed[0].startsWith(QStringLiteral("sub: "))) << outcome.failed[0].toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/sub/deeper/kept.wav"));
    EXPECT_TRUE(QFile::exists(target));

    // A failure is told: which file and why.
    fmtest::FakeAsker asker;
    RecordMediaViewController page(false);
    page.setAsker(&asker);
    page.updateRecordDirectoryPath(folder);
    ASSERT_TRUE(waitForListing(*page.model()));
    // Removing a file needs write permission on its folder, not on the file, so this makes the
    // deletion fail. The permission is given back right after the attempt.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    page.vRecordImageBrowserView()->selectionModel()->select(
        page.model()->index(0), QItemSelectionModel::Select);
    asker.answers = {QStringLiteral("YES")};
    page.deleteChosen();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Root is not held back by the folder's mode, so the deletion succeeds there and there is no
    // failure to check.
    if (::geteuid() != 0) {
        ASSERT_EQ(asker.asked.size(), 2u);
        EXPECT_EQ(asker.asked[1].message, QStringLiteral("Some recordings could not be deleted."));
        EXPECT_TRUE(asker.asked[1].informative.startsWith(QStringLiteral("a clip.mp4: ")));
        ASSERT_TRUE(waitForListing(*page.model()));
        // "a clip.mp4" and "b voice.wav"; the link went in the first half of the test.
        EXPECT_EQ(page.model()->rowCount(), 2) << "the file stays listed";
    }
}

TEST_F(RecordingsFolder, TwoChosenRecordingsDragAsFileUrlsInPageOrder)
{
    RecordMediaViewController page(false);
    page.updateRecordDirectoryPath(folder);
    ASSERT_TRUE(waitForListing(*page.model()));
    auto* model = page.model();
    // The rows are passed in reverse, 1 before 0, and the URLs must still come out in page order.
    // The caller owns the returned object.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(1), model->index(0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(),
        (QList<QUrl> {
            QUrl::fromLocalFile(folder + "/a clip.mp4"), QUrl::fromLocalFile(folder + "/b voice.wav")}));
    EXPECT_TRUE(model->supportedDragActions().testFlag(Qt::CopyAction));
}

TEST_F(RecordingsFolder, BringingARecordingInLinksOrCopiesAndOverwritesNothing)
{
    fmtest::FakeAsker asker;
    RecordMediaViewController page(false);
    page.setAsker(&asker);
    page.updateRecordDirectoryPath(folder);
    const QString original = folder + "/b voice.wav";
    // The bytes are kept to compare at the end, since a name that still exists would not show that
    // its file was overwritten.
    const QByteArray before = [&] {
        QFile f(original);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Same file system: a hard link, under a free name since "b voice.wav" is taken.
    const QString fresh = dir.file(QStringLiteral("b voice.wav"));
    // A movie under a sound's name, so its bytes differ from the recording already there and an
    // overwrite could not go unnoticed.
    copyTo(mp4Fixture("blue"), fresh);
    ASSERT_TRUE(page.loadRecord(fresh));
    struct stat a {
    }, b {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/b voice_1.wav").constData(), &b), 0);
    // The same inode means two names for one file: a hard link, not a copy.
    EXPECT_EQ(a.st_ino, b.st_ino);
    ASSERT_TRUE(waitForListing(*page.model()));
    EXPECT_TRUE(names(*page.model()).contains(QStringLiteral("b voice_1.wav")));
    QFile kept(original);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);

    // Another file system: a copy, listed too.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        // A hard link cannot cross file systems, so a source here forces the copy. The different
        // inode and equal size below show a separate, whole file.
        QTemporaryDir shm(QStringLiteral("/dev/shm/fenmoor-test-XXXXXX"));
        ASSERT_TRUE(shm.isValid());
        const QString there = shm.filePath(QStringLiteral("take.wav"));
        copyTo(wavFixture(), there);
        ASSERT_TRUE(page.loadRecord(there));
        ASSERT_EQ(::stat(QFile::encodeName(folder + "/take.wav").constData(), &b), 0);
        ASSERT_EQ(::stat(QFile::encodeName(there).constData(), &a), 0);
        EXPECT_NE(a.st_ino, b.st_ino);
        EXPECT_EQ(a.st_size, b.st_size);
        ASSERT_TRUE(waitForListing(*page.model()));
        EXPECT_TRUE(names(*page.model()).contains(QStringLiteral("take.wav")));
    }
    EXPECT_TRUE(asker.asked.empty());

    // Nothing to bring in: told, nothing listed.
    EXPECT_FALSE(page.loadRecord(dir.file(QStringLiteral("gone.wav"))));
    // The only message of the whole test: both recordings brought in before came without one.
    EXPECT_EQ(asker.asked.size(), 1u);
}

} // namespace

// More movies than threads, each frame big enough for Qt to convert it in pieces on its
// own pool: the thumbnails' jobs must not take every thread of that pool while they wait.
TEST(RecordingsThumbnails, AFolderOfManyMoviesGetsAllItsThumbnails)
{
    fmtest::TempDir dir;
    const QString movie = fmtest::cachedFixture(QStringLiteral("media-panel-wide.mp4"),
        {"-f", "lavfi", "-i", "testsrc2=s=640x360:d=1:r=10", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    // Well above the number of threads: 8 threads give 3 * 8 + 4 = 28 movies, and a single one
    // still gives 3 * 2 + 4 = 10.
    const int count = 3 * std::max(2, QThread::idealThreadCount()) + 4;
    for (int i = 0; i < count; ++i) {
        copyTo(movie, dir.file(QStringLiteral("clip %1.mp4").arg(i, 3, 10, QLatin1Char('0'))));
    }
    RecordBrowserModel model(RecordBrowserModel::Kind::Video);
    model.updateRecordDirectoryPath(dir.path());
    ASSERT_TRUE(waitForListing(model));
    ASSERT_EQ(model.rowCount(), count);
    // Jobs that blocked each other would show up here as a wait that reaches its bound, with the
    // number still missing in the message.
    ASSERT_TRUE(waitForThumbnails(model)) << model.pendingThumbnails() << " thumbnails never came";
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(model.thumbnailAt(i).isNull()) << i;
    }
}
