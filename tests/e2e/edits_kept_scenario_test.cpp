// Every edit kept, as a person meets it: a saved project of photos (with a title, music or
// a slideshow block where the editor needs one), one editor opened from the main window, a
// value changed with the editor still open, and the window closed through its close
// request. The question is asked; Save keeps the value, found again after a new start.
// The same without a change asks nothing, and the Done before it marks nothing either.
// One row per kind of editor: a filter slider, the title's text, another motion in the
// motion pop-up, an audio trim, a slideshow block's background.
#include "support/widgets/show_window.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/FilterPanelLogic.h"
#include "Fenmoor/Timeline/Edit/FilterViewController.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowPanelLogic.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "platform/foundation/PropertyList.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fm::editors::PanelKind;

// A new editor needs a branch in open(), change() and read(), its rows in kCases, and a look at
// kindOf(), whose default would quietly give it the photo's kind.
enum class Editor { FilterSlider, TitleText, MotionPopUp, AudioTrim, BlockBackground };

// One row of the test. With `change` false the value is expected back as it was and the close must
// ask nothing; with true, the changed value and exactly one question are expected.
struct Case {
    const char* name;
    Editor editor;
    bool change;
};

// Each editor has a pair of rows, with and without a change. The names become part of the
// GoogleTest names, so they must be unique and made of letters, digits or underscores.
const Case kCases[] = {
    {"FilterSliderChanged", Editor::FilterSlider, true},
    {"FilterSliderUnchanged", Editor::FilterSlider, false},
    {"TitleTextChanged", Editor::TitleText, true},
    {"TitleTextUnchanged", Editor::TitleText, false},
    {"MotionPopUpChanged", Editor::MotionPopUp, true},
    {"MotionPopUpUnchanged", Editor::MotionPopUp, false},
    {"AudioTrimChanged", Editor::AudioTrim, true},
    {"AudioTrimUnchanged", Editor::AudioTrim, false},
    {"BlockBackgroundChanged", Editor::BlockBackground, true},
    {"BlockBackgroundUnchanged", Editor::BlockBackground, false},
};

// The row's name in the test's output.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The kind the main window's selection settles on for each editor.
int kindOf(Editor editor)
{
    switch (editor) {
    case Editor::TitleText:
        return 3;
    case Editor::AudioTrim:
        return 4;
    case Editor::BlockBackground:
        return 0;
    // The filter slider and the motion pop-up share this kind, because open() reaches both by
    // clicking a photo cell.
    default:
        return 1;
    }
}

// The order of calls matters: prepare() launches and saves, read() takes the starting value,
// open() starts the editing, and change() needs that editor open. The helpers look their objects
// up on every call, so they also serve the second launch, when the first launch's objects are no
// longer the ones to ask.
class EditsKept : public ::testing::TestWithParam<Case> {
protected:
    // Built before `show`, which uses its path, and destroyed after it, so the folder outlasts the
    // program and both launches find the same project in it.
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    MainWndController& window() const { return show.window(); }

    // The widget of the second block of the photo track.
    PhotoBlockWidget* secondBlock() const
    {
        auto found = window().tracks().photo->view()->findChildren<PhotoBlockWidget*>();
        std::vector<PhotoBlockWidget*> blocks;
        // A block made again (by a theme) leaves its old widget behind until it is deleted.
        std::copy_if(
            found.begin(), found.end(), std::back_inserter(blocks), [](auto* b) { return b->isVisible(); });
        // The child list need not follow the track from left to right, so the blocks are ordered
        // by position before the second is taken. Fewer than two visible blocks give null.
        std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return blocks.size() >= 2 ? blocks[1] : nullptr;
    }
    std::shared_ptr<IPhotoTemplateView> secondBlockView() const
    {
        // Goes by the track's own list of blocks instead of by widgets. A missing list or fewer
        // than two blocks gives null, which the callers pass on.
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        return blocks && blocks->size() >= 2 ? (*blocks)[1].view : nullptr;
    }
    std::shared_ptr<PhotoLineItemImage> secondClip() const
    {
        const auto block = secondBlockView();
        // The cast gives null when the block plays something other than a single photo, so a
        // slideshow block is not mistaken for a clip.
        return block ? std::dynamic_pointer_cast<PhotoLineItemImage>(block->playData_()) : nullptr;
    }
    std::shared_ptr<SlideLineItem> slideshowBlock() const
    {
        const auto block = secondBlockView();
        // Null until the block's data is a SlideLineItem, which lets prepare() poll this to learn
        // when the dropped theme has taken effect.
        return block ? std::dynamic_pointer_cast<SlideLineItem>(block->playData_()) : nullptr;
    }
    std::shared_ptr<TextLineItem> textClip() const
    {
        const auto items = window().tracks().text->textTrackItems();
        // Finds the title by time, not by order: it has to cover time 1.0, or the result is null
        // and read() gives an empty string.
        const auto view = items ? items->getTextItemForAtTime(1.0f) : nullptr;
        return view ? std::dynamic_pointer_cast<TextLineItem>(view->textLineItem()) : nullptr;
    }
    std::shared_ptr<MusicItemView> musicClip() const
    {
        const auto clips = window().tracks().music->musicLine()->aryMusicItems();
        return clips.empty() ? nullptr : std::dynamic_pointer_cast<MusicItemView>(clips.front());
    }

    // The project the editor works on, saved, so that from here on only the edit changes it.
    void prepare(Editor editor)
    {
        const QString media = scratch.filePath(QStringLiteral("media"));
        // Three photos, because the helpers work on the second block and give null when there are
        // fewer than two.
        const QStringList photos = fmtest::makePhotos(media, 3, QSize(320, 240));
        ASSERT_EQ(photos.size(), 3);
        ASSERT_TRUE(show.launch());
        ASSERT_TRUE(show.importPhotos(photos));
        if (editor == Editor::TitleText) {
            ASSERT_TRUE(show.addText());
        } else if (editor == Editor::AudioTrim) {
            // Has to be longer than the 3 seconds that change() trims from its start.
            const QString music = fmtest::makeMusic(media, 12);
            ASSERT_FALSE(music.isEmpty());
            ASSERT_TRUE(show.importMusic(music));
        } else if (editor == Editor::BlockBackground) {
            PhotoBlockWidget* block = secondBlock();
            ASSERT_TRUE(block);
            // The drag events below hold only a pointer to this data, so it is declared before
            // them and outlives them all.
            QMimeData theme;
            // The theme as the theme browser hands it over: its whole description.
            QString error;
            const QVariant carousel = fm::PropertyList::readFile(
                QStringLiteral(FENMOOR_SOURCE_DIR "/resources/Template/Slideshows/Carousel/Carousel.plist"),
                &error);
            ASSERT_EQ(carousel.metaType().id(), QMetaType::QVariantMap) << error.toStdString();
            fm::drag::setTemplate(theme, carousel.toMap());
            const QPoint at = block->rect().center();
            // Enter, move and drop are sent in the order of a real drag, at one point. sendEvent()
            // returns once the event is handled, so the drop's acceptance can be read straight
            // afterwards.
            QDragEnterEvent enter(at, Qt::CopyAction, &theme, Qt::LeftButton, {});
            QApplication::sendEvent(block, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &theme, Qt::LeftButton, {});
            QApplication::sendEvent(block, &move);
            QDropEvent drop(at, Qt::CopyAction, &theme, Qt::LeftButton, {});
            QApplication::sendEvent(block, &drop);
            ASSERT_TRUE(drop.isAccepted());
            // An accepted drop does not yet mean a finished block, so the model is polled until
            // the second block holds a slideshow.
            ASSERT_TRUE(QTest::qWaitFor([this] { return slideshowBlock() != nullptr; }, 10000))
                << "the theme made no slideshow block";
        }
        ASSERT_TRUE(show.save());
        // Waits 100 ms beyond the quiet time for changes, so a late mark from the preparation
        // shows up here and is not blamed on the edit.
        fmtest::spinFor(MainWndController::kChangeQuietMs + 100);
        ASSERT_FALSE(window().isWindowModified());
    }

    // Chooses the edited item on its track and presses Edit.
    void open(Editor editor)
    {
        const int kind = kindOf(editor);
        switch (editor) {
        case Editor::FilterSlider:
        case Editor::MotionPopUp: {
            PhotoCellWidget* cell = secondBlock()->findChild<PhotoCellWidget*>();
            ASSERT_TRUE(cell);
            QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
            break;
        }
        case Editor::TitleText: {
            QWidget* track = window().tracks().text->view();
            QWidget* clipView = nullptr;
            // Steps along the middle of the track until a child widget is hit; the `!clipView` in
            // the condition stops it at the first one.
            for (int x = 10; x < track->width() && !clipView; x += 10) {
                if (QWidget* c = track->childAt(x, track->height() / 2); c && c != track) {
                    clipView = c;
                }
            }
            ASSERT_TRUE(clipView) << "no clip on the text track";
            QTest::mouseClick(clipView, Qt::LeftButton, {}, clipView->rect().center());
            break;
        }
        case Editor::AudioTrim:
            musicClip()->mouseDownDoEvent(Qt::NoModifier);
            break;
        case Editor::BlockBackground: {
            // The block's own band, beside its cells.
            PhotoBlockWidget* block = secondBlock();
            // Looks for a point at x = 2 that no child covers. If (2, 2) is free the loop never
            // runs; otherwise it tries y = 1, 2, 3 and on down the block. A click on a cell would
            // choose the photo, not the block.
            QPoint at(2, 2);
            for (int y = 1; y < block->height() && block->childAt(at); ++y) {
                at = QPoint(2, y);
            }
            ASSERT_EQ(block->childAt(at), nullptr) << "no free point on the block";
            QTest::mouseClick(block, Qt::LeftButton, {}, at);
            break;
        }
        }
        // The choice may settle after the click, and Edit works on what is chosen, so the button
        // is pressed only when the expected kind is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().chooseItemType_() == kind; }, 5000))
            << "chosen: " << window().chooseItemType_();
        QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
        ASSERT_TRUE(window().editCoordinator().isEditing());
        // The editors' pictures arrive from the work thread.
        ASSERT_TRUE(fmtest::drainWorkThread());
    }

    // Changes a value with the editor open; what the model holds once the editing ends.
    QString change(Editor editor)
    {
        // The checks in here are EXPECTs because the function returns a string, and GoogleTest's
        // ASSERT macros only work in functions returning void.
        switch (editor) {
        case Editor::FilterSlider: {
            auto* filter = show.editPanel<FilterViewController>(PanelKind::Filter);
            EXPECT_TRUE(filter && filter->isEditting());
            PanelSlider* saturation = filter->slider(fm::panel::FilterPanelLogic::Saturation);
            saturation->setValue(saturation->minimum());
            // The slider's lowest position should be stored as a saturation of 0, which
            // QString::number() in read() writes as "0".
            return QStringLiteral("0");
        }
        case Editor::TitleText: {
            auto* text = window().findChild<NormalTextViewController*>();
            EXPECT_TRUE(text && text->isEditting());
            // Selects the old text first, so that the typing replaces it and the title ends as
            // exactly "Harbour".
            text->edtContent()->selectAll();
            QTest::keyClicks(text->edtContent(), QStringLiteral("Harbour"));
            return QStringLiteral("Harbour");
        }
        case Editor::MotionPopUp: {
            auto* motion = show.editPanel<PhotoMotionViewController>(PanelKind::Motion);
            EXPECT_TRUE(motion && motion->isEditting());
            QComboBox* popUp = motion->ppBtnMotion();
            const QString now = secondClip()->oMotionItem()->strMotionName();
            int other = 0;
            // Skips entries without text and the motion in use. With "A", "" and "B" listed and
            // "A" in use, it passes 0 and 1 and stops at 2. If nothing else is found, `other` ends
            // at count() and the next check fails.
            while (other < popUp->count()
                && (popUp->itemText(other).isEmpty() || popUp->itemText(other) == now)) {
                ++other;
            }
            EXPECT_LT(other, popUp->count());
            popUp->setCurrentIndex(other);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
            // user, so the signal is sent by hand.
            emit popUp->activated(other);
            return popUp->itemText(other);
        }
        case Editor::AudioTrim: {
            auto* editor = window().findChild<AudioEditViewController*>();
            // The trim needs an editor that is ready, which may come some time after it opens,
            // hence the wait of up to 30 seconds.
            EXPECT_TRUE(editor && QTest::qWaitFor([&] { return editor->logic().canEdit(); }, 30000));
            // The position is given as a fraction of the length: in audio 12 seconds long, 3
            // seconds is 0.25. The left trim then cuts at that position, so the start should read
            // "3.0".
            editor->logic().seekPlay(3.0f / editor->logic().audioLength());
            QTest::mouseClick(editor->btnLeftTrim(), Qt::LeftButton);
            return QStringLiteral("3.0");
        }
        case Editor::BlockBackground: {
            auto* background = show.editPanel<SlideshowBGViewController>(PanelKind::Background);
            EXPECT_TRUE(background && background->isEditting());
            background->ppBtnColorMode()->setCurrentIndex(fm::panel::kKindSingle);
            emit background->ppBtnColorMode()->activated(fm::panel::kKindSingle);
            // The answer has to be in place before the click, because the click is what asks for a
            // colour.
            show.colors.answers = {QColor(200, 30, 30)};
            QTest::mouseClick(background->clwlSingleColor(), Qt::LeftButton);
            // The colour as QColor::name() writes it in read(): 200 is c8 and 30 is 1e in
            // hexadecimal.
            return QStringLiteral("single #c81e1e");
        }
        }
        return {};
    }

    // The edited value as the model holds it now (in this launch's project).
    QString read(Editor editor) const
    {
        switch (editor) {
        case Editor::FilterSlider:
            // An item that cannot be found gives an empty string here and in the branches below,
            // which the test refuses as a starting value.
            return secondClip() ? QString::number(secondClip()->oFilterItem()->dSaturation()) : QString();
        case Editor::TitleText:
            return textClip() ? textClip()->textContent() : QString();
        case Editor::MotionPopUp:
            return secondClip() ? secondClip()->oMotionItem()->strMotionName() : QString();
        case Editor::AudioTrim:
            // Rounded to one decimal, so a trim that lands a few hundredths off, such as 2.98,
            // still reads "3.0".
            return musicClip() ? QString::number(musicClip()->trimStart_(), 'f', 1) : QString();
        case Editor::BlockBackground: {
            const auto block = slideshowBlock();
            if (!block) {
                return {};
            }
            const auto background = block->oSlideshowBGItem();
            // Any other colour type reads as "kind" and its number, so it can never equal the
            // "single" string that change() returns.
            return background->enumColorType() == SlideshowBGItem::kColorSingle
                ? QStringLiteral("single ") + background->clSingleColor().name()
                : QStringLiteral("kind %1").arg(background->enumColorType());
        }
        }
        return {};
    }
};

TEST_P(EditsKept, ClosingWithTheEditorOpenAsksExactlyWhenTheProjectChanged)
{
    const Case c = GetParam();
    prepare(c.editor);
    // A failed ASSERT inside prepare() or open() only leaves that function, so the test has to
    // look for it and stop by itself.
    if (HasFatalFailure()) {
        return;
    }
    const QString before = read(c.editor);
    ASSERT_FALSE(before.isEmpty());
    open(c.editor);
    if (HasFatalFailure()) {
        return;
    }

    QString expected = before;
    if (c.change) {
        expected = change(c.editor);
        // The new value has to differ from the old one, or finding it after the restart would not
        // show that it was saved.
        ASSERT_NE(expected, before);
    } else {
        // Done with nothing changed marks nothing, and neither does opening again.
        QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
        ASSERT_FALSE(window().editCoordinator().isEditing());
        // The quiet time is waited out before the pending changes are looked at, so a mark that
        // comes with a delay is caught too.
        fmtest::spinFor(MainWndController::kChangeQuietMs + 100);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window().pendingChanges() == 0; }, 5000));
        EXPECT_FALSE(window().isWindowModified()) << "Done without a change marked the project";
        // Opened again so that the close request meets an open editor in these rows as well.
        open(c.editor);
        if (HasFatalFailure()) {
            return;
        }
    }

    // The window's close request, the editor still open.
    const size_t askedBefore = show.asker.asked.size();
    // Both the answer and the spy are set up before close(), since the question and the quit
    // signal may come while that call is still running.
    show.asker.answers = {QStringLiteral("Save")};
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    window().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000)) << "the application did not quit";
    if (c.change) {
        // Exactly one more question than before: none would mean the change went unnoticed, and a
        // second would mean the person was asked twice.
        ASSERT_EQ(show.asker.asked.size(), askedBefore + 1) << "closing did not ask";
        EXPECT_EQ(show.asker.asked.back().message, MainWndController::kCloseMessage);
    } else {
        EXPECT_EQ(show.asker.asked.size(), askedBefore)
            << "closing asked: " << show.asker.lastMessage().toStdString();
    }

    // Starts again on the same folder, so read() now sees what was loaded from disk and not what
    // the first launch held in memory.
    ASSERT_TRUE(show.launch());
    EXPECT_EQ(read(c.editor), expected);
}

// The last argument names each test after its row, so a failure shows as "FilterSliderChanged"
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(EveryEditor, EditsKept, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
