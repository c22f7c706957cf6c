// The media browser's watches follow paths, not the folders once found there: a folder
// renamed away with another made under its name (`mv Pictures Pictures.old; mkdir
// Pictures`) is followed as the new one, in the files view and in the tree, without the
// page being shown again. Every look at the person's folders that a watch makes runs off
// the window's thread, and so does every listing of a recordings page. And a photo whose
// name is not in UTF-8 is listed, and says why it cannot be used.
//
// The looks are seen by taking the process's own calls of inotify_add_watch, statx,
// opendir and fdopendir (this executable's definitions stand before the C library's for
// it and for the Qt and C++ libraries), noting those of the test's folders made on the
// window's thread.
#include "Fenmoor/Media/FolderWatch.h"
#include "Fenmoor/Media/FolderWatchThread.h"
#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "media_panel/scratch_home.h"
#include "support/fixtures.h"
#include "support/log_catcher.h"
#include "support/widgets/ui_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The looks at folders under one path, noted while a test asks for them.
class FolderLooks {
public:
    // Notes the looks under `folder` from now on; `gui` is the window's thread.
    void start(const QString& folder)
    {
        std::lock_guard lock(mutex_);
        under_ = QFile::encodeName(folder).toStdString();
        gui_ = std::this_thread::get_id();
        onGui_.clear();
        watchesElsewhere_ = 0;
        on_.store(true);
    }
    void stop() { on_.store(false); }
    bool noting() const { return on_.load(); }
    // The test's own file work on the window's thread (a photo written, a folder made)
    // is not noted while `own` lives.
    struct Own {
        Own() { ownWork() = true; }
        ~Own() { ownWork() = false; }
        Own(const Own&) = delete;
        Own& operator=(const Own&) = delete;
    };
    void note(const char* what, const char* path)
    {
        if (!on_.load() || path == nullptr || ownWork()) {
            return;
        }
        std::lock_guard lock(mutex_);
        if (std::string(path).rfind(under_, 0) != 0) {
            return;
        }
        if (std::this_thread::get_id() == gui_) {
            onGui_.push_back(std::string(what) + " " + path);
        } else if (std::string(what) == "inotify_add_watch") {
            ++watchesElsewhere_;
        }
    }
    std::vector<std::string> onGui()
    {
        std::lock_guard lock(mutex_);
        return onGui_;
    }
    int watchesElsewhere()
    {
        std::lock_guard lock(mutex_);
        return watchesElsewhere_;
    }

private:
    static bool& ownWork()
    {
        thread_local bool own = false;
        return own;
    }
    std::atomic<bool> on_ {false};
    std::mutex mutex_; // guards under_, gui_, onGui_, watchesElsewhere_
    std::string under_;
    std::thread::id gui_;
    std::vector<std::string> onGui_;
    int watchesElsewhere_ = 0;
};

FolderLooks& looks()
{
    static FolderLooks noted;
    return noted;
}

template <class F> F realCall(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Watches of one folder refused, as a full table of watches refuses them (ENOSPC), while
// a test asks for it; each refusal waits until the test lets it answer.
class RefusedWatches {
public:
    void start(const QString& folder)
    {
        std::lock_guard lock(mutex_);
        path_ = QFile::encodeName(folder).toStdString();
        asked_ = false;
        answer_ = false;
        on_.store(true);
    }
    void stop()
    {
        on_.store(false);
        answer();
    }
    // On the watch's thread: whether `path` is refused, once the test has let it answer.
    bool refuses(const char* path)
    {
        if (!on_.load() || path == nullptr) {
            return false;
        }
        std::unique_lock lock(mutex_);
        if (path_ != path) {
            return false;
        }
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return answer_; });
        return true;
    }
    bool waitUntilAsked(std::chrono::milliseconds most)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, most, [this] { return asked_; });
    }
    void answer()
    {
        std::lock_guard lock(mutex_);
        answer_ = true;
        changed_.notify_all();
    }

private:
    std::atomic<bool> on_ {false};
    std::mutex mutex_; // guards path_, asked_, answer_
    std::condition_variable changed_;
    std::string path_;
    bool asked_ = false;
    bool answer_ = false;
};

RefusedWatches& refused()
{
    static RefusedWatches watches;
    return watches;
}

} // namespace

extern "C" int inotify_add_watch(int fd, const char* path, std::uint32_t mask) noexcept
{
    static const auto real = realCall<int (*)(int, const char*, std::uint32_t)>("inotify_add_watch");
    looks().note("inotify_add_watch", path);
    if (refused().refuses(path)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, path, mask);
}

extern "C" int statx(int dirfd, const char* __restrict path, int flags, unsigned int mask,
    struct statx* __restrict buf) noexcept
{
    static const auto real = realCall<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    looks().note("statx", path);
    return real(dirfd, path, flags, mask, buf);
}

extern "C" DIR* opendir(const char* path)
{
    static const auto real = realCall<DIR* (*)(const char*)>("opendir");
    looks().note("opendir", path);
    return real(path);
}

// The C++ library lists a folder (std::filesystem) through a descriptor it opened.
extern "C" DIR* fdopendir(int fd)
{
    static const auto real = realCall<DIR* (*)(int)>("fdopendir");
    if (looks().noting()) {
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (::readlink(link.c_str(), path, sizeof path - 1) > 0) {
            looks().note("fdopendir", path);
        }
    }
    return real(fd);
}

namespace {

constexpr int kBound = 30000;

// Stops noting as the test ends, whatever its outcome.
struct LooksNoted {
    explicit LooksNoted(const QString& folder) { looks().start(folder); }
    ~LooksNoted() { looks().stop(); }
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// A photo written elsewhere and copied in with its old times kept, as `cp -p` does: the
// file is no young one that a listing would look at again on its own.
void copyOldPhotoIn(const QString& target, const QColor& colour)
{
    const FolderLooks::Own own;
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(colour);
    const QString made
        = QFileInfo(target).dir().filePath(QStringLiteral(".made.") + QFileInfo(target).suffix());
    ASSERT_TRUE(picture.save(made));
    const timespec yearAgo {::time(nullptr) - 365 * 24 * 3600, 0};
    const timespec times[2] = {yearAgo, yearAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(made).constData(), times, 0), 0);
    ASSERT_TRUE(QFile::rename(made, target)) << target.toStdString();
}

QStringList names(const RecordBrowserModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << QFileInfo(model.pathAt(row)).fileName();
    }
    return out;
}

QStringList titles(const QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) {
        out << parent->child(i)->text(0);
    }
    return out;
}

// Lists `wanted`, each with its picture.
bool listsWithPictures(const RecordBrowserModel& model, const QStringList& wanted)
{
    if (names(model) != wanted || model.pendingThumbnails() > 0) {
        return false;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.thumbnailAt(row).isNull()) {
            return false;
        }
    }
    return true;
}

TEST(FolderWatch, FollowsAFolderMadeAgainUnderItsNameAndUnderARenamedParentOffTheWindowsThread)
{
    fmtest::TempDir home;
    const QString a = home.file(QStringLiteral("A"));
    const QString b = home.file(QStringLiteral("A/B"));
    ASSERT_TRUE(QDir().mkpath(b));
    LooksNoted noted(home.path());
    FolderWatch watch;
    QSignalSpy changed(&watch, &FolderWatch::changed);
    watch.setFolders({home.path(), a, b});
    // Folders watched anew are told of: what they held until now was not heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.watches(b) && changed.count() > 0; }, kBound));
    EXPECT_TRUE(looks().onGui().empty()) << "looked at on the window's thread:\n" << joined(looks().onGui());
    EXPECT_GE(looks().watchesElsewhere(), 3)
        << "the watches were set elsewhere than on a thread of their own";

    // The parent renamed away, and made again with its child: the watch of the place it
    // lives in hears it, and each path is watched as what it names now.
    {
        const FolderLooks::Own own;
        ASSERT_EQ(::rename(QFile::encodeName(a).constData(),
                      QFile::encodeName(home.file(QStringLiteral("A.old"))).constData()),
            0);
        ASSERT_TRUE(QDir().mkpath(b));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.watches(b); }, kBound));
    // Once what the swap made is told, only the new folder's change is heard.
    QTest::qWait(2 * FolderWatch::kLongestMs);
    changed.clear();
    {
        const FolderLooks::Own own;
        QFile made(home.file(QStringLiteral("A/B/new.txt")));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, kBound))
        << "a file made in the new A/B was not heard: the watch stayed on the old folder";
    EXPECT_TRUE(looks().onGui().empty()) << "looked at on the window's thread:\n" << joined(looks().onGui());
}

TEST(MediaBrowserWatch, AShownFolderRenamedAwayAndMadeAgainIsFollowedInItsFilesAndItsTree)
{
    fmtest::ScratchHome home;
    const QString pictures = home.file(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Trips")));
    copyOldPhotoIn(pictures + QStringLiteral("/a red.jpg"), Qt::red);

    LooksNoted noted(home.path());
    MediaBrowserViewController browser;
    browser.resize(470, 600);
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    QTreeWidget* tree = browser.folderTree();
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tree->topLevelItemCount() == 1 && listsWithPictures(*model, {"a red.jpg"}); }, kBound));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(root) == QStringList {"Trips"}; }, kBound))
        << titles(root).join(", ").toStdString();

    // mv Pictures Pictures.old; mkdir Pictures: the tree reads the new, empty folder.
    {
        const FolderLooks::Own own;
        ASSERT_EQ(::rename(QFile::encodeName(pictures).constData(),
                      QFile::encodeName(home.file(QStringLiteral("Pictures.old"))).constData()),
            0);
        ASSERT_TRUE(QDir().mkpath(pictures));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(root).isEmpty(); }, kBound))
        << titles(root).join(", ").toStdString();

    // Then filled, as `cp -p` fills it: its folder and photos are followed.
    {
        const FolderLooks::Own own;
        ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Album")));
    }
    copyOldPhotoIn(pictures + QStringLiteral("/b green.jpg"), Qt::green);
    copyOldPhotoIn(pictures + QStringLiteral("/c blue.png"), Qt::blue);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return listsWithPictures(*model, {"b green.jpg", "c blue.png"});
        },
        kBound))
        << "listed: " << names(*model).join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return titles(root) == QStringList {"Album"}; }, kBound))
        << "the tree shows: " << titles(root).join(", ").toStdString();
    EXPECT_EQ(tree->currentItem(), root);
    EXPECT_TRUE(looks().onGui().empty()) << "looked at on the window's thread:\n" << joined(looks().onGui());
    looks().stop();
    for (int row = 0; row < model->rowCount(); ++row) {
        EXPECT_TRUE(QFile::exists(model->pathAt(row)))
            << "a row of a file gone: " << model->pathAt(row).toStdString();
    }
}

// A recorder at work in the shown folder: its ".ts" file was made a minute ago and its
// first packets come only now (a tuner waiting for its signal), then more as it records.
// Nothing tells the page of the writes but its own looks: the recording is listed once its
// packets are there, however long after the file was made.
TEST(MediaBrowserWatch, ARecordingBeingWrittenIsListedOnceItsFirstPacketsCome)
{
    const QString made = fmtest::cachedFixture(QStringLiteral("media-panel-recording.ts"),
        {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=1", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", "-f", "mpegts"});
    QFile madeFile(made);
    ASSERT_TRUE(!made.isEmpty() && madeFile.open(QIODevice::ReadOnly));
    const QByteArray packets = madeFile.readAll();
    ASSERT_GT(packets.size(), 10 * 188);

    fmtest::ScratchHome home;
    const QString pictures = home.file(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    copyOldPhotoIn(pictures + QStringLiteral("/a red.jpg"), Qt::red);
    MediaBrowserViewController browser;
    browser.resize(470, 600);
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"a red.jpg"}); }, kBound));

    // The recorder's empty file, made a minute ago: the page lists the folder as it comes.
    const QString recording = pictures + QStringLiteral("/Evening news.ts");
    {
        const QString empty = pictures + QStringLiteral("/.recording.ts");
        ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
        const timespec minuteAgo {::time(nullptr) - 60, 0};
        const timespec times[2] = {minuteAgo, minuteAgo};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(empty).constData(), times, 0), 0);
        QSignalSpy applied(model, &RecordBrowserModel::listingApplied);
        ASSERT_TRUE(QFile::rename(empty, recording));
        ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() > 0 && !model->isListing(); }, kBound));
        EXPECT_EQ(names(*model), QStringList {"a red.jpg"}) << "an empty file was listed";
    }

    // Its packets come, a few at a time.
    QFile writer(recording);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));
    qsizetype written = 0;
    const auto recorded = [&] { return names(*model).contains(QStringLiteral("Evening news.ts")); };
    while (written < packets.size() && !recorded()) {
        const qsizetype chunk = std::min<qsizetype>(4 * 188, packets.size() - written);
        ASSERT_EQ(writer.write(packets.constData() + written, chunk), chunk);
        ASSERT_TRUE(writer.flush());
        written += chunk;
        QTest::qWait(200);
    }
    EXPECT_TRUE(QTest::qWaitFor(recorded, kBound)) << "listed: " << names(*model).join(", ").toStdString();
}

TEST(MediaBrowserWatch, APhotoWhoseNameIsNotInUtf8IsListedOpensByItsBytesAndSaysWhyItCannotBeUsed)
{
    fmtest::TempDir folder;
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(folder.file(QStringLiteral("b plain.jpg"))));
    QFile plain(folder.file(QStringLiteral("b plain.jpg")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray bytes = plain.readAll();
    // "café.jpg" written under Latin-1: the byte 0xE9 alone is no UTF-8.
    const QByteArray odd = QFile::encodeName(folder.path()) + "/caf\xe9.jpg";
    // Removed by its bytes: the folder's own removal cannot name it.
    struct Unlink {
        const QByteArray& path;
        ~Unlink() { ::unlink(path.constData()); }
    } removed {odd};
    {
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        ::close(fd);
    }

    std::vector<RecordFiles::Entry> listed;
    ASSERT_TRUE(RecordFiles::listFiles(folder.path(), RecordFiles::Filter::MediaFile, &listed));
    ASSERT_EQ(listed.size(), 2u) << "the photo with the odd name was left out";
    EXPECT_TRUE(listed[0].nameKept);
    EXPECT_EQ(listed[0].native, QFile::encodeName(listed[0].path));
    const RecordFiles::Entry& cafe = listed[1];
    EXPECT_EQ(QFileInfo(cafe.path).fileName(), QStringLiteral("caf\uFFFD.jpg"));
    EXPECT_FALSE(cafe.nameKept);
    EXPECT_EQ(cafe.native, odd);
    EXPECT_EQ(cafe.size, bytes.size());
    const int fd = ::open(cafe.native.constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "its path does not open";
    if (fd >= 0) {
        ::close(fd);
    }

    // The browser shows it, says why it cannot be used, and drags only the other one.
    RecordBrowserModel model(RecordBrowserModel::Kind::Media);
    model.setActive(true); // as its page is shown
    model.updateRecordDirectoryPath(folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 2 && !model.isListing(); }, kBound));
    // Its picture is made from the bytes its name has on disk.
    model.setShownRows(0, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.thumbnailAt(1).isNull(); }, kBound));
    const QModelIndex odds = model.index(1);
    EXPECT_TRUE(odds.data(Qt::ToolTipRole).toString().contains(QStringLiteral("not written in UTF-8")))
        << odds.data(Qt::ToolTipRole).toString().toStdString();
    EXPECT_FALSE(model.flags(odds).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_TRUE(model.flags(model.index(0)).testFlag(Qt::ItemIsDragEnabled));
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0), odds}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> {QUrl::fromLocalFile(model.pathAt(0))});
}

} // namespace

namespace {

// A recordings page's file names, in page order.
QStringList pageNames(RecordMediaViewController& page)
{
    return names(*page.model());
}

} // namespace

// A recordings page reads its folder on one of its own threads, as the media browser
// does: its listings (the first, after a recording came in, after a deletion) never read
// the folder on the window's thread, which a slow disk would hold.
TEST(RecordingsPageListing, TheFolderIsReadOffTheWindowsThreadEachTimeItIsListed)
{
    fmtest::TempDir home;
    const QString folder = home.file(QStringLiteral("RecordAudio"));
    const QString take = home.file(QStringLiteral("b take.wav"));
    {
        const FolderLooks::Own own;
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& path : {folder + QStringLiteral("/a take.wav"), take}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
    }
    LooksNoted noted(folder);
    fmtest::FakeAsker asker;
    RecordMediaViewController page(false);
    page.setAsker(&asker);
    const auto listed = [&](const QStringList& wanted) {
        return QTest::qWaitFor(
            [&] { return !page.model()->isListing() && pageNames(page) == wanted; }, kBound);
    };
    page.updateRecordDirectoryPath(folder);
    ASSERT_TRUE(listed({QStringLiteral("a take.wav")})) << pageNames(page).join(',').toStdString();

    ASSERT_TRUE(page.loadRecord(take));
    ASSERT_TRUE(listed({QStringLiteral("a take.wav"), QStringLiteral("b take.wav")}))
        << pageNames(page).join(',').toStdString();

    page.vRecordImageBrowserView()->selectionModel()->select(
        page.model()->index(0), QItemSelectionModel::Select);
    asker.answers = {QStringLiteral("YES")};
    page.deleteChosen();
    ASSERT_TRUE(listed({QStringLiteral("b take.wav")})) << pageNames(page).join(',').toStdString();
    EXPECT_TRUE(looks().onGui().empty()) << "read on the window's thread:\n" << joined(looks().onGui());
}

namespace {

// The threads of this process named `name` (as the system's tools show them).
std::set<QString> threadsNamed(const char* name)
{
    std::set<QString> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            found.insert(task);
        }
    }
    return found;
}

struct WatchesRefused {
    explicit WatchesRefused(const QString& folder) { refused().start(folder); }
    ~WatchesRefused() { refused().stop(); }
};

} // namespace

// A watch that has stopped says nothing more, not even of a folder it was refusing as it
// stopped: at the program's end its thread, which nobody waits for, would log while the
// process's exit takes Qt's logging down. A watch that runs says which folder it cannot
// follow and why.
TEST(FolderWatch, AStoppedWatchLogsNothingOfAFolderRefusedAsItStopped)
{
    fmtest::TempDir home;
    const QString folder = home.file(QStringLiteral("Full"));
    ASSERT_TRUE(QDir().mkpath(folder));
    fmtest::LogCatcher log;
    const auto said
        = [&] { return log.lines().filter(QStringLiteral("cannot be followed")).join(QLatin1Char('\n')); };
    {
        const WatchesRefused refusing(folder);
        const std::set<QString> before = threadsNamed("folder watch");
        FolderWatchThread watch([] {});
        ASSERT_TRUE(watch.works());
        watch.setFolders({QFile::encodeName(folder)});
        ASSERT_TRUE(refused().waitUntilAsked(std::chrono::milliseconds(kBound)));
        std::set<QString> ours = threadsNamed("folder watch");
        for (const QString& other : before) {
            ours.erase(other);
        }
        ASSERT_EQ(ours.size(), 1u);
        watch.stop();
        refused().answer();
        // The thread ends on its own once its look is over.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return threadsNamed("folder watch").count(*ours.begin()) == 0; }, kBound));
    }
    EXPECT_TRUE(said().isEmpty()) << "logged after the watch stopped: " << said().toStdString();

    const WatchesRefused refusing(folder);
    FolderWatchThread watch([] {});
    watch.setFolders({QFile::encodeName(folder)});
    ASSERT_TRUE(refused().waitUntilAsked(std::chrono::milliseconds(kBound)));
    refused().answer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !said().isEmpty(); }, kBound))
        << "a refused folder was not told";
    EXPECT_TRUE(said().contains(folder)) << said().toStdString();
}
