// What a person's folders go through while the media browser shows them: a file system
// mounted over the shown folder (or over the home above it) and unmounted again, the
// chosen folder renamed away and back many times in a row, and changes made while the
// page is hidden, which it reads once when it is shown again.
#include "Fenmoor/Media/FolderWatch.h"
#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "media_panel/private_mounts.h"
#include "media_panel/scratch_home.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kBound = 30000;

// A photo written under a hidden name and renamed in with a year-old time, as `cp -p`
// leaves it: whole when it appears, and no young file that a listing looks at again.
void putPhoto(const QString& target, const QColor& colour)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(colour);
    const QString made
        = QFileInfo(target).dir().filePath(QStringLiteral(".made.") + QFileInfo(target).suffix());
    ASSERT_TRUE(picture.save(made)) << made.toStdString();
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

// Lists `wanted`, each with its picture, and nothing on its way.
bool listsWithPictures(const RecordBrowserModel& model, const QStringList& wanted)
{
    if (names(model) != wanted || model.pendingThumbnails() > 0 || model.isListing()) {
        return false;
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.thumbnailAt(row).isNull()) {
            return false;
        }
    }
    return true;
}

QStringList titles(const QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) {
        out << parent->child(i)->text(0);
    }
    return out;
}

QString currentPath(const QTreeWidget& tree)
{
    const QTreeWidgetItem* current = tree.currentItem();
    return current ? current->data(0, Qt::UserRole + 1).toString() : QString();
}

std::string shown(const MediaBrowserViewController& browser)
{
    const RecordBrowserModel& model = *browser.model();
    int without = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        without += model.thumbnailAt(row).isNull() ? 1 : 0;
    }
    return "the tree stands on \"" + currentPath(*browser.folderTree()).toStdString() + "\" and lists "
        + names(model).join(", ").toStdString() + " (" + std::to_string(without) + " without a picture, "
        + std::to_string(model.pendingThumbnails()) + " on their way" + (browser.isBusy() ? ", busy)" : ")");
}

// Enters a mount namespace of the test's own; without the right to mount the test skips
// and says why, and any other failure fails it.
#define ENTER_PRIVATE_MOUNTS()                                                                               \
    do {                                                                                                     \
        const fmtest::MountRefusal entered = fmtest::enterPrivateMounts();                                   \
        if (entered.refused) {                                                                               \
            GTEST_SKIP() << entered.why;                                                                     \
        }                                                                                                    \
        ASSERT_TRUE(entered.why.empty()) << entered.why;                                                     \
    } while (false)

TEST(FolderWatchMounts, AMountOverAWatchedFolderOrOverOneAboveItIsToldAndSoIsItsUnmount)
{
    fmtest::TempDir root;
    const QString pictures = root.file(QStringLiteral("home/Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(root.file(QStringLiteral("other home/Pictures"))));
    ENTER_PRIVATE_MOUNTS();

    FolderWatch watch;
    QSignalSpy changed(&watch, &FolderWatch::changed);
    watch.setFolders({pictures});
    // Watched anew: told once, and then nothing until something happens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, kBound));
    const auto toldOf = [&](const char* what) {
        const qsizetype before = changed.count();
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() > before; }, kBound))
            << what << " was not told of";
    };
    {
        fmtest::Mount tmpfs({}, pictures, "tmpfs");
        if (tmpfs.failure().refused) {
            GTEST_SKIP() << tmpfs.failure().why;
        }
        ASSERT_TRUE(tmpfs.failure().why.empty()) << tmpfs.failure().why;
        toldOf("a tmpfs mounted over the folder");
        ASSERT_TRUE(tmpfs.unmount());
        toldOf("the tmpfs unmounted");
    }
    {
        fmtest::Mount bind(
            root.file(QStringLiteral("other home")), root.file(QStringLiteral("home")), nullptr);
        ASSERT_TRUE(bind.failure().why.empty()) << bind.failure().why;
        toldOf("another folder bind-mounted over the one above");
        ASSERT_TRUE(bind.unmount());
        toldOf("the bind mount unmounted");
    }
    EXPECT_TRUE(watch.watches(pictures));
}

TEST(
    MediaBrowserChanges, AFileSystemMountedOverTheShownFolderOrAboveItIsListedAndTheUnmountBringsItsFilesBack)
{
    fmtest::ScratchHome home;
    const QString pictures = home.file(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    putPhoto(pictures + QStringLiteral("/a red.jpg"), Qt::red);
    // Another home, bind-mounted over this one later.
    const QString other = home.file(QStringLiteral("Other home"));
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/Pictures")));
    putPhoto(other + QStringLiteral("/Pictures/o cyan.jpg"), Qt::cyan);

    ENTER_PRIVATE_MOUNTS();

    MediaBrowserViewController browser;
    browser.resize(470, 600);
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"a red.jpg"}); }, kBound))
        << shown(browser);

    {
        // A tmpfs over the shown folder: its old rows go, and what is copied onto it is
        // listed.
        fmtest::Mount tmpfs({}, pictures, "tmpfs");
        if (tmpfs.failure().refused) {
            GTEST_SKIP() << tmpfs.failure().why;
        }
        ASSERT_TRUE(tmpfs.failure().why.empty()) << tmpfs.failure().why;
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 0 && !model->isListing(); }, kBound))
            << "the rows of the folder under the mount stayed: " << shown(browser);
        putPhoto(pictures + QStringLiteral("/m blue.jpg"), Qt::blue);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"m blue.jpg"}); }, kBound))
            << shown(browser);

        // Unmounted: the folder's own files again.
        ASSERT_TRUE(tmpfs.unmount());
        EXPECT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"a red.jpg"}); }, kBound))
            << "after the unmount, " << shown(browser);
    }
    {
        // Another home over the one above the shown folder: its Pictures is what the
        // path names now.
        fmtest::Mount bind(other, home.path(), nullptr);
        ASSERT_TRUE(bind.failure().why.empty()) << bind.failure().why;
        EXPECT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"o cyan.jpg"}); }, kBound))
            << "with another home mounted above it, " << shown(browser);
        ASSERT_TRUE(bind.unmount());
        EXPECT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"a red.jpg"}); }, kBound))
            << "after the unmount, " << shown(browser);
    }
    EXPECT_EQ(currentPath(*browser.folderTree()).toStdString(), pictures.toStdString());
}

// Renames `from` to `to` and back `times` times, `pause` after each rename, on a thread of
// its own while the window's thread runs its events; true when every rename was made.
bool renameAwayAndBack(const QString& from, const QString& to, int times, std::chrono::milliseconds pause)
{
    const QByteArray there = QFile::encodeName(from);
    const QByteArray away = QFile::encodeName(to);
    std::atomic<bool> done {false};
    std::atomic<bool> allMade {true};
    std::thread renamer([&] {
        for (int i = 0; i < times; ++i) {
            allMade = allMade && std::rename(there.constData(), away.constData()) == 0;
            std::this_thread::sleep_for(pause);
            allMade = allMade && std::rename(away.constData(), there.constData()) == 0;
            std::this_thread::sleep_for(pause);
        }
        done = true;
    });
    // However slowly a busy machine renames: the thread ends on its own.
    while (!done.load()) {
        QTest::qWait(20);
    }
    renamer.join();
    return allMade.load();
}

TEST(MediaBrowserChanges, TheChosenFolderRenamedAwayAndBackManyTimesIsChosenAgainWithItsFiles)
{
    fmtest::ScratchHome home;
    const QString pictures = home.file(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Trips")));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Videos"))));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Music"))));
    putPhoto(pictures + QStringLiteral("/a red.jpg"), Qt::red);
    putPhoto(pictures + QStringLiteral("/Trips/t green.jpg"), Qt::green);
    putPhoto(home.file(QStringLiteral("Videos/v blue.jpg")), Qt::blue);

    MediaBrowserViewController browser;
    browser.resize(470, 600);
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    QTreeWidget* tree = browser.folderTree();
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return currentPath(*tree) == pictures && listsWithPictures(*model, {"a red.jpg"})
                && titles(tree->topLevelItem(0)) == QStringList {"Trips"};
        },
        kBound))
        << shown(browser);

    // ~/Pictures renamed away and back 100 times in about 10 s while it is shown.
    const QString away = home.file(QStringLiteral("Pictures.away"));
    ASSERT_TRUE(renameAwayAndBack(pictures, away, 100, std::chrono::milliseconds(50)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return currentPath(*tree) == pictures && listsWithPictures(*model, {"a red.jpg"})
                && !browser.isBusy();
        },
        kBound))
        << "once the folder was back, " << shown(browser);
    EXPECT_EQ(browser.chosenFolder().toStdString(), pictures.toStdString());

    // A subfolder chosen, and the folder above it renamed away and back: the subfolder
    // is found again under it, opened anew.
    QTreeWidgetItem* trips = tree->topLevelItem(0)->child(0);
    ASSERT_NE(trips, nullptr);
    tree->setCurrentItem(trips);
    const QString tripsPath = pictures + QStringLiteral("/Trips");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listsWithPictures(*model, {"t green.jpg"}); }, kBound))
        << shown(browser);
    ASSERT_TRUE(renameAwayAndBack(pictures, away, 20, std::chrono::milliseconds(50)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return currentPath(*tree) == tripsPath && listsWithPictures(*model, {"t green.jpg"})
                && !browser.isBusy();
        },
        kBound))
        << "once the folder above it was back, " << shown(browser);

    // Away for good a while: the tree stands on a neighbour, whose files show meanwhile;
    // a person's own choice then replaces the one gone.
    ASSERT_EQ(std::rename(QFile::encodeName(pictures).constData(), QFile::encodeName(away).constData()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 2 && !browser.isBusy(); }, kBound))
        << shown(browser);
    EXPECT_EQ(browser.chosenFolder().toStdString(), tripsPath.toStdString());
    tree->setCurrentItem(tree->topLevelItem(1)); // Music
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return browser.chosenFolder() == home.file(QStringLiteral("Music")); }, kBound));
    ASSERT_EQ(std::rename(QFile::encodeName(away).constData(), QFile::encodeName(pictures).constData()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 3 && !browser.isBusy(); }, kBound))
        << shown(browser);
    EXPECT_EQ(currentPath(*tree).toStdString(), home.file(QStringLiteral("Music")).toStdString())
        << "the person's later choice was undone";
}

TEST(MediaBrowserChanges, AHiddenPageReadsNothingAtAChangeAndReadsWhatChangedOnceWhenShown)
{
    fmtest::ScratchHome home;
    const QString pictures = home.file(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    putPhoto(pictures + QStringLiteral("/a red.jpg"), Qt::red);

    UniversalMediaViewController panel(nullptr, nullptr);
    panel.resize(420, 700);
    panel.initialyExpandMainItem(0, 0, 0.4);
    panel.show();
    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    MediaBrowserViewController* browser = panel.mediaBrowser();
    RecordBrowserModel* model = browser->model();
    QTreeWidget* tree = browser->folderTree();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return listsWithPictures(*model, {"a red.jpg"}) && tree->topLevelItemCount() == 1
                && tree->topLevelItem(0)->isExpanded() && !browser->isBusy();
        },
        kBound))
        << shown(*browser);
    const QList<FolderWatch*> watches = browser->findChildren<FolderWatch*>();
    ASSERT_EQ(watches.size(), 2) << "the tree's watch and the files' watch";

    panel.switchToMediaBrowserType(UniversalMediaViewController::Projects);
    QSignalSpy scans(browser, &MediaBrowserViewController::treeScanned);
    QSignalSpy listings(model, &RecordBrowserModel::listingApplied);
    std::vector<std::unique_ptr<QSignalSpy>> heard;
    for (FolderWatch* watch : watches) {
        heard.push_back(std::make_unique<QSignalSpy>(watch, &FolderWatch::changed));
    }
    // Four changes, each a folder and a photo, each told by both watches.
    QStringList albums {QStringLiteral("Album 1"), QStringLiteral("Album 2"), QStringLiteral("Album 3"),
        QStringLiteral("Album 4")};
    QStringList photos {QStringLiteral("a red.jpg")};
    for (const QString& album : albums) {
        std::vector<qsizetype> before;
        for (const auto& spy : heard) {
            before.push_back(spy->count());
        }
        ASSERT_TRUE(QDir().mkpath(pictures + QLatin1Char('/') + album));
        photos << album + QStringLiteral(".jpg");
        putPhoto(pictures + QLatin1Char('/') + photos.last(), Qt::yellow);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (size_t i = 0; i < heard.size(); ++i) {
                    if (heard[i]->count() <= before[i]) {
                        return false;
                    }
                }
                return true;
            },
            kBound))
            << "a watch did not tell of " << album.toStdString();
    }
    EXPECT_EQ(scans.count(), 0) << "the hidden page read its tree at a change";
    EXPECT_EQ(listings.count(), 0) << "the hidden page listed its files at a change";
    EXPECT_EQ(titles(tree->topLevelItem(0)).join(", ").toStdString(), "") << "the hidden tree changed";

    // Shown: the first reading of the tree finds every change, and the files are listed.
    std::optional<QStringList> firstScanFound;
    const QMetaObject::Connection first
        = QObject::connect(browser, &MediaBrowserViewController::treeScanned, browser, [&] {
              if (!firstScanFound) {
                  firstScanFound = titles(tree->topLevelItem(0));
              }
          });
    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listsWithPictures(*model, photos) && scans.count() > 0 && !browser->isBusy(); }, kBound))
        << shown(*browser);
    QObject::disconnect(first);
    EXPECT_EQ(firstScanFound.value_or(QStringList {QStringLiteral("(no scan)")}).join(", ").toStdString(),
        albums.join(", ").toStdString())
        << "the first reading of the tree once shown";
    EXPECT_EQ(titles(tree->topLevelItem(0)).join(", ").toStdString(), albums.join(", ").toStdString());
}

} // namespace
