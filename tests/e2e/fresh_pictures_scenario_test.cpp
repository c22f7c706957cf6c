// Every picture of the main window shows an edit when it is made, not when something
// else happens to redraw it: the text clip's label while its title is typed, the music
// clip's length after a trim, a transition mark's thumbnail after another transition is
// chosen, and the preview of a slideshow block whose theme, border or background
// changes while its editor is open (a theme change keeps the border setting).
//
// "Fresh" is read from the pixels the window has painted (the screen's copy of the
// window, not a new paint of the widget), compared with those of a full repaint; the
// preview's frame is compared with the frame shown after seeking away and back.
#include "support/widgets/show_window.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Library/SinglePreviewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextItemView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowViewController.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "Fenmoor/Timeline/Edit/TransitionViewController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using fm::editors::PanelKind;

// What the widget shows now: the window's painted pixels where the widget stands, after
// the repaints already asked for (a grab() would paint it afresh and hide a stale one).
QImage onScreen(QWidget* w)
{
    QCoreApplication::processEvents();
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, QPoint());
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ by more than `slack` in any channel (the preview's frames are
// decoded afresh and may differ by a little where nothing changed).
int differingPixels(const QImage& a, const QImage& b, int slack = 0)
{
    if (a.size() != b.size()) {
        return a.width() * a.height() + b.width() * b.height();
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            differing += std::abs(qRed(p) - qRed(q)) > slack || std::abs(qGreen(p) - qGreen(q)) > slack
                || std::abs(qBlue(p) - qBlue(q)) > slack;
        }
    }
    return differing;
}

// The widget's painted pixels are those it and every widget in it paint afresh.
::testing::AssertionResult isFresh(QWidget* w)
{
    const QImage now = onScreen(w);
    w->repaint();
    for (QWidget* inside : w->findChildren<QWidget*>()) {
        if (inside->isVisible()) {
            inside->repaint();
        }
    }
    const QImage again = onScreen(w);
    const int differing = differingPixels(now, again);
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
        << differing << " pixels of " << now.width() << "x" << now.height() << " are stale";
}

class FreshPictures : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    MainWndController& window() const { return show.window(); }
    ItemEditViewController& host() const { return *window().itemEditViewController(); }

    template <class Item> ClipItemWidget* widgetOf(QWidget* track, const Item* clip) const
    {
        for (ClipItemWidget* w : track->findChildren<ClipItemWidget*>()) {
            if (w->clip().get() == clip) {
                return w;
            }
        }
        return nullptr;
    }
    std::vector<PhotoBlockWidget*> blocksFromTheLeft() const
    {
        auto found = window().tracks().photo->view()->findChildren<PhotoBlockWidget*>();
        std::vector<PhotoBlockWidget*> blocks(found.begin(), found.end());
        std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return blocks;
    }
    TransitionMarkWidget* markOf(const PhotoBlockWidget* block) const
    {
        for (auto* m : window().tracks().photo->view()->findChildren<TransitionMarkWidget*>()) {
            if (m->mark() == block->block()->transitionViewItem()) {
                return m;
            }
        }
        return nullptr;
    }
    // Chooses, then presses Edit once the choice has settled.
    bool editAfterChoosing(const std::function<void()>& choose, int kind)
    {
        choose();
        if (!QTest::qWaitFor([&] { return window().editCoordinator().chooseItemType() == kind; }, 5000)) {
            return false;
        }
        fmtest::spinFor(350);
        QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
        return window().editCoordinator().isEditing();
    }
    void stopEditing()
    {
        if (window().editCoordinator().isEditing()) {
            QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
        }
    }
};

} // namespace

TEST_F(FreshPictures, TheTextClipsLabelFollowsTheTitleAsItIsTyped)
{
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 2, QSize(320, 240));
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.addText());
    QWidget* track = window().tracks().text->view();
    auto* clipWidget = track->findChild<ClipItemWidget*>();
    ASSERT_TRUE(clipWidget);
    auto clip = std::dynamic_pointer_cast<TextItemView>(clipWidget->clip());
    ASSERT_TRUE(clip);
    ASSERT_TRUE(editAfterChoosing(
        [&] { QTest::mouseClick(clipWidget, Qt::LeftButton, {}, QPoint(20, clipWidget->height() / 2)); }, 3));
    auto* text = show.editPanel<NormalTextViewController>(PanelKind::NormalText);
    ASSERT_TRUE(text && text->isEditting());
    const QImage before = onScreen(clipWidget);
    for (const QString& typed : {QStringLiteral("S"), QStringLiteral("Su"), QStringLiteral("Summer")}) {
        text->edtContent()->selectAll();
        QTest::keyClicks(text->edtContent(), typed);
        EXPECT_EQ(clip->strText_(), typed);
        EXPECT_TRUE(isFresh(clipWidget)) << qPrintable(typed);
    }
    EXPECT_GT(differingPixels(before, onScreen(clipWidget)), 20) << "the label did not change";
    stopEditing();
}

TEST_F(FreshPictures, TheMusicClipShowsItsTrimmedLengthAtOnce)
{
    const QString media = scratch.filePath("media");
    const QStringList photos = fmtest::makePhotos(media, 8, QSize(320, 240));
    const QString music = fmtest::makeMusic(media, 30);
    ASSERT_FALSE(music.isEmpty());
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.importMusic(music));
    ASSERT_GT(window().getVideoLength(), 32.0) << "the photos must outlast the music";
    const auto clips = window().tracks().music->musicLine()->aryMusicItems();
    ASSERT_EQ(clips.size(), 1u);
    auto clip = std::dynamic_pointer_cast<MusicItemView>(clips.front());
    ClipItemWidget* clipWidget = widgetOf(window().tracks().music->view(), clip.get());
    ASSERT_TRUE(clipWidget);
    ASSERT_TRUE(editAfterChoosing([&] { clip->mouseDownDoEvent(Qt::NoModifier); }, 4));
    auto* editor = window().findChild<AudioEditViewController*>();
    ASSERT_TRUE(editor && QTest::qWaitFor([&] { return editor->logic().canEdit(); }, 30000));
    EXPECT_TRUE(clip->look().title.endsWith(QStringLiteral("( 30s )"))) << qPrintable(clip->look().title);
    const QImage before = onScreen(clipWidget);
    // The right trim by the button at the play head, then the left one by the strip.
    editor->logic().seekPlay(25.0f / editor->logic().audioLength());
    QTest::mouseClick(editor->btnRightTrim(), Qt::LeftButton);
    editor->logic().setLeftTrim(5.0f / editor->logic().audioLength());
    ASSERT_NEAR(clip->trimEnd_() - clip->trimStart_(), 20.0, 0.05);
    EXPECT_TRUE(clip->look().title.endsWith(QStringLiteral("( 20s )"))) << qPrintable(clip->look().title);
    EXPECT_TRUE(isFresh(window().tracks().music->view()));
    EXPECT_GT(differingPixels(before, onScreen(clipWidget)), 20) << "the clip still shows its old length";
    stopEditing();
}

TEST_F(FreshPictures, ATransitionMarkShowsTheChosenTransitionAtOnce)
{
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 3, QSize(320, 240));
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    const std::vector<PhotoBlockWidget*> blocks = blocksFromTheLeft();
    ASSERT_EQ(blocks.size(), 3u);
    auto* cell = blocks[1]->findChild<PhotoCellWidget*>();
    ASSERT_TRUE(cell);
    ASSERT_TRUE(editAfterChoosing([&] { QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 30)); }, 1));
    auto* transition = show.editPanel<TransitionViewController>(PanelKind::Transition);
    ASSERT_TRUE(transition && transition->isEditting());
    QComboBox* templates = transition->vCtrlSinglePreviewController()->ppBtnQuartzItems();
    TransitionMarkWidget* mark = markOf(blocks[1]);
    ASSERT_TRUE(mark);
    for (const QString& name : {QStringLiteral("Circle Close"), QStringLiteral("Dissolve")}) {
        const QImage before = onScreen(mark);
        const int at = templates->findText(name);
        ASSERT_GE(at, 0) << qPrintable(name);
        templates->setCurrentIndex(at);
        emit templates->activated(at);
        ASSERT_TRUE(mark->isVisible());
        EXPECT_TRUE(isFresh(mark)) << qPrintable(name);
        EXPECT_GT(differingPixels(before, onScreen(mark)), 50)
            << qPrintable(name) << ": the thumbnail stayed";
    }
    stopEditing();
}

TEST_F(FreshPictures, ABlocksThemeBorderAndBackgroundShowInThePreviewWhileItsEditorIsOpen)
{
    const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 3, QSize(640, 480));
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    {
        const std::vector<PhotoBlockWidget*> blocks = blocksFromTheLeft();
        ASSERT_EQ(blocks.size(), 3u);
        ASSERT_TRUE(fmtest::dropTheme(blocks[1], QStringLiteral("Carousel.qtz")));
    }
    std::shared_ptr<SlideLineItem> slide;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto blocks = blocksFromTheLeft();
            slide = blocks.size() > 1
                ? std::dynamic_pointer_cast<SlideLineItem>(blocks[1]->block()->playData_())
                : nullptr;
            return slide != nullptr;
        },
        10000))
        << "the theme made no slideshow block";
    fmtest::spinFor(300);
    PhotoBlockWidget* blockWidget = blocksFromTheLeft()[1];
    ASSERT_TRUE(editAfterChoosing(
        [&] { QTest::mouseClick(blockWidget, Qt::LeftButton, {}, QPoint(blockWidget->width() / 2, 6)); }, 0));
    ASSERT_EQ(host().enumEditType(), ItemEditTypeSlideshow);
    ASSERT_TRUE(window().playShowView()->isVisible()) << "a block's editors leave the preview shown";
    auto* slideshow = show.editPanel<SlideshowViewController>(PanelKind::Slideshow);
    auto* background = show.editPanel<SlideshowBGViewController>(PanelKind::Background);
    ASSERT_TRUE(slideshow && background && slideshow->isEditting() && background->isEditting());

    const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
    const float start = (*blocks)[0].fSlideDuration_;
    ASSERT_TRUE(show.showFrameAt(start + (*blocks)[1].fSlideDuration_ * 0.6f));
    // What the preview shows once the edit has had its quiet time; and the frame the
    // preview shows at the same time after seeking away and back, which draws afresh.
    const auto settled = [&]() -> QImage {
        const qint64 before = window().playShowView()->imageShow().cacheKey();
        EXPECT_TRUE(fmtest::spinUntil([&] { return window().pendingChanges() == 0; }, 10000));
        EXPECT_TRUE(fmtest::drainWorkThread());
        EXPECT_TRUE(fmtest::spinUntil(
            [&] { return window().playShowView()->imageShow().cacheKey() != before; }, 10000))
            << "the preview did not change";
        return window().playShowView()->imageShow().copy();
    };
    const auto afresh = [&]() -> QImage {
        const float now = window().playControl().playTime();
        EXPECT_TRUE(show.showFrameAt(0.5f));
        EXPECT_TRUE(show.showFrameAt(now));
        return window().playShowView()->imageShow().copy();
    };
    const int tolerance = 1280 * 720 / 200;
    const int slack = 8;
    QImage last = window().playShowView()->imageShow().copy();

    // The border, ticked: the block's photos take it at once.
    slideshow->btnBorder()->click();
    ASSERT_TRUE(slide->oSlideshowItem()->bBorderEnable());
    QImage shown = settled();
    EXPECT_GT(differingPixels(shown, last, slack), tolerance) << "the border does not show";
    EXPECT_LE(differingPixels(shown, afresh(), slack), tolerance) << "the preview is stale after the border";
    last = shown;

    // A red background: stored and drawn at once.
    show.colors.answers = {QColor(Qt::red)};
    background->chooseColorMode(1);
    background->clwlSingleColor()->click();
    EXPECT_EQ(slide->oSlideshowBGItem()->enumColorType(), 1);
    EXPECT_EQ(slide->oSlideshowBGItem()->clSingleColor(), QColor(Qt::red));
    shown = settled();
    EXPECT_GT(differingPixels(shown, last, slack), tolerance) << "the background does not show";
    EXPECT_LE(differingPixels(shown, afresh(), slack), tolerance)
        << "the preview is stale after the background";
    last = shown;

    // Another theme: shown at once, the border kept.
    QComboBox* themes = slideshow->vCtrlSinglePreviewController()->ppBtnQuartzItems();
    const int classic = themes->findText(QStringLiteral("Classic"));
    ASSERT_GE(classic, 0);
    themes->setCurrentIndex(classic);
    emit themes->activated(classic);
    ASSERT_EQ(slide->oSlideshowItem()->strSlideshowName(), QStringLiteral("Classic.qtz"));
    EXPECT_TRUE(slide->oSlideshowItem()->bBorderEnable());
    EXPECT_TRUE(slideshow->btnBorder()->isChecked());
    shown = settled();
    EXPECT_GT(differingPixels(shown, last, slack), tolerance) << "the old theme stays";
    EXPECT_LE(differingPixels(shown, afresh(), slack), tolerance) << "the preview is stale after the theme";
    last = shown;

    // Ended: the background stays as it was shown, and so does the frame.
    stopEditing();
    EXPECT_EQ(slide->oSlideshowBGItem()->enumColorType(), 1);
    EXPECT_EQ(slide->oSlideshowBGItem()->clSingleColor(), QColor(Qt::red));
    EXPECT_LE(differingPixels(last, afresh(), slack), tolerance);
}
