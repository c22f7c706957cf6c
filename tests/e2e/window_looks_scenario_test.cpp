// A disk that stops answering must never hold the window: after a save, and before an
// export, the window's thread looks at no file of the project or of the person's media.
// After a save the clips only point at the saved folder: a photo keeps its thumbnail, a
// slideshow's background moves to its copy, and a video clip's movie is opened there
// again on a worker while the movie opened before goes on serving (its folder renamed
// away and removed by then). The opens of the saved movie are held, as a disk that stops
// answering holds them: the window's timers keep firing meanwhile. Before an export the
// photos' stamps are looked at, and their small images made again, on a worker.
//
// The looks are seen by taking the process's own calls of open, openat, stat, lstat,
// fstatat, statx and access (their 64-bit names too; this executable's definitions stand
// before the C library's for it and for the Qt and FFmpeg libraries), noting those under
// the test's folder made on the window's thread. After a save, the noting starts as the
// save puts its folder in the project's place; a save's own start, which archives the
// timeline on the window's thread, is watched by a test of its own (the clips' files are
// taken down there and looked at on the disk queue).
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "platform/foundation/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A held open gives up after this long, so that a test of a window that does wait on it
// ends (failing) instead of hanging.
constexpr auto kLongestHold = std::chrono::seconds(30);

// The looks at files under one folder made on the window's thread, noted while a test
// asks for them; and the opens of files under another path, held while it asks.
class DiskLooks {
public:
    void start(const QString& under, std::thread::id gui)
    {
        std::lock_guard lock(mutex_);
        under_ = QFile::encodeName(under).toStdString() + "/";
        gui_ = gui;
        onGui_.clear();
        on_.store(true);
    }
    void stop() { on_.store(false); }
    // From now on the opens of paths beginning with `prefix` wait (on whatever thread)
    // until release().
    void hold(const QString& prefix)
    {
        std::lock_guard lock(mutex_);
        held_ = QFile::encodeName(prefix).toStdString();
        holding_.store(false);
        holds_.store(true);
    }
    void release() { holds_.store(false); }
    bool holding() const { return holding_.load(); }

    void note(const char* what, const char* path, bool open)
    {
        if (path == nullptr || (!on_.load() && !holds_.load())) {
            return;
        }
        bool wait = false;
        {
            std::lock_guard lock(mutex_);
            const std::string p(path);
            if (on_.load() && std::this_thread::get_id() == gui_ && p.rfind(under_, 0) == 0) {
                onGui_.push_back(std::string(what) + " " + p);
            }
            wait = open && holds_.load() && !held_.empty() && p.rfind(held_, 0) == 0;
        }
        if (!wait) {
            return;
        }
        const auto until = std::chrono::steady_clock::now() + kLongestHold;
        while (holds_.load() && std::chrono::steady_clock::now() < until) {
            holding_.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        holding_.store(false);
    }
    std::vector<std::string> onGui()
    {
        std::lock_guard lock(mutex_);
        return onGui_;
    }

private:
    std::atomic<bool> on_ {false};
    std::atomic<bool> holds_ {false};
    std::atomic<bool> holding_ {false};
    std::mutex mutex_; // guards under_, gui_, onGui_, held_
    std::string under_;
    std::thread::id gui_;
    std::vector<std::string> onGui_;
    std::string held_;
};

DiskLooks& looks()
{
    static DiskLooks noted;
    return noted;
}

template <class F> F realCall(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args)
{
    // As the C library reads it: only an open that creates a file, named or not, passes a mode.
    const bool mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return mode ? static_cast<mode_t>(va_arg(args, unsigned int)) : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = realCall<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    looks().note("open", path, true);
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto real = realCall<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    looks().note("open", path, true);
    return real(path, flags, mode);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...)
{
    static const auto real = realCall<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    looks().note("openat", path, true);
    return real(dirfd, path, flags, mode);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...)
{
    static const auto real = realCall<int (*)(int, const char*, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    looks().note("openat", path, true);
    return real(dirfd, path, flags, mode);
}

extern "C" int stat(const char* __restrict path, struct stat* __restrict buf) noexcept
{
    static const auto real = realCall<int (*)(const char*, struct stat*)>("stat");
    looks().note("stat", path, false);
    return real(path, buf);
}

extern "C" int lstat(const char* __restrict path, struct stat* __restrict buf) noexcept
{
    static const auto real = realCall<int (*)(const char*, struct stat*)>("lstat");
    looks().note("lstat", path, false);
    return real(path, buf);
}

extern "C" int fstatat(
    int dirfd, const char* __restrict path, struct stat* __restrict buf, int flags) noexcept
{
    static const auto real = realCall<int (*)(int, const char*, struct stat*, int)>("fstatat");
    looks().note("fstatat", path, false);
    return real(dirfd, path, buf, flags);
}

extern "C" int stat64(const char* __restrict path, struct stat64* __restrict buf) noexcept
{
    static const auto real = realCall<int (*)(const char*, struct stat64*)>("stat64");
    looks().note("stat", path, false);
    return real(path, buf);
}

extern "C" int lstat64(const char* __restrict path, struct stat64* __restrict buf) noexcept
{
    static const auto real = realCall<int (*)(const char*, struct stat64*)>("lstat64");
    looks().note("lstat", path, false);
    return real(path, buf);
}

extern "C" int fstatat64(
    int dirfd, const char* __restrict path, struct stat64* __restrict buf, int flags) noexcept
{
    static const auto real = realCall<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    looks().note("fstatat", path, false);
    return real(dirfd, path, buf, flags);
}

extern "C" int access(const char* path, int mode) noexcept
{
    static const auto real = realCall<int (*)(const char*, int)>("access");
    looks().note("access", path, false);
    return real(path, mode);
}

extern "C" int faccessat(int dirfd, const char* path, int mode, int flags) noexcept
{
    static const auto real = realCall<int (*)(int, const char*, int, int)>("faccessat");
    looks().note("faccessat", path, false);
    return real(dirfd, path, mode, flags);
}

extern "C" int statx(int dirfd, const char* __restrict path, int flags, unsigned int mask,
    struct statx* __restrict buf) noexcept
{
    static const auto real = realCall<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    looks().note("statx", path, false);
    return real(dirfd, path, flags, mask, buf);
}

namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// Calls back at each paint of the widget it filters.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted)
        : painted_(std::move(painted))
    { }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted_();
        }
        return false;
    }

private:
    std::function<void()> painted_;
};

// Stops noting and holding as the test ends, whatever its outcome.
struct LooksEnd {
    ~LooksEnd()
    {
        looks().stop();
        looks().release();
    }
};

// The real file system; once armed, the save's swap of its folder into the project's
// place starts the noting of the window's looks under `under`, and the holding of the
// opens of the saved movies: from there on the window is told of the save.
class SwapWatch : public ProjectFileSystem {
public:
    void arm(const QString& project, const QString& under)
    {
        std::lock_guard lock(mutex_);
        project_ = project;
        under_ = under;
        gui_ = std::this_thread::get_id();
    }
    bool rename(const QString& from, const QString& to, QString* error) override
    {
        const bool renamed = ProjectFileSystem::rename(from, to, error);
        std::lock_guard lock(mutex_);
        if (renamed && !project_.isEmpty() && to == project_) {
            looks().hold(project_ + QStringLiteral("/Video"));
            looks().start(under_, gui_);
            project_.clear();
        }
        return renamed;
    }

private:
    std::mutex mutex_; // guards project_, under_, gui_
    QString project_;
    QString under_;
    std::thread::id gui_;
};

class WindowLooks : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    std::shared_ptr<SwapWatch> swap = std::make_shared<SwapWatch>();
    QString media = scratch.filePath(QStringLiteral("media"));
    LooksEnd end;

    void SetUp() override
    {
        show.projectFiles = swap;
        ASSERT_TRUE(show.launch());
    }

    MainWndController& window() const { return show.window(); }

    // Two photos and a video clip on the photo track, the second photo made a slideshow
    // block with a third photo for its background, and music, all from the person's folder.
    void importPhotosAClipAndMusic()
    {
        const QStringList photos = fmtest::makePhotos(media, 3, QSize(640, 480));
        const QString clip = fmtest::makeClip(media, 2);
        const QString music = fmtest::makeMusic(media, 4);
        ASSERT_EQ(photos.size(), 3);
        ASSERT_FALSE(clip.isEmpty());
        ASSERT_FALSE(music.isEmpty());
        ASSERT_TRUE(show.importPhotos(photos.mid(0, 2) + QStringList {clip}));
        ASSERT_TRUE(show.importMusic(music));
        ASSERT_TRUE(fmtest::dropTheme(blockWidget(1), QStringLiteral("Carousel.qtz")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return background() != nullptr; }, 10000))
            << "the theme made no slideshow block";
        background()->setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
        background()->setStrImagePath(photos[2]);
    }

    // The slideshow block's background, or null.
    std::shared_ptr<SlideshowBGItem> background() const
    {
        const auto slides = std::dynamic_pointer_cast<SlideLineItem>(block(1));
        return slides ? slides->oSlideshowBGItem() : nullptr;
    }

    fm::ArchivablePtr block(int index) const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        return blocks && int(blocks->size()) > index ? (*blocks)[size_t(index)].view->playData_() : nullptr;
    }

    PhotoBlockWidget* blockWidget(int index) const
    {
        auto found = window().tracks().photo->view()->findChildren<PhotoBlockWidget*>();
        std::vector<PhotoBlockWidget*> blocks;
        std::copy_if(
            found.begin(), found.end(), std::back_inserter(blocks), [](auto* b) { return b->isVisible(); });
        std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return int(blocks.size()) > index ? blocks[size_t(index)] : nullptr;
    }
};

} // namespace

// A photo, a slideshow block with a picture for its background, and a video clip, saved
// twice: the second save's end reads and looks at nothing on the window's thread, and
// the window turns while the movie's open in the new folder is held. The movie opened
// before serves meanwhile; once the open returns the clip shows the movie from its new
// place, and the project stays unedited.
TEST_F(WindowLooks, AfterASaveTheClipsMoveWithoutALookAndTheMovieOpensAgainOffTheWindow)
{
    const QStringList photos = fmtest::makePhotos(media, 2, QSize(640, 480));
    const QString clip = fmtest::makeClip(media, 2);
    ASSERT_EQ(photos.size(), 2);
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_TRUE(show.importPhotos(photos + QStringList {clip}));
    ASSERT_TRUE(fmtest::dropTheme(blockWidget(1), QStringLiteral("Carousel.qtz")));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return std::dynamic_pointer_cast<SlideLineItem>(block(1)) != nullptr; }, 10000))
        << "the theme made no slideshow block";
    const auto background = std::dynamic_pointer_cast<SlideLineItem>(block(1))->oSlideshowBGItem();
    background->setEnumBackgroundType(SlideshowBGItem::kBackgroundPicture);
    background->setStrImagePath(photos[0]);
    ASSERT_TRUE(show.save());
    // The first save's own reopen has put its movie in place.
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));

    const QString project = window().projectStore().currentProjectFolder();
    const auto photo = std::dynamic_pointer_cast<PhotoLineItemImage>(block(0));
    const auto video = std::dynamic_pointer_cast<PhotoLineItemVideo>(block(2));
    ASSERT_TRUE(photo && video);
    const auto firstGrabber = video->oVideoDecoder();
    ASSERT_TRUE(firstGrabber && firstGrabber->isLoaded());
    const qint64 thumbnail = photo->imgPhotoLineThumb().cacheKey();
    const qint64 videoThumbnail = video->imgPhotoLineThumb().cacheKey();
    ASSERT_FALSE(photo->imgPhotoLineThumb().isNull());
    ASSERT_FALSE(video->imgPhotoLineThumb().isNull());
    ASSERT_TRUE(background->strImagePath().startsWith(project + u'/'))
        << background->strImagePath().toStdString();

    swap->arm(project, scratch.path());
    ASSERT_TRUE(show.save());
    const bool held = fmtest::spinUntil([] { return looks().holding(); }, 60000);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    EXPECT_TRUE(fmtest::spinUntil([&] { return ticks >= 5; }, 60000));
    looks().stop();
    EXPECT_EQ(looks().onGui(), std::vector<std::string>()) << joined(looks().onGui());
    ASSERT_TRUE(held) << "the movie was not opened again in the saved folder";
    EXPECT_TRUE(looks().holding()) << "the open was let go before the window turned";

    // Everything points into the saved folder; what was read before stands.
    EXPECT_EQ(QFileInfo(photo->strSourceImagePath()).path(), project);
    EXPECT_EQ(photo->imgPhotoLineThumb().cacheKey(), thumbnail);
    EXPECT_EQ(background->strImagePath(), project + u'/' + background->strImageName());
    EXPECT_TRUE(QFileInfo(background->strImagePath()).isFile());
    EXPECT_EQ(QFileInfo(video->strVideoPath()).path(), project);
    EXPECT_TRUE(QFileInfo(video->strVideoPath()).isFile());
    EXPECT_EQ(video->oVideoDecoder(), firstGrabber) << "the new movie was put in place before it opened";
    EXPECT_FALSE(video->sourceCIImageAtTime(1.0).isNull()) << "the movie opened before stopped serving";

    looks().release();
    ASSERT_TRUE(fmtest::spinUntil([&] { return video->oVideoDecoder() != firstGrabber; }, 60000))
        << "the movie opened again was never put in place";
    const auto again = video->oVideoDecoder();
    ASSERT_TRUE(again && again->video());
    EXPECT_NEAR(again->videoLength(), firstGrabber->videoLength(), 0.05);
    EXPECT_FALSE(video->sourceCIImageAtTime(1.5).isNull());
    EXPECT_EQ(video->imgPhotoLineThumb().cacheKey(), videoThumbnail);
    fmtest::spinFor(MainWndController::kChangeQuietMs + 100);
    EXPECT_FALSE(window().isWindowModified()) << "the movie opened again marked the project edited";
}

// A clip without a thumbnail (its file was missing, and is back) gets one read on a worker
// after a save, and its cell is drawn again with it: nothing else asks the track to draw.
TEST_F(WindowLooks, AThumbnailReadAfterASaveIsDrawn)
{
    const QStringList photos = fmtest::makePhotos(media, 1, QSize(640, 480));
    ASSERT_EQ(photos.size(), 1);
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.save());
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));
    const auto photo = std::dynamic_pointer_cast<PhotoLineItemImage>(block(0));
    QWidget* cell = blockWidget(0);
    ASSERT_TRUE(photo && cell);

    photo->setImgPhotoLineThumb({});
    fmtest::spinFor(200);
    // The paints of the cell from the moment the thumbnail is there.
    int paintedWithThumbnail = 0;
    PaintWatch watch([&] {
        if (!photo->imgPhotoLineThumb().isNull()) {
            ++paintedWithThumbnail;
        }
    });
    cell->installEventFilter(&watch);
    // As a save tells its clips: the photo is in the saved folder.
    postSaveProject(window().projectStore().currentProjectFolder());
    EXPECT_TRUE(fmtest::spinUntil([&] { return paintedWithThumbnail > 0; }, 10000))
        << (photo->imgPhotoLineThumb().isNull() ? "no thumbnail was read" : "the cell was not drawn again");
    cell->removeEventFilter(&watch);
}

// Before an export the small images are checked against their photos: the stamps are
// looked at, and a small image made again and its thumbnail read, on a worker, whether
// the photo is as it was or was rewritten in place.
TEST_F(WindowLooks, BeforeAnExportThePhotosStampsAreLookedAtOffTheWindow)
{
    const QStringList photos = fmtest::makePhotos(media, 1, QSize(1600, 1200));
    ASSERT_EQ(photos.size(), 1);
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.save());
    const auto photo = std::dynamic_pointer_cast<PhotoLineItemImage>(block(0));
    ASSERT_TRUE(photo);
    ASSERT_NE(photo->strSmallImagePath(), photo->strSourceImagePath()) << "the photo has no small image";
    ASSERT_FALSE(photo->smallMadeFrom().isEmpty());

    for (const bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "rewritten in place" : "as it was");
        const QString small = photo->strSmallImagePath();
        const qint64 thumbnail = photo->imgPhotoLineThumb().cacheKey();
        if (rewritten) {
            QImage other(1600, 1200, QImage::Format_RGB32);
            other.fill(QColor(20, 160, 40));
            QFile file(photo->strSourceImagePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(other.save(&file, "JPG", 90));
        }
        looks().start(scratch.path(), std::this_thread::get_id());
        bool renewed = false;
        window().renewSmallImages([&] { renewed = true; });
        ASSERT_TRUE(fmtest::spinUntil([&] { return renewed; }, 60000));
        looks().stop();
        EXPECT_EQ(looks().onGui(), std::vector<std::string>()) << joined(looks().onGui());
        if (rewritten) {
            EXPECT_NE(photo->strSmallImagePath(), small) << "no small image was made of the new photo";
            EXPECT_NE(photo->imgPhotoLineThumb().cacheKey(), thumbnail);
            EXPECT_FALSE(photo->imgPhotoLineThumb().isNull());
        } else {
            EXPECT_EQ(photo->strSmallImagePath(), small);
            EXPECT_EQ(photo->imgPhotoLineThumb().cacheKey(), thumbnail);
        }
    }
}

// A save of photos, a video clip, a slideshow block's background picture and music
// straight from the person's folder, then another of them from the project's: from the
// press of Save to the window's hearing that the project was saved, the window's thread
// looks at none of their files. The files are taken down as the clips are archived and
// looked at (the background judged a picture), linked or copied on the project store's
// disk queue; one gone from its folder, or a background that is no picture, is skipped
// there, the save goes on, and the background keeps its path.
TEST_F(WindowLooks, ASaveArchivesTheClipsWithoutALookAtTheirFiles)
{
    ASSERT_NO_FATAL_FAILURE(importPhotosAClipAndMusic());
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));

    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        looks().start(scratch.path(), std::this_thread::get_id());
        ASSERT_TRUE(show.save());
        looks().stop();
        EXPECT_EQ(looks().onGui(), std::vector<std::string>()) << joined(looks().onGui());
        ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));
    }
    const QString project = window().projectStore().currentProjectFolder();
    const QStringList saved = QDir(project).entryList(QDir::Files);
    for (const QString& name : {QStringLiteral("SourceImage1"), QStringLiteral("Video1"),
             QStringLiteral("music.m4a"), background()->strImageName()}) {
        EXPECT_TRUE(saved.contains(name)) << name.toStdString() << " " << saved.join(u' ').toStdString();
    }
    EXPECT_EQ(background()->strImagePath().toStdString(),
        QDir(project).filePath(background()->strImageName()).toStdString());

    // A photo gone from the project's folder is skipped by the next save, which goes on;
    // so is a background that is gone or is no picture, and it keeps its path.
    const auto photo = std::dynamic_pointer_cast<PhotoLineItemImage>(block(0));
    ASSERT_TRUE(photo);
    ASSERT_TRUE(QFile::remove(photo->strSourceImagePath()));
    if (photo->strSmallImagePath() != photo->strSourceImagePath()) {
        QFile::remove(photo->strSmallImagePath());
    }
    QFile text(QDir(media).filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("no picture\n") > 0);
    text.close();
    for (const QString& path : {text.fileName(), QDir(media).filePath(QStringLiteral("gone.jpg"))}) {
        SCOPED_TRACE(path.toStdString());
        background()->setStrImagePath(path);
        looks().start(scratch.path(), std::this_thread::get_id());
        ASSERT_TRUE(show.save()) << "the save failed over the missing photo or the background";
        looks().stop();
        EXPECT_EQ(looks().onGui(), std::vector<std::string>()) << joined(looks().onGui());
        fmtest::spinFor(100);
        EXPECT_EQ(background()->strImagePath().toStdString(), path.toStdString())
            << "the background was moved to a copy never made";
        EXPECT_TRUE(QFileInfo(QDir(project).filePath(QStringLiteral("Video1"))).isFile());
        EXPECT_FALSE(QDir(project).entryList(QDir::Files).join(u' ').contains(QStringLiteral("Background")))
            << QDir(project).entryList(QDir::Files).join(u' ').toStdString();
    }
}

// The opening of a project of photos, a video clip and music: the window's thread looks at
// none of its files. Then Play with the music's open held (a disk that stops answering):
// the window turns and the pictures' clock runs; only the sound waits, and comes once the
// open returns.
TEST_F(WindowLooks, AnOpeningLooksAtNoFileOfTheProjectOnTheWindowAndAHeldMusicFileHoldsOnlyItsSound)
{
    ASSERT_NO_FATAL_FAILURE(importPhotosAClipAndMusic());
    ASSERT_TRUE(show.save());
    const QString project = window().projectStore().currentProjectFolder();
    ASSERT_TRUE(QFileInfo(QDir(project).filePath(QStringLiteral("music.m4a"))).isFile());
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));

    looks().start(project, std::this_thread::get_id());
    ASSERT_TRUE(show.launch());
    ASSERT_EQ(window().projectStore().currentProjectFolder(), project);
    ASSERT_TRUE(fmtest::spinUntil([] { return fm::dispatch::globalQueueIdle(); }, 60000));
    looks().stop();
    EXPECT_EQ(looks().onGui(), std::vector<std::string>()) << joined(looks().onGui());
    ASSERT_TRUE(background());
    ASSERT_FALSE(background()->strImageName().isEmpty());
    EXPECT_EQ(background()->strImagePath().toStdString(),
        QDir(project).filePath(background()->strImageName()).toStdString())
        << "the opened background does not show the project's copy";
    AudioPlayControl& sound = window().playControl().musicPlayControl().audioPlayControl();
    ASSERT_TRUE(fmtest::spinUntil([&] { return !sound.isOpening(); }, 60000));
    EXPECT_NE(sound.audio(), nullptr) << "the opening gave the preview no music";

    looks().hold(QDir(project).filePath(QStringLiteral("music.m4a")));
    window().playControl().play();
    const bool held = fmtest::spinUntil([] { return looks().holding(); }, 60000);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    EXPECT_TRUE(fmtest::spinUntil([&] { return ticks >= 5; }, 60000));
    ASSERT_TRUE(held) << "Play did not open the music";
    EXPECT_TRUE(looks().holding()) << "the open was let go before the window turned";
    EXPECT_TRUE(sound.isOpening());
    EXPECT_TRUE(fmtest::spinUntil([&] { return window().playControl().playTime() > 0.1f; }, 60000))
        << "the pictures' clock waited for the sound";

    looks().release();
    ASSERT_TRUE(fmtest::spinUntil([&] { return !sound.isOpening(); }, 60000));
    EXPECT_NE(sound.audio(), nullptr) << "the music's sound never came";
    EXPECT_TRUE(sound.isPlay());
    window().playControl().pause();
}
