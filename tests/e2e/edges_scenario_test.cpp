// The application's edges as a person meets them: the busy window over the main window
// while a 500-clip project is saved and opened again; the menu bar's export items, off
// while there is nothing to export and each opening the export window for its target; a
// recorded video brought into the media panel's video recordings page, which is shown;
// the window's size, kept through every editor.
#include "support/widgets/show_window.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts the busy window's appearances and notes whether it stood over the main window,
// window-modal, each time it came up.
class SheetWatch : public QObject {
public:
    // Both pointers are borrowed: the watch deletes neither widget, and `over` is only compared
    // with the sheet's parent, so it has to be the very window the sheet should belong to.
    explicit SheetWatch(BusyWindowSheet* sheet, QWidget* over)
        : sheet_(sheet)
        , over_(over)
    {
        // Qt hands the sheet's events to eventFilter() before the sheet sees them. It also drops
        // the filter when the watch is destroyed, so the sheet may outlive a watch made inside a
        // test.
        sheet_->installEventFilter(this);
    }
    int shown = 0;
    int hidden = 0;
    // Starts true and can only fall to false, since each appearance is and-ed in. One wrong
    // appearance therefore stays visible to a check made much later.
    bool alwaysOverTheWindow = true;

    // Clears the two counts only. alwaysOverTheWindow is kept, so a single check at the end of a
    // test covers the appearances before the reset as well.
    void reset() { shown = hidden = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == sheet_ && event->type() == QEvent::Show) {
            ++shown;
            alwaysOverTheWindow = alwaysOverTheWindow && sheet_->parentWidget() == over_
                && sheet_->windowModality() == Qt::WindowModal;
        } else if (watched == sheet_ && event->type() == QEvent::Hide) {
            ++hidden;
        }
        // Returning false lets the sheet go on to handle the event itself; true would swallow its
        // show and hide events.
        return false;
    }

private:
    BusyWindowSheet* sheet_;
    QWidget* over_;
};

class EdgesScenario : public ::testing::Test {
protected:
    // Declared before `show`, which takes its path: members are built in this order and destroyed
    // in reverse, so the window is gone before the folder is removed.
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
        // window() without checking the launch again.
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(show.launch());
    }
    MainWndController& window() const { return show.window(); }
    // Looked up afresh among the window's children on each call. It needs a launched window,
    // because findChild() gives null when there is no such child.
    MainWndExport& exporting() const { return *window().findChild<MainWndExport*>(); }
    UniversalMediaViewController& panel() const
    {
        return *qobject_cast<UniversalMediaViewController*>(window().mediaPanel());
    }
};

TEST_F(EdgesScenario, TheBusyWindowCoversTheWindowWhileA500ClipProjectSavesAndOpens)
{
    constexpr int kClips = 500;
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), kClips, QSize(96, 72));
    ASSERT_EQ(photos.size(), kClips);
    ASSERT_TRUE(show.importPhotos(photos, 600000));

    BusyWindowSheet* sheet = window().busySheet();
    ASSERT_NE(sheet, nullptr);
    // The watch starts after the import, so whatever the import showed is not in the counts for
    // the save.
    SheetWatch watch(sheet, &window());
    ProjectStore& store = window().projectStore();
    const QString name = QStringLiteral("Five Hundred");
    // The name is what the loop further down uses to find this project again among the stored
    // ones.
    store.didUpdateProjectName(store.appliedIndex(), name);
    ASSERT_TRUE(show.save(600000));
    // The sheet's last step is queued behind the store's end.
    ASSERT_TRUE(fmtest::spinUntil([&] { return !sheet->isVisible(); }, 5000));
    EXPECT_EQ(watch.shown, 1) << "the save showed no busy window";
    EXPECT_EQ(watch.hidden, 1);
    EXPECT_FALSE(sheet->isVisible());

    // The timeline has to be emptied first: with the 500 blocks still there, the later wait for
    // 500 blocks could be met before the opening had done anything.
    window().createProject();
    ASSERT_TRUE(fmtest::spinUntil([&] { return show.storeIdle() && show.photoBlocks() == 0; }, 60000));
    // Waits 100 ms beyond the opening's settling time, so that a busy window belonging to the new
    // project comes before the reset and is not counted for the opening.
    fmtest::spinFor(MainWndController::kOpeningSettleMs + 100);
    watch.reset();
    std::shared_ptr<ProjectInfoItem> saved;
    // The loop does not stop at a match, so if several projects had this name the last one listed
    // would be opened.
    for (int i = 0; i < store.numberOfProjectInfos(); ++i) {
        if (store.projectInfoOfIndex(i)->strProjectName() == name) {
            saved = store.projectInfoOfIndex(i);
        }
    }
    ASSERT_TRUE(saved);
    ASSERT_TRUE(store.willOpenProjectItem(saved));
    // Both conditions are needed: the store's idleness alone says nothing about the track, and the
    // block count alone says nothing about the store having finished.
    ASSERT_TRUE(fmtest::spinUntil([&] { return show.storeIdle() && show.photoBlocks() == kClips; }, 120000));
    // The sheet's last step is queued behind the store's end.
    ASSERT_TRUE(fmtest::spinUntil([&] { return !sheet->isVisible(); }, 5000));
    EXPECT_EQ(watch.shown, 1) << "the opening showed no busy window";
    EXPECT_EQ(watch.hidden, 1);
    // Covers the save and the opening together, as the reset between them left this flag alone.
    EXPECT_TRUE(watch.alwaysOverTheWindow);
}

TEST_F(EdgesScenario, TheMenuBarsExportItemsOpenTheExportWindowForTheirTargets)
{
    QMenu* menu = exporting().exportMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(window().menuBar()->actions().contains(menu->menuAction()));

    // Nothing on the timeline: every item is off when the menu opens.
    menu->popup(window().mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(fmtest::spinUntil([&] { return menu->isVisible(); }, 5000));
    // Counts through the share types, so it relies on their values running without a gap from the
    // DVD type to the YouTube type. The null check is fatal because the lines after it use the
    // action.
    for (int type = kExportShareDVD; type <= kExportShareYouTube; ++type) {
        ASSERT_NE(exporting().exportAction(type), nullptr);
        EXPECT_EQ(exporting().exportAction(type)->text(), fm::exporting::target(type)->menuTitle);
        EXPECT_FALSE(exporting().exportAction(type)->isEnabled()) << type;
    }
    // Closed here so that the popup after the import is a new opening of the menu, which is the
    // moment its items are expected to be brought up to date.
    menu->hide();

    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 2, QSize(320, 240));
    ASSERT_TRUE(show.importPhotos(photos));
    // The import's changes have to be worked off before the menu opens, or the items could be
    // judged against a timeline still on its way.
    ASSERT_TRUE(fmtest::spinUntil([&] { return window().pendingChanges() == 0; }, 10000));
    menu->popup(window().mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(fmtest::spinUntil([&] { return menu->isVisible(); }, 5000));
    for (int type = kExportShareDVD; type <= kExportShareYouTube; ++type) {
        EXPECT_TRUE(exporting().exportAction(type)->isEnabled()) << type;
    }
    menu->hide();

    ExportCoordinator& coordinator = exporting().coordinator();
    for (int type = kExportShareDVD; type <= kExportShareYouTube; ++type) {
        SCOPED_TRACE(type);
        // Fires the action directly, as choosing the item would, without a mouse click on the
        // popup.
        exporting().exportAction(type)->trigger();
        ExportWndController& exportWindow = coordinator.exportWindow();
        ASSERT_TRUE(fmtest::spinUntil([&] { return exportWindow.isVisible(); }, 10000));
        EXPECT_EQ(exportWindow.logic().shareType_(), type);
        EXPECT_EQ(coordinator.phase(), ExportCoordinator::Phase::Choosing);
        exportWindow.cancel();
        // The next pass waits for a visible export window; without this wait, the one still open
        // from this pass could satisfy it at once.
        ASSERT_TRUE(fmtest::spinUntil([&] { return !exportWindow.isVisible(); }, 5000));
        // The item saved the edited project first, as the Export button's menu does.
        ASSERT_TRUE(fmtest::spinUntil([&] { return show.storeIdle(); }, 60000));
        EXPECT_FALSE(window().isWindowModified());
    }
}

TEST_F(EdgesScenario, ARecordedVideoIsListedOnTheVideoRecordingsPageWhichIsShown)
{
    const QString clip = fmtest::makeClip(scratch.path(), 1);
    ASSERT_FALSE(clip.isEmpty());
    // The page must not be the chosen one already, or finding it chosen after the load would prove
    // nothing.
    ASSERT_NE(panel().enumMediaBrowserType(), UniversalMediaViewController::RecordVideo);

    window().loadRecordVideo(clip);

    // Checked with no event loop turn after the call, so the page has to be switched inside
    // loadRecordVideo() itself. Only the listing below is given time.
    EXPECT_EQ(panel().enumMediaBrowserType(), UniversalMediaViewController::RecordVideo);
    EXPECT_TRUE(panel().page(UniversalMediaViewController::RecordVideo)->isVisible());
    RecordBrowserModel* listed = panel().vCtrlRecordVideoBrowserController()->model();
    // Only file names are compared, because the listed file may lie in another folder than the
    // clip handed in; the folder has its own check afterwards.
    ASSERT_TRUE(fmtest::spinUntil(
        [&] {
            for (int row = 0; row < listed->rowCount(); ++row) {
                if (QFileInfo(listed->pathAt(row)).fileName() == QFileInfo(clip).fileName()) {
                    return true;
                }
            }
            return false;
        },
        10000));
    // absolutePath() drops the file name and absoluteFilePath() keeps the whole path, so a row
    // "/r/a.mp4" and a recordings folder "/r" both come out as "/r".
    EXPECT_EQ(QFileInfo(listed->pathAt(0)).absolutePath(),
        QFileInfo(panel().vCtrlRecordVideoBrowserController()->strRecordDirectoryPath()).absoluteFilePath());
}

TEST_F(EdgesScenario, AfterTheShowGetsShorterNoMusicIsDrawnPastItsEnd)
{
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 4, QSize(320, 240));
    ASSERT_TRUE(show.importPhotos(photos));
    const QString music = fmtest::makeMusic(scratch.path(), 120);
    ASSERT_FALSE(music.isEmpty());
    ASSERT_TRUE(show.importMusic(music));
    ASSERT_TRUE(fmtest::spinUntil([&] { return window().pendingChanges() == 0; }, 10000));

    QWidget* timeline = window().timeLineView();
    QWidget* photoView = window().tracks().photo->view();
    QWidget* musicView = window().tracks().music->view();
    // Converts the end of the photo line from the photo view's coordinates to the timeline's, so
    // that it can be compared with a music edge measured in another view. The length is cut to
    // whole pixels, hence the tolerance of 1 in the checks.
    const auto showEnd = [&] {
        return photoView->mapTo(timeline, QPoint(int(window().tracks().photo->getPhotoLinePixelLength()), 0))
            .x();
    };
    // The rightmost edge of the music clips that are not hidden, in the timeline's coordinates.
    // With no such clip it is 0, which fails the comparison instead of passing unnoticed.
    const auto musicEnd = [&] {
        int right = 0;
        for (ClipItemWidget* clip : musicView->findChildren<ClipItemWidget*>()) {
            if (!clip->isHidden()) {
                right = std::max(right, clip->mapTo(timeline, QPoint(clip->width(), 0)).x());
            }
        }
        return right;
    };
    // The two minutes of music were cut to the show at the import.
    const int before = showEnd();
    EXPECT_NEAR(musicEnd(), before, 1);

    // The last photo goes: the show is shorter, and so is the music as drawn.
    QList<PhotoBlockWidget*> blocks = photoView->findChildren<PhotoBlockWidget*>();
    ASSERT_EQ(blocks.size(), 4);
    // findChildren() promises no order along the track, so the last photo is the one with the
    // largest x. The count checked just before also keeps max_element() from returning end().
    PhotoBlockWidget* last
        = *std::max_element(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    // Acts on the selection, so the click on the last block has to come first.
    window().deleteSelection();
    ASSERT_TRUE(
        fmtest::spinUntil([&] { return show.photoBlocks() == 3 && window().pendingChanges() == 0; }, 10000));
    fmtest::spinFor(100);
    // Proves that the show really shrank, by more than 20 px: from 400 it would have to be under
    // 380. Otherwise the next check could pass with nothing moved.
    ASSERT_LT(showEnd(), before - 20);
    EXPECT_NEAR(musicEnd(), showEnd(), 1);
}

} // namespace

// The window keeps the size the person gave it through every editor, opened and closed
// again: the media panel comes back only once the editor in its place has gone (the two
// shown at once asked more height than the window had, and it grew from 770 to 806 px,
// its bottom off a 1400 x 800 screen).
TEST_F(EdgesScenario, TheWindowKeepsItsSizeThroughEveryEditor)
{
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 2, QSize(640, 480));
    const QString music = fmtest::makeMusic(scratch.path(), 5);
    ASSERT_FALSE(photos.isEmpty());
    ASSERT_FALSE(music.isEmpty());
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.addText());
    ASSERT_TRUE(show.importMusic(music));
    const QSize given(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    // Resized only after the imports, so the size under test is the one given to a window that
    // already holds a photo, a title and music.
    window().resize(given);
    fmtest::spinFor(100);
    ASSERT_EQ(window().size(), given);

    EditCoordinator& edit = window().editCoordinator();
    // Chooses an item, opens its editor, measures, closes it and measures again. An ASSERT inside
    // the lambda leaves only the lambda, so a failure with one editor does not keep the next from
    // being tried.
    const auto editAndClose = [&](const char* what, int kind, const std::function<void()>& choose) {
        SCOPED_TRACE(what);
        choose();
        ASSERT_TRUE(fmtest::spinUntil([&] { return edit.chooseItemType() == kind; }, 5000));
        edit.editItem();
        ASSERT_TRUE(edit.isEditing());
        // The size is read only after the work thread's results and the layouts they cause have
        // had time to arrive, since late content could still push the window larger.
        fmtest::drainWorkThread();
        fmtest::spinFor(100);
        EXPECT_EQ(window().size(), given) << "while editing";
        edit.editItem(); // Edit again closes it
        ASSERT_FALSE(edit.isEditing());
        fmtest::spinFor(100);
        EXPECT_EQ(window().size(), given) << "once closed";
    };
    QList<PhotoBlockWidget*> blocks = window().tracks().photo->view()->findChildren<PhotoBlockWidget*>();
    ASSERT_FALSE(blocks.isEmpty());
    editAndClose("a photo", kTimelineItemSingleBlock, [&] {
        QList<PhotoCellWidget*> cells = blocks.front()->findChildren<PhotoCellWidget*>();
        ASSERT_FALSE(cells.isEmpty());
        QTest::mouseClick(cells.front(), Qt::LeftButton, {}, cells.front()->rect().center());
    });
    editAndClose("a title", kTimelineItemText, [&] {
        QWidget* track = window().tracks().text->view();
        // Probes the middle of the track every 10 px, at x = 10, 20, 30 and so on, and clicks the
        // first child widget it meets.
        for (int x = 10; x < track->width(); x += 10) {
            if (QWidget* c = track->childAt(x, track->height() / 2); c && c != track) {
                QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
                return;
            }
        }
        ADD_FAILURE() << "no title on the text track";
    });
    editAndClose("the music", kTimelineItemAudio, [&] {
        const auto clips = window().tracks().music->musicLine()->aryMusicItems();
        ASSERT_FALSE(clips.empty());
        // Calls the clip's own mouse-down handler instead of sending a click. The cast relies on
        // the line's items being MusicItemView objects.
        std::dynamic_pointer_cast<MusicItemView>(clips.front())->mouseDownDoEvent(Qt::NoModifier);
    });
}
