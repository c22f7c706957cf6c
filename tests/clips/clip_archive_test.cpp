// Clips archived into a project folder: numbered media files put by hard link or copy,
// a second save numbering from 1, failures that make the save fail, and the paths
// rebased after opening and after a save.

#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "clips/clip_fixtures.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Link and copy that can be made to fail, counting what was asked.
class ScriptedFiles : public MediaFileOperations {
public:
    bool failLink = false;
    bool failCopy = false;
    int links = 0;
    int copies = 0;

    bool linkFile(const QString& source, const QString& target, QString* error) override
    {
        ++links;
        if (failLink) {
            *error = "Invalid cross-device link";
            return false;
        }
        return MediaFileOperations::linkFile(source, target, error);
    }
    bool copyFile(const QString& source, const QString& target, QString* error) override
    {
        ++copies;
        if (failCopy) {
            *error = "No space left on device";
            return false;
        }
        return MediaFileOperations::copyFile(source, target, error);
    }
};

ino_t inodeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Three photos (one whose small image is the source itself) and two videos, as the
// track holds them: a photo and a video alone, then a block of a photo, a photo and a
// video.
struct Project {
    fmtest::TempDir media;
    std::vector<std::shared_ptr<PhotoLineItem>> clips;
    std::shared_ptr<SlideLineItem> block = std::make_shared<SlideLineItem>();

    Project()
    {
        const QString a = cliptest::savePicture(media, "a.jpg", cliptest::bands(400, 300));
        const QString aSmall = cliptest::savePicture(media, "a-small.jpg", cliptest::bands(200, 150));
        const QString b = cliptest::savePicture(media, "b.jpg", cliptest::bands(300, 300));
        const QString c = cliptest::savePicture(media, "c.png", cliptest::bands(100, 80));
        const QString cSmall = cliptest::savePicture(media, "c-small.png", cliptest::bands(50, 40));
        QFile::copy(cliptest::whiteMovie(64, 48, 3.0), media.file("one.mkv"));
        QFile::copy(cliptest::whiteMovie(64, 48, 1.0), media.file("two.mkv"));
        clips = {PhotoLineItem::itemWithSourceImagePath(a, aSmall),
            PhotoLineItem::itemWithVideoPath(media.file("one.mkv")),
            PhotoLineItem::itemWithSourceImagePath(b, b), PhotoLineItem::itemWithSourceImagePath(c, cSmall),
            PhotoLineItem::itemWithVideoPath(media.file("two.mkv"))};
        block->setMtAryPhotoLineItems({clips[2], clips[3], clips[4]});
    }

    // Archives the track into `folder` the way the project store does; the archive's
    // bytes, and its errors in *errors.
    QByteArray save(const QString& folder, std::shared_ptr<MediaFileOperations> files, QStringList* errors)
    {
        fm::KeyedArchiver archiver;
        PhotoLineItem::prepareToSave(archiver, std::move(files));
        for (const auto& clip : clips) {
            clip->setStrProjectPath(folder);
        }
        archiver.encodeObjects("clips", clips);
        archiver.encodeObject("block", block);
        const QByteArray data = archiver.finishEncoding();
        *errors = archiver.errors();
        return data;
    }
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

const QStringList kSavedFiles {
    "SmallImage1", "SmallImage3", "SourceImage1", "SourceImage2", "SourceImage3", "Video1", "Video2"};

} // namespace

TEST(ClipArchive, ProjectFilesAreNumberedFromOneInEverySave)
{
    Project project;
    const QString firstSource
        = std::static_pointer_cast<PhotoLineItemImage>(project.clips[0])->strSourceImagePath();
    fmtest::TempDir first;
    QStringList errors;
    const QByteArray data = project.save(first.path(), nullptr, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(filesIn(first.path()), kSavedFiles);
    // Hard links, not copies: the same file under a second name.
    EXPECT_EQ(inodeOf(first.file("SourceImage1")), inodeOf(firstSource));

    auto photoB = std::static_pointer_cast<PhotoLineItemImage>(project.clips[2]);
    EXPECT_EQ(photoB->strSourceImageName(), "SourceImage2");
    EXPECT_EQ(photoB->strSmallImageName(), "SourceImage2");
    EXPECT_EQ(std::static_pointer_cast<PhotoLineItemVideo>(project.clips[4])->strVideoName(), "Video2");

    fmtest::TempDir second;
    project.save(second.path(), nullptr, &errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(filesIn(second.path()), kSavedFiles);

    // Opening the first save: nothing points anywhere until the clips are rebased.
    auto reader = fm::KeyedUnarchiver::fromData(data);
    ASSERT_TRUE(reader);
    const auto opened = reader->decodeObjectsOf<PhotoLineItem>("clips");
    ASSERT_EQ(opened.size(), 5u);
    const auto block = reader->decodeObjectOf<SlideLineItem>("block");
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->mtAryPhotoLineItems().empty());
    EXPECT_FALSE(reader->hasError()) << reader->errorString().toStdString();
    for (const auto& clip : opened) {
        EXPECT_TRUE(clip->imgPhotoLineThumb().isNull());
        clip->updateProjectPathAfterIniting(first.path());
        EXPECT_EQ(clip->strProjectPath(), first.path());
        EXPECT_FALSE(clip->imgPhotoLineThumb().isNull());
    }
    auto openedA = std::dynamic_pointer_cast<PhotoLineItemImage>(opened[0]);
    ASSERT_TRUE(openedA);
    EXPECT_EQ(openedA->strSourceImagePath(), first.file("SourceImage1"));
    EXPECT_EQ(openedA->strSmallImagePath(), first.file("SmallImage1"));
    EXPECT_EQ(openedA->sourceCIImageAtTime(0).extent(), QRectF(0, 0, 400, 300));
    auto openedVideo = std::dynamic_pointer_cast<PhotoLineItemVideo>(opened[4]);
    ASSERT_TRUE(openedVideo && openedVideo->oVideoDecoder());
    EXPECT_EQ(openedVideo->strVideoPath(), first.file("Video2"));
    EXPECT_NEAR(openedVideo->videoLength(), 1.0, 0.05);
    EXPECT_FALSE(openedVideo->sourceCIImageAtTime(0.5).isNull());

    // After the second save is put in place, every live clip points at its copy there at
    // once; a photo keeps its thumbnail (its files are the ones it was made from), and a
    // video's movie is opened there off the posting thread, the old grabber serving until
    // then.
    auto liveVideo = std::static_pointer_cast<PhotoLineItemVideo>(project.clips[1]);
    const auto oldGrabber = liveVideo->oVideoDecoder();
    const qint64 photoThumbnail = project.clips[3]->imgPhotoLineThumb().cacheKey();
    postSaveProject(second.path());
    EXPECT_EQ(std::static_pointer_cast<PhotoLineItemImage>(project.clips[3])->strSmallImagePath(),
        second.file("SmallImage3"));
    EXPECT_EQ(project.clips[3]->imgPhotoLineThumb().cacheKey(), photoThumbnail);
    EXPECT_EQ(liveVideo->strVideoPath(), second.file("Video1"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (liveVideo->oVideoDecoder() == oldGrabber && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(liveVideo->oVideoDecoder(), oldGrabber);
    EXPECT_NEAR(liveVideo->videoLength(), 3.0, 0.05);
    EXPECT_FALSE(liveVideo->sourceCIImageAtTime(1.5).isNull());
    // The opened clips observe it too.
    EXPECT_EQ(openedA->strSourceImagePath(), second.file("SourceImage1"));
}

// A clip without a thumbnail (its file was missing when it was read, and is back) gets
// one after a save, read off the thread that posts the save's notification.
TEST(ClipArchive, AClipWithoutAThumbnailGetsOneAfterASave)
{
    Project project;
    fmtest::TempDir folder;
    QStringList errors;
    project.save(folder.path(), nullptr, &errors);
    ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const std::vector<std::shared_ptr<PhotoLineItem>> bare {project.clips[0], project.clips[1]};
    for (const auto& clip : bare) {
        clip->setImgPhotoLineThumb({});
    }
    postSaveProject(folder.path());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto thumbnailed = [&] {
        return std::all_of(
            bare.cbegin(), bare.cend(), [](const auto& clip) { return !clip->imgPhotoLineThumb().isNull(); });
    };
    while (!thumbnailed() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const auto& clip : bare) {
        EXPECT_EQ(clip->imgPhotoLineThumb().size(), QSize(80, 70)) << clip->originalFileName().toStdString();
    }
}

// A video clip whose movie was cut short on disk between two launches is fitted to the
// movie as it is, and keeps what it found (the movie's length now, its own before and
// after) for the opening to name it; a movie as it was saved finds nothing. A clip that
// still lies inside its movie is no clip cut short, whatever its stored maximum says (a
// damaged one is a value brought back, named as such): it keeps its length, and only its
// maximum becomes the movie's.
TEST(ClipArchive, AVideoClipWhoseMovieIsNowShorterIsFittedAndKeepsWhatItFound)
{
    fmtest::TempDir media;
    ASSERT_TRUE(QFile::copy(cliptest::whiteMovie(64, 48, 3.0), media.file("boat.mkv")));
    const struct {
        const char* name;
        double maximum, duration; // as stored
        double movie; // the movie on disk when the project opens, seconds
        double kept;
        fm::bounds::ShorterFile found;
        bool valueNamed; // the maximum is named as a value brought back
    } cases[] = {
        {"as saved", 3.0, 3.0, 3.0, 3.0, {}, false},
        {"cut to 1 s", 3.0, 3.0, 1.0, 1.0, {1.0, 3.0, 1.0}, false},
        {"a damaged maximum on an unchanged movie", 1e9, 3.0, 3.0, 3.0, {}, true},
        {"a longer maximum, the clip inside the movie", 10.0, 2.0, 3.0, 2.0, {}, false},
        {"a longer maximum, the clip cut", 10.0, 2.0, 1.0, 1.0, {1.0, 2.0, 1.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = PhotoLineItem::itemWithVideoPath(media.file("boat.mkv"));
        ASSERT_NEAR(clip->oMotionItem()->dDuration(), 3.0, 0.05);
        clip->oMotionItem()->setDMaxDuration(c.maximum);
        clip->oMotionItem()->setDDuration(c.duration);
        clip->oMotionItem()->setDUIDuration(c.duration);
        fmtest::TempDir folder;
        fm::KeyedArchiver archiver;
        PhotoLineItem::prepareToSave(archiver, nullptr);
        clip->setStrProjectPath(folder.path());
        archiver.encodeObject("clip", clip);
        const QByteArray data = archiver.finishEncoding();
        ASSERT_TRUE(archiver.errors().isEmpty()) << archiver.errors().join("\n").toStdString();
        ASSERT_TRUE(QFile::remove(folder.file("Video1")));
        ASSERT_TRUE(QFile::copy(cliptest::whiteMovie(64, 48, c.movie), folder.file("Video1")));
        fm::bounds::BoundsNotes notes;
        auto reader = fm::KeyedUnarchiver::fromData(data);
        ASSERT_TRUE(reader);
        const auto opened = reader->decodeObjectOf<PhotoLineItem>("clip");
        ASSERT_TRUE(opened);
        opened->updateProjectPathAfterIniting(folder.path());
        EXPECT_NEAR(opened->oMotionItem()->dDuration(), c.kept, 0.05);
        EXPECT_NEAR(opened->oMotionItem()->dMaxDuration(), c.movie, 0.05);
        const fm::bounds::ShorterFile found = opened->shorterFileOnRead();
        EXPECT_EQ(found.found(), c.found.found());
        EXPECT_NEAR(found.file, c.found.file, 0.05);
        EXPECT_NEAR(found.before, c.found.before, 0.05);
        EXPECT_NEAR(found.after, c.found.after, 0.05);
        EXPECT_EQ(!notes.notes().filter(QStringLiteral("MI_MaximumDuration")).isEmpty(), c.valueNamed)
            << notes.notes().join(u'\n').toStdString();
    }
}

TEST(ClipArchive, LinkFailureFallsBackToACopy)
{
    Project project;
    auto files = std::make_shared<ScriptedFiles>();
    files->failLink = true;
    fmtest::TempDir folder;
    QStringList errors;
    project.save(folder.path(), files, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_EQ(filesIn(folder.path()), kSavedFiles);
    EXPECT_EQ(files->copies, kSavedFiles.size());
    const QString source
        = std::static_pointer_cast<PhotoLineItemImage>(project.clips[0])->strSourceImagePath();
    EXPECT_NE(inodeOf(folder.file("SourceImage1")), inodeOf(source));
    QFile copy(folder.file("SourceImage1"));
    QFile original(source);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
}

TEST(ClipArchive, FilesThatCannotBePutMakeTheSaveFail)
{
    Project project;
    auto files = std::make_shared<ScriptedFiles>();
    files->failLink = true;
    files->failCopy = true;
    fmtest::TempDir folder;
    QStringList errors;
    project.save(folder.path(), files, &errors);
    EXPECT_EQ(errors.size(), kSavedFiles.size());
    const QString all = errors.join("\n");
    for (const char* what : {"Item Copy SourceImage", "Item Copy SmallImage", "Item Copy Video"}) {
        EXPECT_TRUE(all.contains(what)) << what;
    }
    EXPECT_TRUE(all.contains("No space left on device"));
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());

    // A source file that is not there at all is skipped: the archive is whole, the clip
    // keeps its numbered reference and its original name, and nothing is written.
    auto lost = PhotoLineItem::itemWithSourceImagePath(folder.file("gone.jpg"), folder.file("gone.jpg"));
    lost->setStrProjectPath(folder.path());
    QString error;
    EXPECT_FALSE(fm::KeyedArchiver::archivedDataWithRootObject(lost, &error).isEmpty())
        << error.toStdString();
    EXPECT_EQ(lost->strSourceImageName(), QStringLiteral("SourceImage1"));
    EXPECT_EQ(lost->originalFileName(), QStringLiteral("gone.jpg"));
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());

    // No save folder at all is a failure, not a file written somewhere else.
    fmtest::TempDir elsewhere;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(elsewhere.file("here.png")));
    auto homeless
        = PhotoLineItem::itemWithSourceImagePath(elsewhere.file("here.png"), elsewhere.file("here.png"));
    homeless->setStrProjectPath(QString());
    EXPECT_TRUE(fm::KeyedArchiver::archivedDataWithRootObject(homeless, &error).isEmpty());
    EXPECT_TRUE(error.contains("no save folder")) << error.toStdString();
}

TEST(ClipArchive, SaveContextBelongsToTheArchiver)
{
    fm::KeyedArchiver taken;
    taken.context() = 42;
    EXPECT_EQ(ClipSaveContext::of(taken), nullptr);
    EXPECT_TRUE(taken.hasError());

    // One context shared by two archives of the same save keeps counting.
    auto shared = std::make_shared<ClipSaveContext>();
    fm::KeyedArchiver one;
    fm::KeyedArchiver two;
    ClipSaveContext::install(one, shared);
    ClipSaveContext::install(two, shared);
    EXPECT_EQ(ClipSaveContext::of(one)->nextImageIndex(), 1);
    EXPECT_EQ(ClipSaveContext::of(two)->nextImageIndex(), 2);
    fm::KeyedArchiver fresh;
    EXPECT_EQ(ClipSaveContext::of(fresh)->nextImageIndex(), 1);
}

// Clips whose data could not be read (no file of their own): a save numbers nothing for
// them and fails nothing; the files kept with one go into the save folder as
// "Unread-<name>" with their bytes, the names come back from the archive, and the next
// save keeps them under the same names.
TEST(ClipArchive, UnreadClipsKeepTheirFilesThroughSaves)
{
    Project project;
    fmtest::TempDir old;
    const QString kept = old.file("SourceImage7");
    ASSERT_TRUE(cliptest::bands(40, 30).save(kept, "PNG"));
    QFile original(kept);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    auto unreadPhoto = PhotoLineItem::itemWithSourceImagePath(QString(), QString());
    unreadPhoto->setKeptFiles({kept});
    auto unreadVideo = PhotoLineItem::itemWithVideoPath(QString());
    ASSERT_TRUE(unreadPhoto->isUnreadClip() && unreadVideo->isUnreadClip());
    project.clips.insert(project.clips.begin(), {unreadPhoto, unreadVideo});

    // Each save from the folder the save before wrote, as the store's saves go.
    fmtest::TempDir folders[2];
    for (int round = 0; round < 2; ++round) {
        const fmtest::TempDir& folder = folders[round];
        QStringList errors;
        const QByteArray data = project.save(folder.path(), nullptr, &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        QStringList expected = QStringList(kSavedFiles) << "Unread-SourceImage7";
        expected.sort();
        EXPECT_EQ(filesIn(folder.path()), expected) << "round " << round;
        QFile copy(folder.file("Unread-SourceImage7"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);

        // Read back: still unread, still holding the file, and saved as read next round.
        auto reader = fm::KeyedUnarchiver::fromData(data);
        ASSERT_TRUE(reader);
        const auto clips = reader->decodeObjectsOf<PhotoLineItem>("clips");
        ASSERT_EQ(clips.size(), 7u);
        for (int i : {0, 1}) {
            clips[i]->updateProjectPathAfterIniting(folder.path());
            EXPECT_TRUE(clips[i]->isUnreadClip());
            project.clips[i] = clips[i];
        }
        EXPECT_EQ(clips[0]->keptFiles(), QStringList {folder.file("Unread-SourceImage7")});
    }
}
