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
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QColor labelColour(UniversalMediaViewController& panel, int type)
{
    return panel.tabLabel(type)->palette().color(QPalette::WindowText);
}

TEST(MediaPanel, TabsFollowTheChoiceAndReChoosingChangesNothing)
{
    FakeProjectList store;
    store.add(1, QStringLiteral("One"));
    UniversalMediaViewController panel(nullptr, nullptr);
    panel.vCtrlProjectInfoBrowserController()->setDataSource(&store);
    panel.resize(480, 600);
    panel.show();

    EXPECT_EQ(panel.enumMediaBrowserType(), UniversalMediaViewController::Projects) << "starts on projects";
    EXPECT_EQ(UniversalMediaViewController::tabImageName(0, true), QStringLiteral("TopMedia2.png"));
    EXPECT_EQ(UniversalMediaViewController::tabImageName(3, false), QStringLiteral("TopProject.png"));

    for (int type : {1, 2, 0, 3}) {
        const int reloads = store.countCalls;
        panel.switchToMediaBrowserType(type);
        EXPECT_EQ(panel.enumMediaBrowserType(), type);
        for (int other = 0; other < 4; ++other) {
            const bool chosen = other == type;
            EXPECT_EQ(panel.tabBack(other)->isChoose_(), chosen) << type << " " << other;
            EXPECT_EQ(labelColour(panel, other), chosen ? QColor(72, 88, 241) : QColor(183, 183, 183));
            EXPECT_EQ(panel.page(other)->isVisible(), chosen);
        }
        EXPECT_EQ(store.countCalls > reloads, type == 3) << "only the projects tab reloads the list";
    }

    // The chosen tab again, projects included: nothing changes, nothing reloads.
    const int reloads = store.countCalls;
    const QImage before = panel.tabButton(3)->icon().pixmap(24).toImage();
    panel.switchToMediaBrowserType(3);
    QTest::mouseClick(panel.tabButton(3), Qt::LeftButton);
    EXPECT_EQ(store.countCalls, reloads);
    EXPECT_EQ(panel.tabButton(3)->icon().pixmap(24).toImage(), before);
    panel.switchToMediaBrowserType(7);
    EXPECT_EQ(panel.enumMediaBrowserType(), 3);

    // A click on a tab's label chooses it too.
    QTest::mouseClick(panel.tabLabel(1), Qt::LeftButton);
    EXPECT_EQ(panel.enumMediaBrowserType(), 1);
}

TEST(MediaPanel, TheProjectListShowsTheRealStoreAndARowGoesOnlyWhenItsFolderDoes)
{
    fmtest::TempDir home;
    const QString projects = home.file(QStringLiteral("ProjectInfo"));
    ProjectStore store;
    fmtest::FakeAsker asker;
    UniversalMediaViewController panel(&store, &asker);
    panel.resize(480, 600);
    panel.show();
    store.updateProjectInfoDirecotry(projects);
    auto* list = panel.vCtrlProjectInfoBrowserController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_TRUE(list->rows()[0]->isApplied());
    EXPECT_EQ(list->rows()[0]->edtInfoName()->text(), QStringLiteral("New Project"));

    // A second project, one second later by the store's clock.
    store.setClock([] { return QDateTime::currentDateTime().addSecs(5); });
    ASSERT_TRUE(store.createProject());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
    ASSERT_EQ(list->rows().size(), 2u);
    EXPECT_TRUE(list->rows()[0]->isApplied());
    EXPECT_FALSE(list->rows()[1]->isApplied());

    // The old project's folder cannot go (its folder is held read-only): its row stays.
    const auto older = list->rows()[1]->oProjectInfo();
    const QString olderFolder = ProjectFolder::projectPath(projects, older->strProjectCreationDate());
    ASSERT_TRUE(QFile::exists(olderFolder));
    if (::geteuid() != 0) {
        QFile::setPermissions(projects, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        asker.answers = {QStringLiteral("YES")};
        QTest::keyClick(list->rows()[1], Qt::Key_Delete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
        EXPECT_EQ(list->rows().size(), 2u);
        QFile::setPermissions(
            projects, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    asker.answers = {QStringLiteral("YES")};
    const size_t asked = asker.asked.size();
    QTest::keyClick(list->rows()[1], Qt::Key_Delete);
    EXPECT_EQ(asker.asked.size(), asked + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isBusy(); }, 10000));
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_FALSE(QFile::exists(olderFolder));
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
        oldHome = qgetenv("HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.file(QStringLiteral(".config"))));
        QDir root(home.path());
        root.mkpath(QStringLiteral("Pictures/Trips/.cache"));
        root.mkpath(QStringLiteral("Pictures/org.fenmoor.Fenmoor"));
        root.mkpath(QStringLiteral("Music"));
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(Qt::green);
        picture.save(home.file(QStringLiteral("Pictures/Trips/beach.png")));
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
    browser.initialyExpandMainItem(0, 1, 0.4);
    auto* model = browser.model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->pathAt(0), home.file(QStringLiteral("Pictures/Trips/beach.png")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pendingThumbnails() == 0; }, 10000));
    const QImage thumb = model->thumbnailAt(0);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(160, 100)) << "read at thumbnail size";

    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> {QUrl::fromLocalFile(model->pathAt(0))});

    browser.folderTree()->setCurrentItem(browser.folderTree()->topLevelItem(1));
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->pathAt(0), home.file(QStringLiteral("Music/song.mp3")));
}

// Photos (wide, tall) and a sound in one folder of the browser, its thumbnails made.
class MediaBrowserTiles : public MediaBrowserHome {
protected:
    std::unique_ptr<MediaBrowserViewController> browser;
    RecordImageBrowserView* files = nullptr;

    void SetUp() override
    {
        MediaBrowserHome::SetUp();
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
        browser->initialyExpandMainItem(0, 1, 0.4);
        files = browser->filesView();
        // Laid out before the thumbnails arrive, as with a folder of large photos.
        files->doItemsLayout();
        ASSERT_GT(browser->model()->pendingThumbnails(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser->model()->pendingThumbnails() == 0; }, 10000));
        QCoreApplication::processEvents();
    }
};

TEST_F(MediaBrowserTiles, TheWholeTileIsItsHitAreaAndShowsItsName)
{
    const QSize grid = files->gridSize();
    const QSize icon = files->iconSize();
    const QImage shown = files->viewport()->grab().toImage();
    ASSERT_GE(browser->model()->rowCount(), 4);
    for (int row = 0; row < browser->model()->rowCount(); ++row) {
        const QModelIndex index = browser->model()->index(row);
        SCOPED_TRACE(browser->model()->pathAt(row).toStdString());
        const QRect tile = files->visualRect(index);
        // The picture and the title fit the tile's place in the grid, the title under the
        // picture.
        EXPECT_LE(tile.height(), grid.height());
        EXPECT_LE(tile.width(), grid.width());
        EXPECT_GT(tile.height(), icon.height() + files->fontMetrics().height() / 2);
        // Presses anywhere on it, also low on the title, take the tile.
        for (const double down : {0.1, 0.5, 0.75, 0.9}) {
            const QPoint at(tile.center().x(), tile.top() + static_cast<int>(tile.height() * down));
            EXPECT_EQ(files->indexAt(at), index) << down;
        }
        // The name is drawn: light text under the picture.
        int light = 0;
        for (int y = tile.top() + icon.height() + 2; y <= tile.bottom(); ++y) {
            for (int x = tile.left(); x <= tile.right(); ++x) {
                const QColor c = shown.pixelColor(QPoint(x, y) * shown.devicePixelRatio());
                light += c.lightness() > 170 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 10) << "no name under the picture";
    }
}

} // namespace
