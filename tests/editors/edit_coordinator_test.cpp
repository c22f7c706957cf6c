// Edit coordination: what Edit opens for each chosen kind, what closing does in which
// order, and how a template, motion or hand edit chosen in the editors reaches the item.
#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Motion/MotionCropViewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Shell/EditWindow.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Template/EditTextView.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/PhotoBackItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"
#include "Fenmoor/Timeline/Edit/TemplateViewController.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using Log = QStringList;

// Builds the catalogue from the source tree's resources on the first call and hands the same
// object to later callers, so the templates are loaded once per test program. The macro
// FENMOOR_SOURCE_DIR must be a string literal, because it is joined to the path at compile time.
std::shared_ptr<RenderController> shippedCatalogue()
{
    static auto catalogue
        = std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"));
    return catalogue;
}

// The least a music clip can be for the coordinator to have something to open: no file, one second
// long, untrimmed from 0 to 1, without fades. The tests look only at whether the audio editor
// starts, so the values don't matter to them.
class FakeMusicClip : public IMusicItemView {
public:
    QString audioPath() const override { return {}; }
    float itemStartTime_() const override { return 0; }
    float itemEndTime_() const override { return 1; }
    float trimStart_() const override { return 0; }
    float trimEnd_() const override { return 1; }
    float audioLength_() const override { return 1; }
    float fadeInTime_() const override { return 0; }
    float fadeOutTime_() const override { return 0; }
    float volumeValue() const override { return 1; }
};

// The main window, with tracks whose chosen items the test sets.
class FakeWindow : public EditWindow {
public:
    // Keeps a reference to the caller's log, not a copy, so window, host and editor calls land in
    // one list and their relative order can be compared. The log must outlive the window.
    explicit FakeWindow(Log& log)
        : log_(log)
    { }
    // One slot serves both a clip and a block, as the getter returns the common archivable
    // pointer. A test can therefore put the wrong sort of item here and see how the coordinator
    // copes.
    fm::ArchivablePtr photoTemplate;
    std::shared_ptr<PhotoLineItem> photoInBlock;
    std::shared_ptr<TextLineItem> textClip;
    std::shared_ptr<IMusicItemView> musicClip;
    // Frame requests as pairs of time asked for and callback. Nothing answers them until a test
    // calls the callback itself, which lets it deliver a frame on time, late or not at all.
    std::vector<std::pair<double, std::function<void(const QImage&)>>> frameRequests;
    bool playViewHidden = false;
    QString buttonImage = QStringLiteral("EditImage.png"), buttonTip = QStringLiteral("Edit");

    void endTextEntry() override { log_ << QStringLiteral("endTextEntry"); }
    void pausePreview() override { log_ << QStringLiteral("pausePreview"); }
    fm::ArchivablePtr getChoosePhotoTemplateData() override { return photoTemplate; }
    std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() override { return photoInBlock; }
    std::shared_ptr<TextLineItem> chooseTextItemData() override { return textClip; }
    // 12.5, like the 3.25 and 4.0 set later, is exact in binary, so the times can be compared with
    // plain equality.
    double playHead = 12.5;
    double playHeadTime() override { return playHead; }
    std::shared_ptr<IMusicItemView> chooseMusicItem() override { return musicClip; }
    void requestFrameAtTime(double seconds, std::function<void(const QImage&)> done) override
    {
        // The callback is only stored. Calling it here would hide the difference between a frame
        // for the open clip and one that arrives after closing.
        frameRequests.emplace_back(seconds, std::move(done));
    }
    void mediaPanelEndDisplaying() override { log_ << QStringLiteral("media end"); }
    void mediaPanelStartDisplaying() override { log_ << QStringLiteral("media start"); }
    void setPlayViewHidden(bool hidden) override
    {
        playViewHidden = hidden;
        log_ << QStringLiteral("play view %1")
                    .arg(hidden ? QStringLiteral("hidden") : QStringLiteral("shown"));
    }
    // Only the tip goes into the log; the picture is kept in its own field and has to be checked
    // there. An expected log with "button Edit" therefore says nothing about the image.
    void setEditButton(const QString& image, const QString& tip) override
    {
        buttonImage = image;
        buttonTip = tip;
        log_ << QStringLiteral("button ") + tip;
    }
    void changeSlideZoomValue() override { log_ << QStringLiteral("relayout"); }
    void changeTheProject() override { log_ << QStringLiteral("changed"); }
    // The two log texts tell a change that affects lengths from one that doesn't: a picked
    // transition or theme is expected as "show edit, laid out", a text template or a border as
    // plain "show edit".
    void showEdit(EditShows change) override
    {
        log_ << (change == EditShows::Lengths ? QStringLiteral("show edit, laid out")
                                              : QStringLiteral("show edit"));
    }
    void refreshAfterEdit() override { log_ << QStringLiteral("refreshed"); }

private:
    Log& log_;
};

// Logs what the coordinator asks of the panels and remembers the type of the last start. These
// types are not the kinds passed to chooseItemTypeSettled: kind 0 starts a block and reports 4,
// kind 1 reports 1, kind 2 reports 5 and kind 3 reports 6.
class SpyHost : public ItemEditHost {
public:
    explicit SpyHost(Log& log)
        : log_(log)
    { }
    int32_t type = 0;
    void startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>&) override { note("host photo", 1); }
    void startEdittingSlideLineItem(const std::shared_ptr<SlideLineItem>&) override { note("host block", 4); }
    void startEdittingSlideshowPhoto(const std::shared_ptr<PhotoLineItem>&) override
    {
        note("host photo in block", 5);
    }
    void startEdittingTextLineItem(const std::shared_ptr<TextLineItem>&) override { note("host text", 6); }
    // Leaves the type as it was, so after closing enumEditType still answers with the last thing
    // opened.
    void endEditting() override { log_ << QStringLiteral("host end"); }
    int32_t enumEditType() const override { return type; }
    void startEdittingTextMotion(const std::shared_ptr<PhotoLineItem>&) override
    {
        log_ << QStringLiteral("host text motion start");
    }
    void endEdittingTextMotion() override { log_ << QStringLiteral("host text motion end"); }
    void startEdittingPhotoLineItemTransition(const std::shared_ptr<PhotoLineItem>&) override
    {
        log_ << QStringLiteral("host clip transition start");
    }
    void startEdittingSlideLineItemTransition(const std::shared_ptr<SlideLineItem>&) override
    {
        log_ << QStringLiteral("host block transition start");
    }
    void endEdittingTransition() override { log_ << QStringLiteral("host transition end"); }
    void startEdittingSlideshow(const std::shared_ptr<SlideLineItem>&) override
    {
        log_ << QStringLiteral("host slideshow start");
    }
    void endEdittingSlideshow() override { log_ << QStringLiteral("host slideshow end"); }
    void startEdittingTemplate(const std::shared_ptr<TextLineItem>&) override
    {
        log_ << QStringLiteral("host template start");
    }
    void endEdittingTemplate() override { log_ << QStringLiteral("host template end"); }
    void becomeCustomMotion() override { log_ << QStringLiteral("host custom"); }
    void previewMotionInMotionCrop() override { log_ << QStringLiteral("host preview motion"); }
    void updateDisplaySize(const QSizeF&) override { log_ << QStringLiteral("host size"); }

private:
    // Sets the type before logging, so the four start methods that go through here can't log a
    // start and report a stale type.
    void note(const char* what, int32_t t)
    {
        type = t;
        log_ << QString::fromLatin1(what);
    }
    Log& log_;
};

// One object plays the motion, text and audio editors at once. The motion and text interfaces
// share some method names, and a single override answers for both, so closing logs "play-area
// editor end" twice and a size change logs "editor size" twice.
class SpyEditors : public MotionCropEditor, public TextPlacementEditor, public AudioClipEditor {
public:
    explicit SpyEditors(Log& log)
        : log_(log)
    { }
    // Follows the last start: 0 after a motion start, 1 after a crop start. The coordinator reads
    // it through enumEditFunctionType, and it decides which picture a filter change refreshes.
    int mode = 0;
    QImage background;
    void startEdittingMotionOn(const std::shared_ptr<PhotoLineItem>&) override
    {
        mode = 0;
        log_ << QStringLiteral("motion start");
    }
    void startEdittingCropOn(const std::shared_ptr<PhotoLineItem>&) override
    {
        mode = 1;
        log_ << QStringLiteral("crop start");
    }
    void endEditting() override { log_ << QStringLiteral("play-area editor end"); }
    void becomeStandardMotion() override { log_ << QStringLiteral("motion standard"); }
    void updateCurrentMotion() override { log_ << QStringLiteral("motion frames"); }
    void updateCropContentOf(const std::shared_ptr<PhotoLineItem>&) override
    {
        log_ << QStringLiteral("crop picture");
    }
    void updateMotionContentOf(const std::shared_ptr<PhotoLineItem>&) override
    {
        log_ << QStringLiteral("motion picture");
    }
    void updateDisplaySize(const QSizeF&) override { log_ << QStringLiteral("editor size"); }
    int enumEditFunctionType() const override { return mode; }
    void startEdittingTextLineItem(const std::shared_ptr<TextLineItem>&) override
    {
        log_ << QStringLiteral("text start");
    }
    // Stores the frame instead of logging it, so a test can compare the picture itself and can
    // empty the field to prove that nothing arrives.
    void updateBackgroundImage(const QImage& frame) override { background = frame; }
    void updateTextContent() override { log_ << QStringLiteral("text content"); }
    void startAudioEditWithItem(const std::shared_ptr<IMusicItemView>&) override
    {
        log_ << QStringLiteral("audio start");
    }
    void endAudioEdit() override { log_ << QStringLiteral("audio end"); }

private:
    Log& log_;
};

// The fixture wires a coordinator to spies that share one log. Declaration order matters: the log
// comes before the objects that hold a reference to it, and the coordinator comes after the parts
// whose addresses it is given, so it is also destroyed before them.
class Coordination : public ::testing::Test {
protected:
    // The same spy is passed three times, for the motion, text and audio slots, while the
    // catalogue is the real shipped one so that template names are looked up for real.
    Coordination()
        : window(log)
        , host(log)
        , editors(log)
        , edit(EditCoordinator::Parts {
              &window, &host, &editors, &editors, &editors, &asker, shippedCatalogue()})
    { }

    // Opens the editors for `kind` and clears the log.
    void open(int32_t kind)
    {
        // While the editors are closed, settling a kind only records the choice; editItem then
        // does the opening. The item for that kind must already be set on the window, or the
        // assertion below fails. A failed assertion here leaves only this helper, so the calling
        // test carries on, with the log not cleared.
        edit.chooseItemTypeSettled(kind);
        edit.editItem();
        ASSERT_TRUE(edit.isEditing());
        log.clear();
    }

    Log log;
    FakeWindow window;
    SpyHost host;
    SpyEditors editors;
    fmtest::FakeAsker asker;
    EditCoordinator edit;
    // Made from empty arguments, so no image file is needed. The items are built anew for each
    // test, and changes to borders or motions don't leak from one test to the next.
    std::shared_ptr<PhotoLineItemImage> photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    std::shared_ptr<PhotoLineItemText> card = PhotoLineItem::itemWithText(QStringLiteral("Card"));
    std::shared_ptr<SlideLineItem> block = std::make_shared<SlideLineItem>();
    std::shared_ptr<TextLineItem> title = TextLineItem::itemWithText(QStringLiteral("Title"));
};

TEST_F(Coordination, EditWithNothingChosenSaysSoAndChangesNothing)
{
    edit.editItem();
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), QStringLiteral("Please select a clip to edit."));
    EXPECT_EQ(asker.asked[0].buttons, QStringList {QStringLiteral("OK")});
    // Text entry is ended before the coordinator looks at what is chosen, but the preview is not
    // paused: the message comes before that step.
    EXPECT_EQ(log, Log {QStringLiteral("endTextEntry")});
    EXPECT_FALSE(edit.isEditing());
}

TEST_F(Coordination, EachKindOpensItsEditors)
{
    window.photoTemplate = block;
    window.photoInBlock = photo;
    window.textClip = title;
    window.musicClip = std::make_shared<FakeMusicClip>();
    // The choose step runs right before each kind is settled, because kinds 0 and 1 read the same
    // photoTemplate slot and need different items in it. The other kinds have their own slots,
    // filled above, so their step is empty.
    struct Case {
        int32_t kind;
        std::function<void()> choose;
        Log opened;
        bool playViewHidden;
    };
    // The play view is expected hidden for the three kinds that open a motion, crop or text editor
    // over it, and shown for a block and for audio. Audio also starts no host panel.
    const Case cases[] = {
        {0, [&] { window.photoTemplate = block; }, {QStringLiteral("host block")}, false},
        {1, [&] { window.photoTemplate = photo; },
            {QStringLiteral("host photo"), QStringLiteral("motion start")}, true},
        {2, [] {}, {QStringLiteral("host photo in block"), QStringLiteral("crop start")}, true},
        {3, [] {}, {QStringLiteral("host text"), QStringLiteral("text start")}, true},
        {4, [] {}, {QStringLiteral("audio start")}, false},
    };
    for (const Case& c : cases) {
        c.choose();
        edit.chooseItemTypeSettled(c.kind);
        // Cleared after settling, so the expected list starts with what editItem itself does and
        // the previous round's closing calls are gone.
        log.clear();
        edit.editItem();
        // The frame around the kind's own calls is the same for the five kinds. For kind 1 the
        // full list is endTextEntry, pausePreview, media end, host photo, motion start, play view
        // hidden, button Stop Edit. The media panel gives up its place before an editor opens, and
        // the button changes last.
        const Log expected = Log {QStringLiteral("endTextEntry"), QStringLiteral("pausePreview"),
                                 QStringLiteral("media end")}
            + c.opened
            + Log {QStringLiteral("play view %1")
                       .arg(c.playViewHidden ? QStringLiteral("hidden") : QStringLiteral("shown")),
                QStringLiteral("button Stop Edit")};
        EXPECT_EQ(log, expected) << "kind " << c.kind;
        EXPECT_TRUE(edit.isEditing());
        EXPECT_EQ(window.buttonImage, QStringLiteral("EditImageDown.png"));
        // The same call that opened the editors closes them, and the next round depends on it:
        // with editing still on, settling the next kind would reopen by itself.
        edit.editItem(); // closes
        EXPECT_FALSE(edit.isEditing());
        EXPECT_FALSE(window.playViewHidden);
        EXPECT_EQ(window.buttonImage, QStringLiteral("EditImage.png"));
        EXPECT_EQ(window.buttonTip, QStringLiteral("Edit"));
    }
    // The text editor's background: the frame at the play head.
    ASSERT_EQ(window.frameRequests.size(), 1u);
    // Five kinds were opened and a single frame was asked for, so only the text editor requests
    // one, at the time the play head had when it opened.
    EXPECT_EQ(window.frameRequests[0].first, 12.5);
}

TEST_F(Coordination, ATrackWithNoItemLeavesEditingOff)
{
    // The window's item slots are still null here. Opening stops after the pause: no "media end"
    // is logged, so the media panel stays in place and there is nothing to undo.
    for (const int32_t kind : {0, 1, 2, 3, 4}) {
        edit.chooseItemTypeSettled(kind);
        log.clear();
        edit.editItem();
        EXPECT_FALSE(edit.isEditing()) << kind;
        EXPECT_EQ(log, (Log {QStringLiteral("endTextEntry"), QStringLiteral("pausePreview")})) << kind;
        EXPECT_EQ(window.buttonTip, QStringLiteral("Edit"));
        EXPECT_FALSE(window.playViewHidden);
    }
    // A clip where a block is expected (and the other way round) opens nothing either.
    window.photoTemplate = photo;
    // The slot is filled this time, but with a clip where kind 0 needs a block. Being non-null is
    // not enough; the item's type has to match the settled kind.
    edit.chooseItemTypeSettled(0);
    edit.editItem();
    EXPECT_FALSE(edit.isEditing());
}

TEST_F(Coordination, ClosingKeepsItsOrderAndSyncsABlockOnly)
{
    // The block's clip takes the block's border when the block's panels close.
    block->setMtAryPhotoLineItems({photo});
    // Gives the block a border that its photo doesn't have yet, so the later copy can be seen.
    block->oSlideshowItem()->setBBorderEnable(true);
    window.photoTemplate = block;
    open(0);
    // Opening alone must not copy the border. Without this check the one after closing would pass
    // even if closing did nothing.
    ASSERT_FALSE(photo->oBorderItem()->bEnable());
    // The audio editor goes before the media panel comes back: both shown at once would
    // ask the window for more height than it has, and it would grow by itself.
    edit.stopEditItem();
    // The play-area end appears twice because the motion and text slots hold the same spy. The
    // editors are ended whichever kind was open: here only a block's panels were, and the audio
    // editor is told to end as well.
    EXPECT_EQ(log,
        (Log {QStringLiteral("host end"), QStringLiteral("play-area editor end"),
            QStringLiteral("play-area editor end"), QStringLiteral("audio end"),
            QStringLiteral("media start"), QStringLiteral("play view shown"),
            QStringLiteral("button Edit")}));
    EXPECT_TRUE(photo->oBorderItem()->bEnable());
    EXPECT_EQ(edit.oCurrentSlideLineItem(), nullptr);

    // A clip: no border sync.
    block->oSlideshowItem()->setBBorderEnable(false);
    // The photo still has the border copied above while its block now has none. If closing a clip
    // ran the block's sync, the photo would lose its border and the check below would fail.
    window.photoTemplate = photo;
    open(1);
    edit.stopEditItem();
    EXPECT_TRUE(photo->oBorderItem()->bEnable());
    EXPECT_EQ(edit.oCurrentPhotoLineItem(), nullptr);
}

TEST_F(Coordination, ASettledSelectionReopensOpenEditorsOnly)
{
    window.photoTemplate = photo;
    window.textClip = title;
    edit.chooseItemTypeSettled(3); // closed editors stay closed
    EXPECT_FALSE(edit.isEditing());
    EXPECT_TRUE(log.isEmpty());
    open(1);
    // Editing is on, so the new choice closes the clip's editors and opens the text ones without a
    // press of the button. The old clip is let go, which the null check below confirms.
    edit.chooseItemTypeSettled(3);
    EXPECT_TRUE(edit.isEditing());
    EXPECT_EQ(edit.oCurrentTextLineItem(), title);
    EXPECT_EQ(edit.oCurrentPhotoLineItem(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("host end")));
    EXPECT_TRUE(log.contains(QStringLiteral("host text")));
    // Nothing chosen: the editors close and nothing opens.
    edit.chooseItemTypeSettled(-1);
    EXPECT_FALSE(edit.isEditing());
}

TEST_F(Coordination, TheTextEditorsBackgroundArrivesOnlyForTheClipStillEdited)
{
    window.textClip = title;
    open(3);
    ASSERT_EQ(window.frameRequests.size(), 1u);
    QImage frame(32, 18, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    // Answers the stored request by hand, while the clip it was made for is still open.
    window.frameRequests[0].second(frame);
    EXPECT_EQ(editors.background, frame);
    // The play head moved: the frame of its new time; not moved: nothing asked.
    edit.playHeadDidMove();
    // The play head is still at 12.5, the time already asked for, so the call is ignored and the
    // count stays at 1.
    EXPECT_EQ(window.frameRequests.size(), 1u);
    window.playHead = 3.25;
    edit.playHeadDidMove();
    ASSERT_EQ(window.frameRequests.size(), 2u);
    EXPECT_EQ(window.frameRequests[1].first, 3.25);
    // A late frame for a clip no longer edited is dropped, and a closed editor asks for none.
    edit.stopEditItem();
    editors.background = QImage();
    // Runs the first request's callback once more, now that editing is closed. The background was
    // emptied just before, so it would no longer be null if the frame got through.
    window.frameRequests[0].second(frame);
    EXPECT_TRUE(editors.background.isNull());
    window.playHead = 4.0;
    edit.playHeadDidMove();
    EXPECT_EQ(window.frameRequests.size(), 2u);
}

TEST_F(Coordination, TemplatesReachTheItemOnlyWhenFoundAndAccepted)
{
    window.photoTemplate = photo;
    open(1);
    // Names are the catalogue's file names with their extension; the panel's list shows the same
    // template as plain "Dissolve". Picking one ends and restarts only the transition panel, and
    // the play-area editor is left alone.
    edit.updateTransitionName(QStringLiteral("Dissolve.qtz"));
    EXPECT_EQ(photo->oTransitionItem()->strTransitionName(), QStringLiteral("Dissolve.qtz"));
    EXPECT_EQ(log,
        (Log {QStringLiteral("host transition end"), QStringLiteral("host clip transition start"),
            QStringLiteral("show edit, laid out")}));
    EXPECT_FALSE(photo->imgTransitionThumb().isNull()) << "the mark's thumbnail is made at once";
    // An unknown template changes and restarts nothing; so does a slideshow or text
    // template with no block or clip under edit.
    log.clear();
    // Three refusals for two reasons: the first name is not in the catalogue, while the other two
    // calls need a block or a text clip and a photo is open. The empty log shows that no panel was
    // restarted on the way.
    edit.updateTransitionName(QStringLiteral("Nowhere.qtz"));
    edit.updateSlideshowName(QStringLiteral("Classic.qtz"));
    edit.updateTemplateName(QStringLiteral("01 Fade.qtz"));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(photo->oTransitionItem()->strTransitionName(), QStringLiteral("Dissolve.qtz"));
    edit.stopEditItem();

    window.photoTemplate = block;
    open(0);
    edit.updateTransitionName(QStringLiteral("Dissolve.qtz"));
    EXPECT_EQ(block->oTransitionItem()->strTransitionName(), QStringLiteral("Dissolve.qtz"));
    EXPECT_EQ(log,
        (Log {QStringLiteral("host transition end"), QStringLiteral("host block transition start"),
            QStringLiteral("show edit, laid out")}));
    EXPECT_FALSE(block->imgTransitionThumb().isNull());
    // The name is taken from the catalogue rather than written out, so the test holds when the
    // shipped themes change, as long as there is at least one.
    const QString theme = shippedCatalogue()->quartzItemsOfQuartzType(0).first()->strQuartzName();
    log.clear();
    edit.updateSlideshowName(theme);
    EXPECT_EQ(block->oSlideshowItem()->strSlideshowName(), theme);
    EXPECT_EQ(log,
        (Log {QStringLiteral("host slideshow end"), QStringLiteral("host slideshow start"),
            QStringLiteral("show edit, laid out")}));
    edit.stopEditItem();

    window.textClip = title;
    open(3);
    const QString text = shippedCatalogue()->quartzItemsOfQuartzType(4).last()->strQuartzName();
    edit.updateTemplateName(text);
    EXPECT_EQ(title->templateName(), text);
    // Unlike a transition or theme, a text template is followed by a plain "show edit" with no new
    // layout.
    EXPECT_EQ(log,
        (Log {QStringLiteral("host template end"), QStringLiteral("host template start"),
            QStringLiteral("show edit")}));
}

TEST_F(Coordination, ABlocksThemeBorderAndBackgroundShowWhileItsEditorIsOpen)
{
    const auto clip = PhotoLineItem::itemWithSourceImagePath({}, {});
    block->setMtAryPhotoLineItems({clip});
    window.photoTemplate = block;
    open(0);
    // Another theme keeps the person's border, whatever the theme's own default.
    const auto slideshow = block->oSlideshowItem();
    // Runs the themes with the border on and then off. A theme that brought its own default would
    // agree with one of the two values at most, so it fails in the other round.
    for (const bool border : {true, false}) {
        slideshow->setBBorderEnable(border);
        for (const auto& theme : shippedCatalogue()->quartzItemsOfQuartzType(0)) {
            edit.updateSlideshowName(theme->strQuartzName());
            // Proves that the theme was taken. Had it been refused, the border would be unchanged
            // anyway and the next two checks would pass for nothing.
            ASSERT_EQ(slideshow->strSlideshowName(), theme->strQuartzName());
            EXPECT_EQ(slideshow->bBorderEnable(), border) << qPrintable(theme->strQuartzName());
            EXPECT_EQ(clip->oBorderItem()->bEnable(), border) << qPrintable(theme->strQuartzName());
        }
    }
    // A border change reaches the block's photos at once.
    log.clear();
    // The loop ended with the border off, so switching it on is a real change for the photo to
    // pick up.
    slideshow->setBBorderEnable(true);
    slideshow->setClBorderColor(Qt::red);
    edit.updateSlideshowBorder();
    EXPECT_TRUE(clip->oBorderItem()->bEnable());
    EXPECT_EQ(log, Log {QStringLiteral("show edit")});
    // So does a change of the back colour.
    block->oSlideshowBGItem()->setClBackColor(Qt::blue);
    // The same call carries both the border and the back colour to the photos; there is no
    // separate one for the background.
    edit.updateSlideshowBorder();
    EXPECT_EQ(clip->oBackItem()->clColor(), QColor(Qt::blue));
}

TEST_F(Coordination, MotionsAndHandEdits)
{
    window.photoTemplate = card;
    open(1);
    // A text motion restarts two editors, the host's text motion panel and the play-area motion
    // editor. Both are ended before either starts, and then the editor is told that the motion is
    // a standard one.
    edit.updateTextMotionName(QStringLiteral("UpToDown"));
    EXPECT_EQ(card->oMotionItem()->strMotionName(), QStringLiteral("UpToDown"));
    EXPECT_EQ(log,
        (Log {QStringLiteral("host text motion end"), QStringLiteral("play-area editor end"),
            QStringLiteral("host text motion start"), QStringLiteral("motion start"),
            QStringLiteral("motion standard")}));
    // Another name reopens without a change.
    edit.updateTextMotionName(QStringLiteral("Sideways"));
    EXPECT_EQ(card->oMotionItem()->strMotionName(), QStringLiteral("UpToDown"));
    // A hand edit makes the motion "Custom".
    log.clear();
    // The reverse path: the motion editor reports a hand edit, the coordinator renames the motion
    // and tells the host. Nothing is restarted, which would interrupt the edit in progress.
    edit.didChangeToCustomStatus();
    EXPECT_EQ(card->oMotionItem()->strMotionName(), QStringLiteral("Custom"));
    EXPECT_TRUE(card->isCustomMotion());
    EXPECT_EQ(log, Log {QStringLiteral("host custom")});
    edit.stopEditItem();

    // On a photo, a text motion name does nothing; a motion record is applied.
    window.photoTemplate = photo;
    open(1);
    edit.updateTextMotionName(QStringLiteral("UpToDown"));
    EXPECT_TRUE(log.isEmpty());
    // Takes a whole motion record instead of a name, and the name "ZoomOut" comes out of the
    // record. Only the play-area editor restarts; the host's text motion panel has no part in it
    // for a photo.
    edit.updatePhotoMotionDic(PhotoLineItem::zoomOutMotionRenderInfoDic());
    EXPECT_EQ(photo->oMotionItem()->strMotionName(), QStringLiteral("ZoomOut"));
    EXPECT_EQ(log,
        (Log {QStringLiteral("play-area editor end"), QStringLiteral("motion start"),
            QStringLiteral("motion standard")}));
    // The filter refreshes the motion picture in motion mode.
    log.clear();
    // The spy's mode is 0 since the motion start above, so the motion picture is refreshed. In
    // mode 1 this log entry would not fit, as the crop picture is a separate call.
    edit.filterDidChange();
    EXPECT_EQ(log, Log {QStringLiteral("motion picture")});
    // The motion editor's done closes everything.
    edit.doneInMotionCrop();
    EXPECT_FALSE(edit.isEditing());
}

TEST_F(Coordination, DisplaySizeGoesToTheThreeEditorsUnlessZero)
{
    edit.displaySizeDidChange(QSizeF(0, 0));
    // One zero side is enough for the size to be dropped: 640 by 0 is refused just as 0 by 0 is.
    edit.displaySizeDidChange(QSizeF(640, 0));
    EXPECT_TRUE(log.isEmpty());
    edit.displaySizeDidChange(QSizeF(640, 360));
    // The sizes go to the host, the motion editor and the text editor, the last two being the same
    // spy here. The audio editor gets none.
    EXPECT_EQ(log,
        (Log {QStringLiteral("host size"), QStringLiteral("editor size"), QStringLiteral("editor size")}));
}

// The real host: a transition picked in its panel reaches the clip and the panel shows
// it again; ending the host gives the clip its transition thumbnail.
TEST(CoordinationWithTheHost, APickedTransitionReachesTheClipAndItsThumbnail)
{
    Log log;
    FakeWindow window(log);
    SpyEditors editors(log);
    fmtest::FakeAsker asker;
    QuartzPreviewController library(shippedCatalogue());
    ItemEditViewController host(&library);
    MotionCropViewController motion(nullptr, shippedCatalogue());
    TextEditViewController text;
    AudioEditViewController audio;
    EditCoordinator edit(
        EditCoordinator::Parts {&window, &host, &motion, &text, &audio, &asker, shippedCatalogue()});
    // Set after the coordinator exists, since each needs the other: the coordinator gets the host
    // in its parts, and the host reports picks back through this delegate.
    host.setODelegate(&edit);
    auto photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    window.photoTemplate = photo;
    edit.chooseItemTypeSettled(1);
    edit.editItem();
    ASSERT_TRUE(edit.isEditing());
    EXPECT_TRUE(motion.isVisible());
    QComboBox* box
        = host.panel(fm::editors::PanelKind::Transition)->vCtrlSinglePreviewController()->ppBtnQuartzItems();
    // The signal is emitted by hand because Qt sends activated only for a person's choice, not
    // when the index is set from code.
    emit box->activated(box->findText(QStringLiteral("Dissolve")));
    EXPECT_EQ(photo->oTransitionItem()->strTransitionName(), QStringLiteral("Dissolve.qtz"));
    EXPECT_EQ(box->currentText(), QStringLiteral("Dissolve"));
    // Compares the pointers, not the contents: the restarted panel must hold the clip's own
    // transition object, or later edits in the panel would go elsewhere.
    EXPECT_EQ(host.panel(fm::editors::PanelKind::Transition)->editedModel(),
        std::static_pointer_cast<void>(photo->oTransitionItem()));
    EXPECT_FALSE(photo->imgTransitionThumb().isNull()) << "made when the transition is chosen";
    EXPECT_TRUE(log.contains(QStringLiteral("show edit, laid out")));
    // Throws away the thumbnail made at the pick, so the one found after closing must have been
    // made by the close.
    photo->setImgTransitionThumb({});
    edit.editItem();
    EXPECT_FALSE(edit.isEditing());
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(motion.isVisible());
    EXPECT_FALSE(photo->imgTransitionThumb().isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("relayout")));
}

// The real host and text editor on a text clip: typing in the text panel shows at once
// in the text editor; a template picked in the template panel reaches the clip, and the
// panel starts again on the same clip with the template's durations.
TEST(CoordinationWithTheHost, TypingShowsInTheTextEditorAndAPickedTemplateRestartsThePanel)
{
    Log log;
    FakeWindow window(log);
    fmtest::FakeAsker asker;
    QuartzPreviewController library(shippedCatalogue());
    ItemEditViewController host(&library);
    MotionCropViewController motion(nullptr, shippedCatalogue());
    QWidget playArea;
    playArea.resize(640, 360);
    // The play area is the text editor's parent and is declared first. Locals are destroyed in
    // reverse, so the editor leaves its parent before the parent goes; the other way round the
    // parent would try to delete an object on the stack.
    TextEditViewController text(&playArea);
    AudioEditViewController audio;
    EditCoordinator edit(
        EditCoordinator::Parts {&window, &host, &motion, &text, &audio, &asker, shippedCatalogue()});
    host.setODelegate(&edit);
    edit.displaySizeDidChange(QSizeF(1280, 720));
    auto clip = TextLineItem::itemWithText(QStringLiteral("Hi"));
    window.textClip = clip;
    edit.chooseItemTypeSettled(3);
    edit.editItem();
    ASSERT_TRUE(edit.isEditing());
    ASSERT_EQ(text.oTextLineItem(), clip);
    // The width with only "Hi" in the box, kept to show below that typing also widens the box and
    // doesn't just change its text.
    const int shortWidth = text.vEditTextView()->width();

    auto* panel = dynamic_cast<NormalTextViewController*>(host.panel(fm::editors::PanelKind::NormalText));
    ASSERT_NE(panel, nullptr);
    // Moves the cursor behind "Hi" first, so the typed text is appended wherever the cursor stood
    // when the panel opened.
    QTest::keyClick(panel->edtContent(), Qt::Key_End);
    QTest::keyClicks(panel->edtContent(), QStringLiteral(" there"));
    EXPECT_EQ(text.vEditTextView()->strTexts, QStringLiteral("Hi there"));
    EXPECT_GT(text.vEditTextView()->width(), shortWidth);

    auto* templates = dynamic_cast<TemplateViewController*>(host.panel(fm::editors::PanelKind::Template));
    ASSERT_NE(templates, nullptr);
    // Moves the slider before the template is picked, so the 1.0 s expected below is checked on a
    // panel whose duration has already been touched.
    templates->sldMoveInDuration()->setValue(30);
    QComboBox* box = templates->vCtrlSinglePreviewController()->ppBtnQuartzItems();
    const int fade = box->findText(QStringLiteral("Fade"));
    // findText gives -1 when there is no such entry. Stopping here, with the first entry in the
    // message, is clearer than a failure after activating an index that doesn't exist.
    ASSERT_GE(fade, 0) << box->itemText(0).toStdString();
    emit box->activated(fade);
    EXPECT_EQ(clip->templateName(), QStringLiteral("Fade.qtz"));
    EXPECT_EQ(templates->editedModel(), std::static_pointer_cast<void>(clip->oTemplateItem()));
    EXPECT_DOUBLE_EQ(clip->oTemplateItem()->dMoveInDuration(), 1.0);
    EXPECT_EQ(templates->edtMoveInDuration()->text(), QStringLiteral("1.0S"));
    edit.editItem();
    EXPECT_FALSE(edit.isEditing());
    // The typed text is in the clip itself and outlives both the template change and the closing
    // of the editors.
    EXPECT_EQ(clip->textContent(), QStringLiteral("Hi there"));
}

// The real audio editor: Done ends editing as the Edit button does, and closing reports
// the change once.
TEST(CoordinationWithTheAudioEditor, DoneEndsEditingAndTheEditButtonSaysEditAgain)
{
    Log log;
    FakeWindow window(log);
    SpyEditors editors(log);
    SpyHost host(log);
    AudioEditViewController audio;
    // The last two parts, the asker and the catalogue, are null. That is enough here because a
    // clip is chosen, so no message is shown, and no template is picked.
    EditCoordinator edit(
        EditCoordinator::Parts {&window, &host, &editors, &editors, &audio, nullptr, nullptr});
    // Done reaches the coordinator only through this delegate.
    audio.setDelegate(&edit);
    window.musicClip = std::make_shared<MusicItemView>();
    edit.chooseItemTypeSettled(4);
    edit.editItem();
    ASSERT_TRUE(edit.isEditing());
    EXPECT_FALSE(audio.isHidden());
    EXPECT_EQ(window.buttonTip, QStringLiteral("Stop Edit"));
    // From here on the log is not cleared again, so the counts below cover both clicks on Done.
    log.clear();
    QTest::mouseClick(audio.btnDone(), Qt::LeftButton);
    EXPECT_FALSE(edit.isEditing());
    EXPECT_TRUE(audio.isHidden());
    EXPECT_EQ(window.buttonTip, QStringLiteral("Edit"));
    EXPECT_EQ(window.buttonImage, QStringLiteral("EditImage.png"));
    // Closing refreshes the tracks and the preview; nothing was changed, so nothing is
    // marked (a change of the clip marks the project as it is made).
    EXPECT_EQ(log.count(QStringLiteral("refreshed")), 1);
    EXPECT_EQ(log.count(QStringLiteral("changed")), 0);
    // Done without an open edit does nothing.
    QTest::mouseClick(audio.btnDone(), Qt::LeftButton);
    EXPECT_FALSE(edit.isEditing());
    // Still 1 after the second click, so a Done with editing off does not run the closing steps
    // again.
    EXPECT_EQ(log.count(QStringLiteral("refreshed")), 1);
}

} // namespace
