// The main window with spy tracks: its parts and layout, the close prompt (closing, Quit,
// a failing save), opening a project, zoom, the debounces, delete, the output size, the
// hidden video-sound track, the preview's button and reports, the library's slide.
#include "app/app_fakes.h"
#include "store/store_fixtures.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/ExportController/CustomExportSizeWndController.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/View/Input/ZoomBackView.h"
#include "Fenmoor/Source/View/Look/FocusRing.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Ruler/TimeShowView.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "Fenmoor/Source/WndController/MainWnd/StripRows.h"
#include "platform/foundation/SharedState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    apptest::SpyTracks spies;
    std::shared_ptr<storetest::FaultyFileSystem> files = std::make_shared<storetest::FaultyFileSystem>();
    std::unique_ptr<MainWndController> window;

    void SetUp() override { makeWindow(); }
    void makeWindow()
    {
        window.reset();
        auto& shared = fm::SharedState::instance();
        shared.reset();
        shared.g_TempPath.set(scratch.filePath("tmp"));
        QDir().mkpath(scratch.filePath("tmp"));
        MainWndController::Services services;
        services.asker = &asker;
        services.chooser = &chooser;
        services.tracks = [this](TimelineTrackDelegate& d) { return spies.make(d); };
        services.projectsFolder = scratch.filePath("ProjectInfo");
        services.projectFiles = files;
        window = std::make_unique<MainWndController>(services);
        window->resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
        window->show();
        window->windowDidLoad();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return !window->projectStore().isBusy() && window->projectStore().oCurrentProjectInfoItem();
            },
            5000));
        // The opening's own output-size and change passes settle first (their timers may
        // fire late on a busy machine).
        QTest::qWait(MainWndController::kOpeningSettleMs + 50);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->pendingChanges() == 0; }, 5000));
        ASSERT_FALSE(window->isWindowModified());
        spies.log.calls.clear();
    }
    void TearDown() override
    {
        window.reset();
        fm::SharedState::instance().reset();
    }
    void markEdited()
    {
        window->changeTheProject();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->isWindowModified(); }, 2000));
    }
    int yOf(QWidget* view) const { return view->mapTo(window->timeLineView(), QPoint(0, 0)).y(); }
};

TEST_F(MainWindowTest, HoldsEveryTrackAtItsPlaceWithTheEditorsClosed)
{
    QWidget* tracks = window->timeLineView();
    for (auto* port :
        {spies.photo->view(), spies.text->view(), spies.music->view(), spies.voiceover->view()}) {
        EXPECT_EQ(port->parentWidget(), tracks);
        EXPECT_TRUE(port->isVisible());
    }
    // y-up origins 120, 80, 40, 0: photo on top, voice-over at the bottom.
    EXPECT_LT(yOf(spies.photo->view()), yOf(spies.text->view()));
    EXPECT_LT(yOf(spies.text->view()), yOf(spies.music->view()));
    EXPECT_LT(yOf(spies.music->view()), yOf(spies.voiceover->view()));
    EXPECT_EQ(yOf(spies.voiceover->view()) + spies.voiceover->view()->height(), tracks->height());
    EXPECT_FALSE(spies.videoSound->view()->isVisible());

    EXPECT_FALSE(window->itemEditViewController()->isVisible());
    EXPECT_FALSE(window->editCoordinator().isEditing());
    EXPECT_TRUE(window->playShowView()->isVisible());
    EXPECT_FALSE(window->bIsQuartzVisible());
    EXPECT_EQ(window->vQuartzPreviewBackView()->geometry(), window->quartzFrame(false));
    EXPECT_FLOAT_EQ(window->zoomSlidView()->minValue_(), 0.4f);
}

TEST(MainWindowSize, TheLargeSizeNeedsAScreenOfAtLeast1400By800AndNoneStandsOutOfTheRoom)
{
    const struct {
        QSize available;
        QSize room; // the available area less the frame; none: not known
        QSize size;
    } cases[] = {
        {{1400, 800}, {}, {1350, 770}},
        {{1600, 900}, {}, {1350, 770}},
        {{1399, 800}, {}, {1180, 720}},
        {{1400, 799}, {}, {1180, 720}},
        // A frame that leaves too little room: fitting wins over the size.
        {{1400, 800}, {1398, 765}, {1350, 765}},
        {{1366, 728}, {1364, 703}, {1180, 703}},
        {{1024, 600}, {1022, 575}, {1022, 575}},
        {{971, 546}, {969, 530}, {969, 530}},
        {{1600, 900}, {1598, 875}, {1350, 770}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available.width() * 10000 + c.room.height());
        EXPECT_EQ(MainWndController::windowSizeForScreen(c.available, c.room), c.size);
    }
}

TEST_F(MainWindowTest, ShrinksTo1000By560WithEveryControlInItAndThePanelsScrolling)
{
    auto* panel = new UniversalMediaViewController(&window->projectStore(), &asker);
    window->setMediaPanel(panel);
    // Export stands in the strip as it does in the program.
    window->setExportAction([] {});
    const QSize smallest(MainWndController::kSmallestWidth, MainWndController::kSmallestHeight);
    // And smaller still, as a scaled small screen leaves it.
    window->resize(1180, 720);
    QApplication::processEvents();
    EXPECT_FALSE(window->stripRows()->isTwoRows()) << "the designed size holds the strip in one row";
    for (const QSize& size : {smallest, QSize(960, 500)}) {
        SCOPED_TRACE(size.height());
        window->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(window->size(), size);
        // Every control outside the media area lies whole inside the window.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // The buttons, the pop-ups and the strip's drawn controls (zoom, templates).
            const bool isControl = qobject_cast<QAbstractButton*>(control)
                || qobject_cast<QComboBox*>(control) || control == window->zoomSlidView()
                || control->accessibleName() == QLatin1String("Templates");
            if (!isControl || !control->isVisibleTo(window.get())
                || window->vMediaBrowserBackView()->isAncestorOf(control)) {
                continue;
            }
            const QRect place(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            // Nor squeezed below the size it is drawn for.
            const int drawnFor = control->minimumWidth() == control->maximumWidth()
                ? control->minimumWidth()
                : control->sizeHint().width();
            EXPECT_GE(place.width(), drawnFor) << control->accessibleName().toStdString();
            EXPECT_TRUE(window->rect().contains(place)) << control->accessibleName().toStdString();
        }
        // The media area's panels are never cut: they scroll.
        auto* scroll = window->vMediaBrowserBackView()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_GE(scroll->widget()->height(), scroll->widget()->minimumSizeHint().height());
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
            std::max(0, scroll->widget()->height() - scroll->viewport()->height()));
    }
}

TEST_F(MainWindowTest, TheClosePromptSavesQuitsOrStays)
{
    struct Case {
        const char* answer; // "" for no prompt expected
        bool edited;
        bool closes;
        bool saves;
    } cases[] = {
        {"", false, true, false},
        {"Cancel", true, false, false},
        {"Don't Save", true, true, false},
        {"Save", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        makeWindow();
        if (c.edited) {
            markEdited();
        }
        asker.asked.clear();
        asker.answers = {QString::fromLatin1(c.answer)};
        spies.log.calls.clear();
        QSignalSpy approved(window.get(), &MainWndController::closeApproved);
        window->close();
        if (c.saves) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return approved.count() > 0; }, 5000));
        } else {
            QTest::qWait(50);
        }
        EXPECT_EQ(approved.count(), c.closes ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !c.closes);
        EXPECT_EQ(spies.log.count("photo.save"), c.saves ? 1 : 0);
        if (c.edited) {
            ASSERT_EQ(asker.asked.size(), 1u);
            EXPECT_EQ(asker.asked[0].message, "Warning");
            EXPECT_EQ(asker.asked[0].informative,
                QString::fromUtf8(
                    "Do you want to save changes before closing? If you don\u2019t save, your changes will "
                    "be lost."));
            EXPECT_EQ(asker.asked[0].buttons, QStringList({"Save", "Don't Save", "Cancel"}));
        } else {
            EXPECT_TRUE(asker.asked.empty());
        }
    }
}

TEST_F(MainWindowTest, AFailingSaveKeepsTheWindowOpenAndSaysWhy)
{
    markEdited();
    files->readOnly = true;
    asker.answers = {QStringLiteral("Save")};
    QSignalSpy approved(window.get(), &MainWndController::closeApproved);
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asker.asked.size() >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(approved.count(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->bCanSaveNow());
    EXPECT_NE(asker.asked[1].message, "Warning"); // the store's alert naming the failure
}

TEST_F(MainWindowTest, QuitGoesThroughTheSamePrompt)
{
    markEdited();
    asker.answers = {QStringLiteral("Cancel")};
    window->activateWindow();
    EXPECT_EQ(window->quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    if (asker.asked.empty()) {
        window->quitAction()->trigger(); // no focus window on this platform: the menu's action
    }
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), "Warning");
    EXPECT_TRUE(window->isVisible());

    asker.answers = {QStringLiteral("Don't Save")};
    QSignalSpy approved(window.get(), &MainWndController::closeApproved);
    window->requestQuit();
    EXPECT_EQ(approved.count(), 1);
}

TEST_F(MainWindowTest, OpeningAppliesSizeAutoCropAndZoomBeforeTheTracksRead)
{
    auto record = window->projectStore().oCurrentProjectInfoItem();
    record->setSzProjectResolution(QSizeF(640, 360));
    record->setBKeepStandardRatio(false);
    record->setDSlideZoomValue(0.5);
    record->setStrProjectName(QStringLiteral("Holiday"));
    const QVariantMap tracks;
    window->willOpenProjectWith(&tracks);

    EXPECT_EQ(spies.photo->sizeAtRead, QSizeF(640, 360));
    EXPECT_FALSE(spies.photo->autoCropAtRead);
    EXPECT_FLOAT_EQ(spies.photo->zoomAtRead, 0.5f);
    const QStringList reads = spies.log.calls.filter(".read");
    EXPECT_EQ(reads, QStringList({"photo.read", "text.read", "music.read", "voiceover.read"}));
    EXPECT_EQ(window->popExportSize()->currentText(), "640*360");
    EXPECT_TRUE(window->windowTitle().startsWith("Holiday"));
    // The opening's own layout passes leave the project unedited, even when a busy machine
    // holds the GUI thread past their usual time before they run.
    QThread::msleep(MainWndController::kOpeningSettleMs + 200);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->pendingChanges() == 0; }, 5000));
    QTest::qWait(MainWndController::kOutputSizeDelayMs + MainWndController::kChangeQuietMs + 100);
    EXPECT_FALSE(window->isWindowModified());
    // A change of the person's right after still marks the window.
    markEdited();
}

TEST_F(MainWindowTest, ZoomKeepsThePlayHeadOnItsTime)
{
    spies.photo->seconds = 120;
    spies.slider->setPlayPixel_(333); // 6.66 s at zoom 1
    const float t = spies.photo->getTimeForScalePixel(spies.slider->playPixel_());
    for (float zoom : {0.4f, 0.73f, 1.0f}) {
        window->changeSlideZoomValue(zoom);
        const float x = spies.slider->playPixel_();
        EXPECT_NEAR(spies.photo->getScalePixelForTime(t), x, 1.0) << zoom;
        EXPECT_NEAR(spies.photo->getTimeForScalePixel(x), t, 1.0 / (50 * zoom)) << zoom;
    }
    const QStringList order = spies.log.calls.filter("flushZoomValue").mid(0, 4);
    EXPECT_EQ(order,
        QStringList({"photo.flushZoomValue", "text.flushZoomValue", "music.flushZoomValue",
            "voiceover.flushZoomValue"}));
    // Timeline width: the longest track plus 40, at least the visible width.
    EXPECT_EQ(window->timeLineView()->width(), static_cast<int>(std::ceil(120 * 50 * 1.0)) + 40);
    spies.photo->seconds = 1;
    window->flushTimeLineBackViewSize();
    EXPECT_EQ(window->timeLineView()->width(), window->scrollTimeLineView()->viewport()->width());
}

TEST_F(MainWindowTest, TheWheelOverTheTimelineMovesAlongTimeAndCtrlZoomsAboutThePointer)
{
    spies.photo->seconds = 771; // 12:51
    window->flushTimeLineBackViewSize();
    QWidget* viewport = window->scrollTimeLineView()->viewport();
    QScrollBar* bar = window->scrollTimeLineView()->horizontalScrollBar();
    ZoomBackView* slider = window->zoomSlidView();
    ASSERT_GT(bar->maximum(), 30000);
    const auto turn = [&](QPoint angle, Qt::KeyboardModifiers mods, QPointF at = QPointF(300, 60)) {
        QWheelEvent wheel(
            at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        EXPECT_TRUE(wheel.isAccepted());
    };
    const int notch = QApplication::wheelScrollLines() * bar->singleStep();
    ASSERT_GT(notch, 0);

    // The wheel and Shift with it move along time, down later, up earlier.
    bar->setValue(5000);
    turn({0, -120}, Qt::NoModifier);
    EXPECT_EQ(bar->value(), 5000 + notch);
    turn({0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 5000 + 2 * notch);
    turn({0, 240}, Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 5000);
    EXPECT_FLOAT_EQ(slider->floatValue_(), 1.0f);

    // Ctrl zooms as the slider does, within its range; the time under the pointer stays.
    const float pointer = 300;
    const float before = spies.photo->getTimeForScalePixel(bar->value() + pointer);
    spies.log.calls.clear();
    turn({0, -120}, Qt::ControlModifier, QPointF(pointer, 60));
    EXPECT_NEAR(slider->floatValue_(), 0.94f, 1e-5);
    EXPECT_FLOAT_EQ(fm::SharedState::instance().g_TimeLineRate.load(), slider->floatValue_());
    EXPECT_EQ(spies.log.calls.filter("flushZoomValue").value(0), "photo.flushZoomValue");
    EXPECT_NEAR(spies.photo->getTimeForScalePixel(bar->value() + pointer), before, 1.0 / 50);
    EXPECT_EQ(
        window->timeLineView()->width(), static_cast<int>(std::ceil(771 * 50 * slider->floatValue_())) + 40);
    for (int i = 0; i < 20; ++i) {
        turn({0, -120}, Qt::ControlModifier, QPointF(pointer, 60));
    }
    EXPECT_FLOAT_EQ(slider->floatValue_(), MainWndController::kZoomMinimum);
    EXPECT_NEAR(spies.photo->getTimeForScalePixel(bar->value() + pointer), before, 1.0 / 20);
    // At the bound a turn changes nothing, and lays nothing out again.
    spies.log.calls.clear();
    turn({0, -120}, Qt::ControlModifier);
    EXPECT_TRUE(spies.log.calls.filter("flushZoomValue").isEmpty());
    turn({0, 120 * 20}, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(slider->floatValue_(), 1.0f);
}

TEST_F(MainWindowTest, TabShowsWhereTheFocusIsOnEveryControlItReaches)
{
    // The window as the application makes it: the media panel in its place. Without it the
    // walk met only the strip and the timeline, and none of the panel's stops was looked at.
    auto* panel = new UniversalMediaViewController(&window->projectStore(), &asker);
    window->setMediaPanel(panel);
    // The busy window of the opening, hidden again, stays the active one off screen.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QColor focus = fm::look::focusColour();
    // Every stop is a control the person sees, with the ring drawn round it.
    const auto expectShown = [&](QWidget* now) {
        const std::string name
            = (now->accessibleName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                               : now->accessibleName())
                  .toStdString();
        EXPECT_TRUE(now->isVisible()) << name;
        EXPECT_TRUE(fm::look::FocusRing::showsFocusOf(now)) << name;
        const auto* ring = qobject_cast<QFocusFrame*>(fm::look::FocusRing::shownFrame());
        EXPECT_TRUE(ring && ring->widget() == now) << name;
        // What of it shows: its frame cut by every view it lies in. Never out of sight (the
        // template library slid out of the window takes none), nor under a page not shown.
        const QRect control(now->mapTo(window.get(), QPoint(0, 0)), now->size());
        QRect seen = control & window->rect();
        for (QWidget* view = now->parentWidget(); view && view != window.get(); view = view->parentWidget()) {
            seen &= QRect(view->mapTo(window.get(), QPoint(0, 0)), view->size());
        }
        EXPECT_TRUE(seen.contains(control.center())) << name;
        // The ring round it, drawn in the window: at least the sides the window does not cut off.
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect inside = window->rect().adjusted(3, 3, -3, -3);
        const int sides = (control.top() > inside.top()) + (control.bottom() < inside.bottom())
            + (control.left() > inside.left()) + (control.right() < inside.right());
        EXPECT_GE(fmtest::focusRingSides(shot, control, focus), std::max(1, std::min(sides, 2))) << name;
    };
    std::vector<QWidget*> reached;
    for (int page : {UniversalMediaViewController::MediaBrowser, UniversalMediaViewController::RecordAudio,
             UniversalMediaViewController::RecordVideo, UniversalMediaViewController::Projects}) {
        SCOPED_TRACE(page);
        panel->switchToMediaBrowserType(page);
        reached.clear();
        for (int step = 0; step < 80; ++step) {
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            if (std::find(reached.begin(), reached.end(), now) != reached.end()) {
                break; // round once
            }
            reached.push_back(now);
            expectShown(now);
        }
        // The page shown is walked, and nothing of the pages behind it.
        for (int other = 0; other < 4; ++other) {
            const bool walked = std::any_of(reached.begin(), reached.end(),
                [&](QWidget* w) { return panel->page(other)->isAncestorOf(w); });
            EXPECT_EQ(walked, other == page) << other;
        }
        const auto wasReached
            = [&](QWidget* w) { return std::find(reached.begin(), reached.end(), w) != reached.end(); };
        // The four page tabs, whatever the page: the keyboard alone can change it.
        for (int tab = 0; tab < 4; ++tab) {
            EXPECT_TRUE(wasReached(panel->tabButton(tab))) << "tab " << tab;
        }
        if (page == UniversalMediaViewController::Projects) {
            ProjectInfoSetViewController* list = panel->vCtrlProjectInfoBrowserController();
            ASSERT_FALSE(list->rows().empty());
            EXPECT_TRUE(wasReached(list->btnNewProject()));
            EXPECT_TRUE(std::any_of(reached.begin(), reached.end(), [](QWidget* w) {
                const auto* button = qobject_cast<QPushButton*>(w);
                return button && button->text() == QStringLiteral("Open");
            }));
            EXPECT_TRUE(wasReached(list->rows()[0]->vDeleteBackView()));
        }
    }
    // The strip's buttons and its pop-up are among them, in the strip's reading order (row
    // by row on a narrow window).
    EXPECT_NE(std::find(reached.begin(), reached.end(), window->btnEdit()), reached.end());
    EXPECT_NE(std::find(reached.begin(), reached.end(), window->popExportSize()), reached.end());
    std::vector<std::pair<int, int>> strip;
    const auto first = std::find_if(reached.begin(), reached.end(),
        [](QWidget* w) { return w->accessibleName() == QStringLiteral("Add Photos"); });
    std::rotate(reached.begin(), first, reached.end());
    for (QWidget* w : reached) {
        if (w->parentWidget() == window->btnEdit()->parentWidget()) {
            const int row = w->geometry().center().y() * 2 / w->parentWidget()->height();
            strip.emplace_back(row, w->x());
        }
    }
    EXPECT_TRUE(std::is_sorted(strip.begin(), strip.end()));
}

// Space on Play, reached by Tab, plays; Space again pauses: the focus and its ring stay on
// the button, whose picture and tip follow, also when the show ends by itself. Only a field
// being typed in gives its focus up to Play, so that its value is taken.
TEST_F(MainWindowTest, SpaceOnPlayPlaysAndPausesWithTheFocusKeptOnIt)
{
    spies.photo->seconds = 10;
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPushButton* play = window->btnPlay();
    // Keys go where the focus is, as the keyboard's do.
    const auto press = [this](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), key);
    };
    for (int i = 0; i < 20 && QApplication::focusWidget() != play; ++i) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), play);
    const auto ringedPlay = [play] {
        const auto* ring = qobject_cast<QFocusFrame*>(fm::look::FocusRing::shownFrame());
        return ring && ring->widget() == play && ring->isVisible();
    };
    ASSERT_TRUE(ringedPlay());
    for (const bool playing : {true, false, true}) {
        SCOPED_TRACE(playing);
        press(Qt::Key_Space);
        EXPECT_EQ(window->isPlayingPreview(), playing);
        EXPECT_EQ(QApplication::focusWidget(), play);
        EXPECT_TRUE(ringedPlay());
        EXPECT_EQ(play->toolTip(), playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    window->flushPlayTime(9.95f); // the show's end
    EXPECT_FALSE(window->isPlayingPreview());
    EXPECT_EQ(QApplication::focusWidget(), play);
    EXPECT_TRUE(ringedPlay());
    EXPECT_EQ(play->toolTip(), QStringLiteral("Play"));

    QLineEdit field(window->centralWidget());
    field.show();
    field.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field.hasFocus());
    QTest::keyClicks(&field, QStringLiteral("12"));
    QTest::mouseClick(play, Qt::LeftButton); // takes no focus itself
    EXPECT_TRUE(window->isPlayingPreview());
    EXPECT_FALSE(field.hasFocus());
    window->stopPlay();
}

TEST_F(MainWindowTest, RunsOfSelectionsAndChangesActOnce)
{
    for (int kind : {1, 3, 0, 4, 3}) {
        window->chooseItemType(kind);
    }
    EXPECT_EQ(window->chooseItemType_(), kTimelineItemNone);
    QTest::qWait(MainWndController::kSelectionQuietMs / 2);
    EXPECT_EQ(window->chooseItemType_(), kTimelineItemNone);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->chooseItemType_() == 3; }, 1000));
    EXPECT_EQ(window->editCoordinator().chooseItemType(), 3);

    for (int i = 0; i < 10; ++i) {
        window->changeTheProject();
    }
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->pendingChanges() == 0; }, 1000));
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(spies.log.count("text.refresh"), 1);
    EXPECT_EQ(spies.log.count("music.refresh"), 1);
    EXPECT_EQ(spies.log.count("voiceover.refresh"), 1);
}

TEST_F(MainWindowTest, TheFirstTrackThatDeletesWins)
{
    struct Case {
        bool photo, text, music;
        QStringList asked;
    } cases[] = {
        {true, true, true, {"photo.delete"}},
        {false, true, true, {"photo.delete", "text.delete"}},
        {false, false, true, {"photo.delete", "text.delete", "music.delete"}},
        {false, false, false, {"photo.delete", "text.delete", "music.delete", "voiceover.delete"}},
    };
    for (const Case& c : cases) {
        spies.photo->deletes = c.photo;
        spies.text->deletes = c.text;
        spies.music->deletes = c.music;
        spies.log.calls.clear();
        window->deleteSelection();
        EXPECT_EQ(spies.log.calls, c.asked);
    }
}

TEST_F(MainWindowTest, TheOutputSizeMenuShowsEveryTitleWhole)
{
    // As the look draws the shown title: in the pop-up's own font, cut to its field.
    QComboBox* menu = window->popExportSize();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto cut = [menu](const QString& title) {
        QStyleOptionComboBox option;
        option.initFrom(menu);
        option.rect = menu->rect();
        const QRect field
            = menu->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, menu);
        return QFontMetricsF(menu->font()).elidedText(title, Qt::ElideRight, field.width());
    };
    // While the custom size sheet is up the pop-up shows its custom entry; a custom size
    // of many digits joins the list after it.
    menu->setCurrentIndex(0); // as the person's choice of it does
    window->chooseExportSize(0);
    CustomExportSizeWndController& sheet = window->customExportSizeSheet();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(menu->currentText(), fm::OutputSizeMenuLogic::kCustomEntry);
    EXPECT_EQ(cut(menu->currentText()), menu->currentText());
    sheet.edtWidth_()->setText(QStringLiteral("1998"));
    sheet.edtHeight_()->setText(QStringLiteral("1124"));
    sheet.applyButton()->click();
    QApplication::processEvents();
    for (int i = 0; i < menu->count(); ++i) {
        EXPECT_EQ(cut(menu->itemText(i)), menu->itemText(i));
    }
}

TEST_F(MainWindowTest, TheOutputSizeMenu)
{
    auto& shared = fm::SharedState::instance();
    QComboBox* menu = window->popExportSize();
    ASSERT_EQ(menu->count(), 9);

    // The current size again restarts nothing.
    window->chooseExportSize(menu->findText("1280*720"));
    QTest::qWait(MainWndController::kOutputSizeDelayMs + 30);
    EXPECT_EQ(window->pendingChanges(), 0);

    window->chooseExportSize(menu->findText("1920*1080"));
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(1920, 1080));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->pendingChanges() == 1; }, 1000));

    // The custom entry opens the export side's size sheet on the window, with the size.
    CustomExportSizeWndController& sheet = window->customExportSizeSheet();
    const auto custom = [&](const QString& width, const QString& height) {
        window->chooseExportSize(0);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet.parentWidget(), window.get());
        sheet.edtWidth_()->setText(width);
        sheet.edtHeight_()->setText(height);
        sheet.applyButton()->click();
    };
    custom("800", "600");
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(menu->count(), 10);
    EXPECT_EQ(menu->itemText(1), "800*600");
    EXPECT_EQ(menu->currentIndex(), 1);
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(800, 600));
    window->chooseExportSize(0);
    EXPECT_EQ(sheet.edtWidth_()->text(), "800");
    EXPECT_EQ(sheet.edtHeight_()->text(), "600");
    sheet.cancelButton()->click();
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(800, 600));
    custom("1000", "500");
    EXPECT_EQ(menu->count(), 10);
    EXPECT_EQ(menu->itemText(1), "1000*500");
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(1000, 500));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->pendingChanges() == 0; }, 2000));

    // Its checks: a bad width is said, put back, and the sheet stays up.
    asker.asked.clear();
    custom("12a", "500");
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), QString::fromUtf8("The value \u201c12a\u201d is invalid."));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.edtWidth_()->text(), "1000");
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(1000, 500));

    // Cancel changes nothing: the size, the menu, the project.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(1000, 500));
    EXPECT_EQ(menu->count(), 10);
    EXPECT_EQ(menu->currentIndex(), 1);
    QTest::qWait(MainWndController::kOutputSizeDelayMs + 30);
    EXPECT_EQ(window->pendingChanges(), 0);

    // A title that is not a size keeps the size.
    menu->setItemText(2, QStringLiteral("0*720"));
    window->chooseExportSize(2);
    EXPECT_EQ(shared.g_exportSize.get(), QSizeF(1000, 500));
    EXPECT_EQ(menu->currentIndex(), 1);
}

TEST_F(MainWindowTest, TheHiddenTrackIsRebuiltFromTheVideoClips)
{
    spies.photo->videoClips = {"/clips/a.mov", "/clips/b.mov"};
    window->flushPhotoAudioPlay();
    window->flushPhotoAudioPlay();
    EXPECT_EQ(spies.videoSound->hiddenClips, QStringList({"/clips/a.mov", "/clips/b.mov"}));
    EXPECT_EQ(spies.log.count("hidden.clearAllData"), 2);
}

TEST_F(MainWindowTest, ThePlayButtonAndTheClocksReports)
{
    PlayControl& play = window->playControl();
    window->playMovie(); // an empty timeline
    EXPECT_FALSE(window->isPlayingPreview());

    spies.photo->seconds = 10;
    window->flushPlayTime(5.0f);
    EXPECT_FLOAT_EQ(window->timeShowView()->showTime_(), 5.0f);
    EXPECT_FLOAT_EQ(spies.slider->playPixel_(), 250.0f);
    // An export's frames leave the display and the head where they are.
    fm::SharedState::instance().g_isConverting.store(true);
    window->flushPlayTime(7.0f);
    EXPECT_FLOAT_EQ(window->timeShowView()->showTime_(), 5.0f);
    EXPECT_FLOAT_EQ(spies.slider->playPixel_(), 250.0f);
    fm::SharedState::instance().g_isConverting.store(false);

    // At the end Play starts again from 0.
    play.setPlayTime(9.85f);
    window->playMovie();
    EXPECT_TRUE(window->isPlayingPreview());
    EXPECT_LT(play.playTime(), 0.1f);
    // Within 0.1 s of the end it stops by itself.
    window->flushPlayTime(9.95f);
    EXPECT_FALSE(window->isPlayingPreview());
    // 0.3 s before the end it plays from there.
    play.setPlayTime(9.7f);
    window->playMovie();
    EXPECT_NEAR(play.playTime(), 9.7f, 0.05f);
    window->stopPlay();
    EXPECT_FALSE(window->isPlayingPreview());
}

TEST_F(MainWindowTest, ThePlayHeadFollowsThePreviewAndItsBandSeeks)
{
    spies.photo->seconds = 10; // 500 px at 50 px a second
    PlayControl& play = window->playControl();
    QWidget* head = spies.slider->view();
    QWidget* tracks = window->timeLineView();
    ASSERT_EQ(head->parentWidget(), tracks);
    ASSERT_EQ(spies.ruler->view()->parentWidget(), tracks);

    // While the preview plays, every tick moves the head and the display.
    window->playMovie();
    ASSERT_TRUE(window->isPlayingPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return play.playTime() > 0.4f; }, 5000));
    window->playMovie();
    const float t = play.playTime();
    EXPECT_NEAR(spies.slider->playPixel_(), t * 50, 0.01);
    EXPECT_FLOAT_EQ(window->timeShowView()->showTime_(), t);

    // Clicks on a track reach the track, not the head drawn over it.
    EXPECT_EQ(tracks->childAt(300, 100), spies.photo->view());
    // A press in the band above the tracks (y-up 220 and more) seeks to x - 1, and the drag
    // after it goes on seeking, also out of the view; the head follows the seeks.
    QWidget* band = tracks->childAt(300, 10);
    ASSERT_NE(band, nullptr);
    const QPoint at = band->mapFrom(tracks, QPoint(300, 10));
    QTest::mousePress(band, Qt::LeftButton, {}, at);
    EXPECT_NEAR(play.playTime(), 299.0f / 50, 1e-4);
    EXPECT_FLOAT_EQ(spies.slider->playPixel_(), 299.0f);
    EXPECT_FLOAT_EQ(window->timeShowView()->showTime_(), 299.0f / 50);
    // The head is drawn there, down over the tracks: its bright middle column at x + 1.
    const QImage drawn = fmtest::grabImage(*head);
    EXPECT_GT(qRed(drawn.pixel(300, 150)), 200);
    EXPECT_EQ(qAlpha(drawn.pixel(320, 150)), 0);
    QMouseEvent drag(QEvent::MouseMove, QPointF(at + QPoint(-100, 60)),
        band->mapToGlobal(QPointF(at + QPoint(-100, 60))), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(band, &drag);
    EXPECT_NEAR(play.playTime(), 199.0f / 50, 1e-4);
    QMouseEvent out(QEvent::MouseMove, QPointF(-40, 300), band->mapToGlobal(QPointF(-40, 300)), Qt::NoButton,
        Qt::LeftButton, {});
    QCoreApplication::sendEvent(band, &out);
    EXPECT_FLOAT_EQ(spies.slider->playPixel_(), 4.0f); // never left of 4
    EXPECT_FLOAT_EQ(window->timeShowView()->showTime_(), 0.0f);
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(-40, 300));
    // After the release a move seeks nothing, and neither does a press under the band.
    play.seekPlayTime(1.0f);
    QTest::mouseMove(band, at);
    QTest::mousePress(band, Qt::LeftButton, {}, band->mapFrom(tracks, QPoint(300, 35)));
    QTest::mouseRelease(band, Qt::LeftButton, {}, band->mapFrom(tracks, QPoint(300, 35)));
    EXPECT_FLOAT_EQ(play.playTime(), 1.0f);
}

TEST_F(MainWindowTest, FramesWithoutTextAreShownUnchangedInTheOutputProportion)
{
    QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(10, 200, 30));
    const QImage shown = window->flushPlayImage(frame);
    EXPECT_EQ(shown, frame);
    EXPECT_EQ(window->playShowView()->imageShow(), frame);

    for (QSize area : {QSize(800, 300), QSize(400, 600)}) {
        window->vPlayAreaBackView()->setFixedSize(area);
        QCoreApplication::processEvents();
        const QRect fitted = window->playShowView()->geometry();
        EXPECT_NEAR(double(fitted.width()) / fitted.height(), 16.0 / 9.0, 0.02) << area.width();
        EXPECT_NEAR(fitted.center().x(), area.width() / 2, 1);
        EXPECT_NEAR(fitted.center().y(), area.height() / 2, 1);
    }
}

TEST_F(MainWindowTest, APreviewFrameIsPaintedFromItsPictureFittedToTheArea)
{
    window->vPlayAreaBackView()->setFixedSize(640, 360);
    QCoreApplication::processEvents();
    PlayShowWidget* view = window->playShowView();
    const QSizeF bounds = QSizeF(view->size());
    const qreal ratio = view->devicePixelRatioF();
    const auto painted = [&] {
        QImage image(PlayShowView::deviceSize(bounds, ratio), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        view->render(&image);
        return image;
    };
    const auto frameOf = [](QColor left, QColor right) {
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(left);
        QPainter(&frame).fillRect(640, 0, 640, 720, right);
        return frame;
    };
    // Three frames in a row: the last one shows, from its own fitted picture.
    const QImage last = frameOf(Qt::yellow, Qt::darkCyan);
    for (const QImage& frame : {frameOf(Qt::red, Qt::blue), frameOf(Qt::green, Qt::black), last}) {
        window->flushPlayImage(frame);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->showView().fittedFor(bounds, ratio).isNull(); }, 5000));
    const QImage fitted = PlayShowView::fittedFrame(last, bounds, ratio);
    EXPECT_TRUE(view->showView().fittedFor(bounds, ratio) == fitted);
    EXPECT_TRUE(painted().convertToFormat(QImage::Format_RGB32) == fitted);
}

TEST_F(MainWindowTest, TheTemplateLibrarySlidesInBesideTheTimeline)
{
    TemplateButtonBackView* strip = window->templateButtonBackView();
    // The slide's end, however late a busy machine brings it.
    const auto slid
        = [&] { return QTest::qWaitFor([&] { return window->oViewsAnimation() == nullptr; }, 30000); };
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 6, strip->height() / 2));
    EXPECT_TRUE(window->bIsQuartzVisible());
    ASSERT_TRUE(window->oViewsAnimation());
    ASSERT_TRUE(slid());
    EXPECT_EQ(window->vQuartzPreviewBackView()->geometry(), window->quartzFrame(true));
    EXPECT_EQ(window->scrollTimeLineView()->geometry(), window->timelineScrollFrame(true));
    EXPECT_FALSE(window->vQuartzPreviewBackView()->isHidden());
    // A new request replaces a running slide and ends where it asks.
    window->slideQuartzShow(false);
    window->slideQuartzShow(true);
    window->slideQuartzShow(false);
    ASSERT_TRUE(slid());
    EXPECT_EQ(window->vQuartzPreviewBackView()->geometry(), window->quartzFrame(false));
    EXPECT_EQ(window->scrollTimeLineView()->geometry(), window->timelineScrollFrame(false));
    EXPECT_TRUE(window->vQuartzPreviewBackView()->isHidden()) << "out of the window, out of the Tab order";
}

TEST_F(MainWindowTest, ImportsGoToTheirTracks)
{
    chooser.openAnswers = {{"/p/a.jpg", "/p/b.mov"}};
    window->importPhotoAndVideo();
    EXPECT_EQ(spies.photo->loaded, QStringList({"/p/a.jpg", "/p/b.mov"}));
    ASSERT_FALSE(chooser.requests.empty());
    EXPECT_EQ(chooser.requests.back().prompt, "Select");
    EXPECT_TRUE(chooser.requests.back().multiple);

    chooser.openAnswers = {{"/m/song.mp3"}};
    window->importAudioItem();
    EXPECT_EQ(spies.log.count("music.load /m/song.mp3@-1"), 1);
    chooser.openAnswers = {{}}; // cancelled
    window->importAudioItem();
    EXPECT_EQ(spies.log.calls.filter("music.load").size(), 1);
}

} // namespace
