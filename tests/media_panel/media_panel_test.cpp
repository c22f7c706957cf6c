// The media panel: its tabs, the project list over the real store, and the media
// browser over fixture folders in a scratch home.
#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/ProjectFolder.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "fake_project_list.h"
#include "media_panel/scratch_home.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Reads the text colour from the label's palette, not from painted pixels, so a label coloured by
// some other means would not be seen here.
QColor labelColour(UniversalMediaViewController& panel, int type)
{
    return panel.tabLabel(type)->palette().color(QPalette::WindowText);
}

TEST(MediaPanel, TabsFollowTheChoiceAndReChoosingChangesNothing)
{
    FakeProjectList store;
    store.add(1, QStringLiteral("One"));
    UniversalMediaViewController panel(nullptr, nullptr);
    // The panel is built without a store or an asker, so the fake is handed straight to its
    // project list. The fake's countCalls is how the test notices a reload.
    panel.vCtrlProjectInfoBrowserController()->setDataSource(&store);
    panel.resize(480, 600);
    panel.show();

    EXPECT_EQ(panel.enumMediaBrowserType(), UniversalMediaViewController::Projects) << "starts on projects";
    EXPECT_EQ(UniversalMediaViewController::tabImageName(0, true), QStringLiteral("TopMedia2.png"));
    EXPECT_EQ(UniversalMediaViewController::tabImageName(3, false), QStringLiteral("TopProject.png"));

    // The panel starts on 3, so this order makes each step a real change and ends on the projects
    // tab, which the re-choosing checks below need.
    for (int type : {1, 2, 0, 3}) {
        // Taken anew before each switch, so the comparison at the end of the pass covers this
        // switch alone.
        const int reloads = store.countCalls;
        panel.switchToMediaBrowserType(type);
        EXPECT_EQ(panel.enumMediaBrowserType(), type);
        for (int other = 0; other < 4; ++other) {
            const bool chosen = other == type;
            EXPECT_EQ(panel.tabBack(other)->isChoose_(), chosen) << type << " " << other;
            EXPECT_EQ(labelColour(panel, other), chosen ? QColor(72, 88, 241) : QColor(183, 183, 183));
            EXPECT_EQ(panel.page(other)->isVisible(), chosen);
        }
        // Compares two truths, so it fails both ways: when 1, 2 or 0 raises the count and when 3
        // leaves it as it was.
        EXPECT_EQ(store.countCalls > reloads, type == 3) << "only the projects tab reloads the list";
    }

    // The chosen tab again, projects included: nothing changes, nothing reloads.
    const int reloads = store.countCalls;
    // Turned into images because QImage compares by content, while QPixmap offers no comparison of
    // its own.
    const QImage before = panel.tabButton(3)->icon().pixmap(24).toImage();
    panel.switchToMediaBrowserType(3);
    QTest::mouseClick(panel.tabButton(3), Qt::LeftButton);
    EXPECT_EQ(store.countCalls, reloads);
    EXPECT_EQ(panel.tabButton(3)->icon().pixmap(24).toImage(), before);
    // 7 lies outside the four tabs, 0 to 3, and must be ignored: the panel stays on 3.
    panel.switchToMediaBrowserType(7);
    EXPECT_EQ(panel.enumMediaBrowserType(), 3);

    // A click on a tab's label chooses it too.
    QTest::mouseClick(panel.tabLabel(1), Qt::LeftButton);
    EXPECT_EQ(panel.enumMediaBrowserType(), 1);
}

TEST(MediaPanel, TheProjectListShowsTheRealStoreAndARowGoesOnlyWhenItsFolderDoes)
{
    // Declared first and so destroyed last: the panel goes before the asker and the store it was
    // given, and those go before the folder they work in.
    fmtest::TempDir home;
    const QString projects = home.file(QStringLiteral("ProjectInfo"));
    ProjectStore store;
    fmtest::FakeAsker asker;
    UniversalMediaViewController panel(&store, &asker);
    panel.resize(480, 600);
    panel.show();
    // The panel already exists when the store gets its folder, so the row has to arrive through
    // the store's own update. The store works on after this call returns, hence the wait on isBusy
    // before any row is read.
    store.updateProjectInfoDirecotry(projects);
    auto* list = panel.vCtrlProjectInfoBrowserController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
    // A fatal check, because the next lines index the first row.
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_TRUE(list->rows()[0]->isApplied());
    EXPECT_EQ(list->rows()[0]->edtInfoName()->text(), QStringLiteral("New Project"));

    // A second project, one second later by the store's clock.
    store.setClock([] { return QDateTime::currentDateTime().addSecs(5); });
    ASSERT_TRUE(store.createProject());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
    ASSERT_EQ(list->rows().size(), 2u);
    // The new project comes in at row 0 and becomes the applied one, which pushes the old project
    // to row 1. The deletions below count on that order.
    EXPECT_TRUE(list->rows()[0]->isApplied());
    EXPECT_FALSE(list->rows()[1]->isApplied());

    // The old project's folder cannot go (its folder is held read-only): its row stays.
    const auto older = list->rows()[1]->oProjectInfo();
    // Worked out before the deletion, so the path can still be checked once the row has gone.
    const QString olderFolder = ProjectFolder::projectPath(projects, older->strProjectCreationDate());
    ASSERT_TRUE(QFile::exists(olderFolder));
    // Root is not held back by permission bits, so the deletion would succeed and this part would
    // prove nothing.
    if (::geteuid() != 0) {
        // Taking an entry out of a folder needs write permission on the folder that holds it, so
        // the parent is locked, not the project's own folder.
        QFile::setPermissions(projects, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The answer is a yes, so the row can only stay because the deletion failed, not because
        // it was refused.
        asker.answers = {QStringLiteral("YES")};
        QTest::keyClick(list->rows()[1], Qt::Key_Delete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
        EXPECT_EQ(list->rows().size(), 2u);
        // Write permission comes back so that the second attempt below can succeed.
        QFile::setPermissions(
            projects, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    asker.answers = {QStringLiteral("YES")};
    // Counted here because the first attempt may have asked already, or may have been skipped
    // under root. Either way exactly one more question is expected.
    const size_t asked = asker.asked.size();
    QTest::keyClick(list->rows()[1], Qt::Key_Delete);
    EXPECT_EQ(asker.asked.size(), asked + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_FALSE(QFile::exists(olderFolder));
    // Deleting the project that was not applied must leave the applied one in place, still at row
    // 0.
    EXPECT_TRUE(list->rows()[0]->isApplied());
}

// The person's media folders in a scratch home.
class MediaBrowserHome : public ::testing::Test {
protected:
    fmtest::TempDir home;
    QByteArray oldHome;
    QByteArray oldConfig;

    void SetUp() override
    {
        // The environment belongs to the whole process, so the old values are kept for TearDown to
        // put back.
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // On a Linux desktop, user-dirs.dirs in the configuration folder can move Pictures, Music
        // and the rest elsewhere. Pointing this into the scratch home keeps the real user's
        // settings from leading the browser out of it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.file(QStringLiteral(".config"))));
        QDir root(home.path());
        root.mkpath(QStringLiteral("Pictures/Trips/.cache"));
        // The application's data folder lies beside Trips, so the listing of subfolders has
        // something to leave out. Videos is not made, which leaves two roots.
        root.mkpath(QStringLiteral("Pictures/org.fenmoor.Fenmoor"));
        root.mkpath(QStringLiteral("Music"));
        // A known size with a simple ratio, so the thumbnail's size can be foretold: 320 by 200
        // becomes 160 by 100.
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::green);
        picture.save(home.file(QStringLiteral("Pictures/Trips/beach.png")));
        // Each file stands for one rule: a type that is not media, a hidden picture, and a sound.
        // All hold a single byte, so song.mp3 must be listed without being playable.
        for (const char* name :
            {"Pictures/Trips/notes.txt", "Pictures/Trips/.secret.png", "Music/song.mp3"}) {
            QFile f(home.file(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        // qgetenv gives an empty array both for an unset variable and for an empty one. Both are
        // put back as unset, since setting an empty value would leave a variable that may not have
        // been there before.
        if (oldConfig.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig);
        }
    }
};

TEST_F(MediaBrowserHome, ListsTheExistingRootsAndOnlyTheirMediaFiles)
{
    const auto roots = MediaBrowserViewController::roots();
    ASSERT_EQ(roots.size(), 2u) << "no Videos folder, no Movies root";
    EXPECT_EQ(roots[0].title, QStringLiteral("Pictures"));
    EXPECT_EQ(roots[1].title, QStringLiteral("Music"));
    EXPECT_EQ(MediaBrowserViewController::subfolders(home.file(QStringLiteral("Pictures"))),
        QStringList {home.file(QStringLiteral("Pictures/Trips"))})
        << "hidden folders and the application's data folder stay out";

    MediaBrowserViewController browser;
    browser.resize(470, 600);
    browser.show();
    // With 0 and 1 the files shown are those of Pictures/Trips, a subfolder of the first root. The
    // tests further down pass 0 and 0 and get the root itself.
    browser.initialyExpandMainItem(0, 1, 0.4);
    auto* model = browser.model();
    // The folders are read off the GUI thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1 && !browser.isBusy(); }, 30000));
    EXPECT_EQ(model->pathAt(0), home.file(QStringLiteral("Pictures/Trips/beach.png")));
    // Rows come first and their pictures later, so an idle browser with a full list can still have
    // a null thumbnail here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->thumbnailAt(0).isNull(); }, 10000));
    const QImage thumb = model->thumbnailAt(0);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(160, 100)) << "read at thumbnail size";

    // mimeData hands a new object to its caller, so the test must own it.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> {QUrl::fromLocalFile(model->pathAt(0))});

    browser.folderTree()->setCurrentItem(browser.folderTree()->topLevelItem(1));
    // This wait works only if the browser counts as busy as soon as the choice changes. Otherwise
    // the rows of Trips would be read below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isBusy(); }, 30000));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->pathAt(0), home.file(QStringLiteral("Music/song.mp3")));
}

// Photos (wide, tall) and a sound in one folder of the browser, its thumbnails made.
class MediaBrowserTiles : public MediaBrowserHome {
protected:
    // Made in SetUp, after the photos are on disk. As a member of the derived class it is
    // destroyed before the base's scratch home.
    std::unique_ptr<MediaBrowserViewController> browser;
    // Points into the browser, so it is good only while the browser lives.
    RecordImageBrowserView* files = nullptr;

    void SetUp() override
    {
        // The base goes first: it moves HOME and makes Pictures/Trips, where the photos below are
        // saved.
        MediaBrowserHome::SetUp();
        // Ratios of 8:3, 3:8 and 4:3. Whatever the icon's shape, some of them cannot fill it, and
        // the tile must still behave as a whole.
        const struct {
            const char* name;
            QSize size;
        } photos[] = {{"wide.png", {800, 300}}, {"tall.png", {300, 800}}, {"plain.png", {640, 480}}};
        for (const auto& photo : photos) {
            QImage picture(photo.size, QImage::Format_RGB32);
            picture.fill(QColor(20, 120, 60));
            ASSERT_TRUE(picture.save(home.file(QStringLiteral("Pictures/Trips/") + photo.name)));
        }
        browser = std::make_unique<MediaBrowserViewController>();
        browser->resize(470, 600);
        browser->show();
        files = browser->filesView();
        // Laid out as the listing comes in, before the thumbnails arrive, as with a
        // folder of large photos.
        int laidOutWithPictures = -1;
        const auto laidOut
            = QObject::connect(browser->model(), &RecordBrowserModel::listingApplied, files, [&] {
                  // The value below zero means no layout has been made yet, so only the first
                  // listing that has rows is taken. It then becomes the number of thumbnails ready
                  // at that moment.
                  if (laidOutWithPictures < 0 && browser->model()->rowCount() > 0) {
                      files->doItemsLayout();
                      laidOutWithPictures = browser->model()->cachedThumbnails();
                  }
              });
        browser->initialyExpandMainItem(0, 1, 0.4);
        // The result is kept, not asserted at once, because a failed assertion would leave SetUp
        // with the connection alive and its lambda holding a reference to a dead local. The
        // disconnect has to come first.
        const bool listed = QTest::qWaitFor([&] { return laidOutWithPictures >= 0; }, 30000);
        QObject::disconnect(laidOut);
        ASSERT_TRUE(listed);
        // Zero proves that the layout really came before any picture. With one already cached, the
        // tests below would no longer cover that case.
        ASSERT_EQ(laidOutWithPictures, 0);
        // Every photo's picture (the sound has none).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                int pictures = 0;
                for (int row = 0; row < browser->model()->rowCount(); ++row) {
                    pictures += browser->model()->thumbnailAt(row).isNull() ? 0 : 1;
                }
                // Four are beach.png from the base fixture and the three photos made here. Nothing
                // may be pending either, so no late picture changes the tiles during a test.
                return pictures == 4 && browser->model()->pendingThumbnails() == 0;
            },
            30000));
        // Lets updates still in the queue run before a test measures or grabs the view.
        QCoreApplication::processEvents();
    }
};

TEST_F(MediaBrowserTiles, TheWholeTileIsItsHitAreaAndShowsItsName)
{
    const QSize grid = files->gridSize();
    const QSize icon = files->iconSize();
    const QImage shown = files->viewport()->grab().toImage();
    // Keeps the loop below from passing on an empty or short list.
    ASSERT_GE(browser->model()->rowCount(), 4);
    for (int row = 0; row < browser->model()->rowCount(); ++row) {
        const QModelIndex index = browser->model()->index(row);
        SCOPED_TRACE(browser->model()->pathAt(row).toStdString());
        const QRect tile = files->visualRect(index);
        // The picture and the title fit the tile's place in the grid, the title under the
        // picture.
        EXPECT_LE(tile.height(), grid.height());
        EXPECT_LE(tile.width(), grid.width());
        // Half a line of text beyond the icon's height is the least that shows the tile has kept
        // room for a title.
        EXPECT_GT(tile.height(), icon.height() + files->fontMetrics().height() / 2);
        // Presses anywhere on it, also low on the title, take the tile.
        for (const double down : {0.1, 0.5, 0.75, 0.9}) {
            // Counted from the tile's top along its middle: in a tile 200 high, 0.9 gives a point
            // 180 below the top, well down in the title.
            const QPoint at(tile.center().x(), tile.top() + static_cast<int>(tile.height() * down));
            EXPECT_EQ(files->indexAt(at), index) << down;
        }
        // The name is drawn: light text under the picture.
        int light = 0;
        // Starts two pixels below the icon, to keep the picture's own edge out of the count.
        for (int y = tile.top() + icon.height() + 2; y <= tile.bottom(); ++y) {
            for (int x = tile.left(); x <= tile.right(); ++x) {
                // Tile positions are in logical pixels but the grab is in device pixels, so the
                // point is scaled: at a ratio of 2, (10, 20) is read at (20, 40).
                const QColor c = shown.pixelColor(QPoint(x, y) * shown.devicePixelRatio());
                // The photos cannot pass for text: the dark green has a lightness of (120 + 20) /
                // 2 = 70 and the pure green of beach.png 127, both under 170.
                light += c.lightness() > 170 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 10) << "no name under the picture";
    }
}

// The browser while it runs, in a scratch home whose media folders are made and filled
// by the test: what arrives, goes or is made after the browser is shown.
class MediaBrowserFollows : public ::testing::Test {
protected:
    fmtest::ScratchHome home;
    // Milliseconds, as an upper limit. A wait ends as soon as its condition holds, so the length
    // costs time only when a test fails.
    static constexpr int kBound = 30000;

    QString at(const char* name) const { return home.file(QString::fromLatin1(name)); }

    // Names in row order, so comparing them checks the sorting as well as the content.
    static QStringList names(const RecordBrowserModel& model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out << QFileInfo(model.pathAt(row)).fileName();
        }
        return out;
    }
    // Takes the children of the given item, or the roots when there is none. It goes one level
    // deep and does not open anything.
    static QStringList titles(const QTreeWidget& tree, const QTreeWidgetItem* parent = nullptr)
    {
        QStringList out;
        const int count = parent ? parent->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            out << (parent ? parent->child(i) : tree.topLevelItem(i))->text(0);
        }
        return out;
    }
    // Searches the top level only, since the match is not recursive. Gives null when no root has
    // that title.
    static QTreeWidgetItem* root(const QTreeWidget& tree, const QString& title)
    {
        const auto found = tree.findItems(title, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Lists `names` with a thumbnail for each file that gives one (none on its way).
    static bool lists(const RecordBrowserModel& model, const QStringList& wanted, int withPictures)
    {
        // False while a thumbnail is on its way, so a wait on this cannot end on a half-made list.
        if (names(model) != wanted || model.pendingThumbnails() > 0) {
            return false;
        }
        int pictures = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            pictures += model.thumbnailAt(row).isNull() ? 0 : 1;
        }
        // An exact count, so a picture too many fails too: a lone sound is expected with 0.
        return pictures == withPictures;
    }
    // A photo made elsewhere and copied in, as a file manager copies.
    void copyPhotoIn(const QString& target, const QColor& colour, const QSize& size = {640, 480})
    {
        // Made in the home's own folder, outside the media folders, so the browser meets only the
        // copy. The suffix is the target's because save picks the format from it.
        const QString made = home.file(QStringLiteral("made.") + QFileInfo(target).suffix());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(made));
        // QFile::copy does not overwrite, so the target must be a new name. A failure here leaves
        // only this helper; the calling test runs on.
        ASSERT_TRUE(QFile::copy(made, target)) << target.toStdString();
        QFile::remove(made);
    }
    // The image must not be null. Callers compare with wide margins, such as over 200, because
    // JPEG and video change colours slightly.
    static QColor centre(const QImage& image)
    {
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

TEST_F(MediaBrowserFollows, FilesCopiedInWhileItIsShownAppearAndRemovedOnesGo)
{
    for (const char* folder : {"Pictures", "Videos", "Music"}) {
        ASSERT_TRUE(QDir().mkpath(at(folder)));
    }
    // A one-second film, blue throughout, so its first frame can be told by colour.
    const QString movie = fmtest::cachedFixture(QStringLiteral("media-browser-movie.mp4"),
        {"-f", "lavfi", "-i", "color=c=blue:s=160x90:d=1:r=10", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    const QString song = fmtest::cachedFixture(QStringLiteral("media-browser-song.wav"),
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "1"});
    // Checked before the copies, so that a fixture that was not made is not mistaken for a browser
    // that missed a file.
    ASSERT_FALSE(movie.isEmpty());
    ASSERT_FALSE(song.isEmpty());

    UniversalMediaViewController panel(nullptr, nullptr);
    // Asked for before the panel is shown and before the media tab is chosen, so the request has
    // to last until then.
    panel.initialyExpandMainItem(0, 0, 0.4);
    panel.resize(480, 700);
    panel.show();
    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    MediaBrowserViewController* browser = panel.mediaBrowser();
    RecordBrowserModel* model = browser->model();
    QTreeWidget* tree = browser->folderTree();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The Videos folder appears under the title Movies. The wait also covers the choice
            // and the listing, so the copies below are seen as changes and not by the first read.
            return titles(*tree) == QStringList {"Pictures", "Movies", "Music"}
            && tree->currentItem() == tree->topLevelItem(0) && !browser->isBusy();
        },
        kBound));
    EXPECT_EQ(model->rowCount(), 0);

    // Photos, a movie and music copied in while the browser shows the empty Pictures.
    copyPhotoIn(at("Pictures/a red.jpg"), Qt::red);
    copyPhotoIn(at("Pictures/b green.png"), Qt::green);
    copyPhotoIn(at("Pictures/c blue.jpg"), Qt::blue);
    ASSERT_TRUE(QFile::copy(movie, at("Videos/Trip.mp4")));
    ASSERT_TRUE(QFile::copy(song, at("Music/Song.wav")));
    // The movie and the sound were copied in as well, but this compares the whole list, so they
    // must not turn up under Pictures.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lists(*model, {"a red.jpg", "b green.png", "c blue.jpg"}, 3);
        },
        kBound))
        << names(*model).join(", ").toStdString() << ", " << model->pendingThumbnails() << " on their way";
    EXPECT_GT(centre(model->thumbnailAt(0)).red(), 200);
    EXPECT_GT(centre(model->thumbnailAt(1)).green(), 200);

    tree->setCurrentItem(root(*tree, QStringLiteral("Movies")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(*model, {"Trip.mp4"}, 1); }, kBound))
        << names(*model).join(", ").toStdString();
    EXPECT_GT(centre(model->thumbnailAt(0)).blue(), 200) << "the movie's first frame";
    tree->setCurrentItem(root(*tree, QStringLiteral("Music")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(*model, {"Song.wav"}, 0); }, kBound))
        << names(*model).join(", ").toStdString();
    // The null thumbnail and the icon go together: the decoration must give something even where
    // no picture can be made.
    EXPECT_FALSE(model->index(0).data(Qt::DecorationRole).isNull()) << "a sound shows its icon";

    // Back on the photos, one chosen: a photo removed and another added change only their
    // own rows; the chosen one stays chosen and the others keep the pictures made.
    tree->setCurrentItem(root(*tree, QStringLiteral("Pictures")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lists(*model, {"a red.jpg", "b green.png", "c blue.jpg"}, 3);
        },
        kBound));
    RecordImageBrowserView* files = browser->filesView();
    // Row 1 is the green photo. When the red one above it goes, it moves to row 0, so the choice
    // is checked by path further down.
    files->selectionModel()->select(model->index(1), QItemSelectionModel::ClearAndSelect);
    // The key follows the image's data: copies share it, but a picture decoded again gets a new
    // one even with equal pixels. The blue photo is at row 2 now and at row 1 after the removal.
    const qint64 bluePicture = model->thumbnailAt(2).cacheKey();
    // Attached just before the change. A reset would drop the selection, so rows have to be taken
    // out and put in one by one.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(QFile::remove(at("Pictures/a red.jpg")));
    copyPhotoIn(at("Pictures/d yellow.jpg"), Qt::yellow);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lists(*model, {"b green.png", "c blue.jpg", "d yellow.jpg"}, 3);
        },
        kBound))
        << names(*model).join(", ").toStdString();
    EXPECT_EQ(files->selectedPaths().join(", ").toStdString(), at("Pictures/b green.png").toStdString());
    EXPECT_EQ(model->thumbnailAt(1).cacheKey(), bluePicture) << "an unchanged photo's picture was made again";
    EXPECT_EQ(resets.count(), 0) << "the whole list was put up again";

    // Another tab and back: the same files.
    panel.switchToMediaBrowserType(UniversalMediaViewController::Projects);
    // Removed while the browser's page is hidden, so coming back must show the folder as it is
    // now, not as it was left.
    ASSERT_TRUE(QFile::remove(at("Pictures/d yellow.jpg")));
    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return lists(*model, {"b green.png", "c blue.jpg"}, 2);
        },
        kBound))
        << names(*model).join(", ").toStdString();
}

TEST_F(MediaBrowserFollows, FoldersMadeAfterTheStartJoinTheTreeAndRemovedOnesLeaveIt)
{
    // Only Music at the start: the opening chooses it.
    ASSERT_TRUE(QDir().mkpath(at("Music")));
    ASSERT_TRUE(QFile::copy(fmtest::cachedFixture(QStringLiteral("media-browser-song.wav"),
                                {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-ac", "1"}),
        at("Music/Song.wav")));
    MediaBrowserViewController browser;
    browser.resize(470, 600);
    browser.show();
    // The same arguments open Music here, since position 0 counts the roots that exist.
    browser.initialyExpandMainItem(0, 0, 0.4);
    QTreeWidget* tree = browser.folderTree();
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return titles(*tree) == QStringList {"Music"} && names(*model).size() == 1; }, kBound));
    EXPECT_EQ(tree->currentItem(), root(*tree, QStringLiteral("Music")));

    // Pictures made now, with a photo: it takes its place first, and the choice stays.
    ASSERT_TRUE(QDir().mkpath(at("Pictures")));
    copyPhotoIn(at("Pictures/beach.jpg"), Qt::cyan);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return titles(*tree) == QStringList {"Pictures", "Music"};
        },
        kBound))
        << titles(*tree).join(", ").toStdString();
    // Music has moved from position 0 to 1, so the choice must follow the item and not its
    // position.
    EXPECT_EQ(tree->currentItem(), root(*tree, QStringLiteral("Music")));
    EXPECT_EQ(names(*model), QStringList {"Song.wav"});
    // This item, and that of Trips below, is used across several waits. The tree must therefore
    // add and remove single items; rebuilding it would leave these pointers dangling.
    QTreeWidgetItem* pictures = root(*tree, QStringLiteral("Pictures"));
    tree->setCurrentItem(pictures);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(*model, {"beach.jpg"}, 1); }, kBound))
        << names(*model).join(", ").toStdString();

    // Opened, its subfolders follow too: one made, then one removed.
    pictures->setExpanded(true);
    // Trips is made before Album but expected after it, so the order is by name and not by time.
    ASSERT_TRUE(QDir().mkpath(at("Pictures/Trips")));
    ASSERT_TRUE(QDir().mkpath(at("Pictures/Album")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return titles(*tree, pictures) == QStringList {"Album", "Trips"};
        },
        kBound))
        << titles(*tree, pictures).join(", ").toStdString();
    ASSERT_TRUE(QDir(at("Pictures/Album")).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(*tree, pictures) == QStringList {"Trips"}; }, kBound))
        << titles(*tree, pictures).join(", ").toStdString();
    QTreeWidgetItem* trips = pictures->child(0);
    trips->setExpanded(true);
    // Opening Trips may start a read of it. Waiting that out means Day 1 has to be noticed as a
    // change and cannot just be part of the first read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isBusy(); }, kBound));
    ASSERT_TRUE(QDir().mkpath(at("Pictures/Trips/Day 1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(*tree, trips) == QStringList {"Day 1"}; }, kBound))
        << titles(*tree, trips).join(", ").toStdString();

    // Pictures removed while shown: its root goes, and so do its files.
    ASSERT_TRUE(QDir(at("Pictures")).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(*tree) == QStringList {"Music"}; }, kBound))
        << titles(*tree).join(", ").toStdString();
    // The test chooses nothing here: with the shown root gone, the browser has to move to Music by
    // itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return names(*model) == QStringList {"Song.wav"}; }, kBound))
        << names(*model).join(", ").toStdString();
}

TEST_F(MediaBrowserFollows, WithNoRootAtTheStartTheFirstOneMadeIsOpened)
{
    MediaBrowserViewController browser;
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    // Having no root must end in an idle browser, not one that stays busy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.isBusy(); }, kBound));
    EXPECT_EQ(browser.folderTree()->topLevelItemCount(), 0);

    ASSERT_TRUE(QDir().mkpath(at("Pictures")));
    copyPhotoIn(at("Pictures/first.png"), Qt::magenta);
    // The opening asked for at the start still counts, so the new root is chosen and its files
    // listed without another call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(*browser.model(), {"first.png"}, 1); }, kBound))
        << names(*browser.model()).join(", ").toStdString();
    EXPECT_EQ(browser.folderTree()->currentItem(), browser.folderTree()->topLevelItem(0));
}

// A copy still going on when the folder is listed: the folder's watch hears no writes
// into the file, yet the photo gets its whole picture once the copy has ended.
TEST_F(MediaBrowserFollows, APhotoListedHalfCopiedGetsItsWholePicture)
{
    ASSERT_TRUE(QDir().mkpath(at("Pictures")));
    MediaBrowserViewController browser;
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    RecordBrowserModel* model = browser.model();
    // The empty folder is chosen and read first, so the half-written file comes in later as a
    // change.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return browser.folderTree()->currentItem() && !browser.isBusy(); }, kBound));

    // Green above, red below: half the file gives no red.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::green);
    for (int y = 300; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            picture.setPixelColor(x, y, Qt::red);
        }
    }
    // Encoded in memory so that the finished file can be written out in two parts.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG", 90));
    // Samples two pixels above the lower edge, the part of the picture that is stored last in the
    // file.
    const auto bottom
        = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() - 2); };

    QFile copy(at("Pictures/photo.jpg"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    // The division rounds down and the second write starts from the same value, so the parts meet
    // exactly: 10000 bytes would go as 3333 and 6667.
    ASSERT_EQ(copy.write(bytes.left(bytes.size() / 3)), bytes.size() / 3);
    // Without the flush the bytes could stay in QFile's buffer, and the browser would find an
    // empty file. The file stays open, as in a copy still running.
    ASSERT_TRUE(copy.flush());
    // No thumbnail pending means the first attempt is over, so what is read next is its result.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return names(*model) == QStringList {"photo.jpg"} && model->pendingThumbnails() == 0; },
        kBound));
    const QImage partial = model->thumbnailAt(0);
    // A cut-off JPEG may give no picture or one with its lower part missing. Both will do, as long
    // as the red has not arrived.
    EXPECT_TRUE(partial.isNull() || bottom(partial).red() < 200);

    ASSERT_EQ(copy.write(bytes.mid(bytes.size() / 3)), bytes.size() - bytes.size() / 3);
    copy.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = model->thumbnailAt(0);
            // Both colours are needed: white would pass on red alone, and a grey filling fails on
            // it.
            return !shown.isNull() && bottom(shown).red() > 200 && bottom(shown).green() < 80;
        },
        kBound))
        << "the photo kept the picture of its first third";
}

} // namespace
