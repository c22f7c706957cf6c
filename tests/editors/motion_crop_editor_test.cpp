// The motion and crop editor with its frame views, offscreen: gestures reach the clip's
// items, turns, Reset, the crop lock, the preview's states, what is drawn and the
// cursors, and a clip without a picture.
#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionCropLayout.h"
#include "Fenmoor/Motion/MotionCropViewController.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Source/Play/PreviewMotionControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "support/shaped_media.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using fm::YPoint;
using fm::YRect;

namespace {

// Runs the whole editor on small generated pictures and videos: mouse and key events go to its
// frame views, and the outcome is read from the clip's motion and crop items, the delegate's
// counters, the cursors and grabbed pixels. A Rig holds one editor with its clip. The picture
// arrives asynchronously, so a test starts editing, waits in settle() and only then reads
// imageRect() or sends a gesture; a turn needs the same wait. Frames are in y-up points while Qt
// events and images are y-down, and the helpers here convert between them. The catalogue is built
// once and shared by the editors.
std::shared_ptr<RenderController> shippedCatalogue()
{
    static auto catalogue
        = std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"));
    return catalogue;
}

// Counts the calls, so that a test can require exactly one report for a gesture.
class SpyDelegate : public ItemEditorDelegate {
public:
    int custom = 0;
    int preview = 0;
    int done = 0;
    void didChangeToCustomStatus() override { ++custom; }
    void previewMotionInMotionCrop() override { ++preview; }
    void doneInMotionCrop() override { ++done; }
};

// The event is delivered before this returns, so its effect can be checked on the next line.
// `button` is the one that changed, NoButton for a move; `buttons` are those held after the event.
void sendMouse(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent e(type, local, w->window()->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press at `from`, a move to `to` and, unless held, the release there (y-up points
// of the widget as it is at the press). The pointer is fixed on the screen, so a widget
// that moves under it gets each event where the pointer then lies in it.
void dragYUp(QWidget* w, YPoint from, YPoint to, bool release = true)
{
    const QPointF a = w->mapToGlobal(fm::toQt(from, w->height()));
    const QPointF b = w->mapToGlobal(fm::toQt(to, w->height()));
    sendMouse(w, QEvent::MouseButtonPress, w->mapFromGlobal(a), Qt::LeftButton, Qt::LeftButton);
    // A stop halfway makes the drag two steps. The result must still equal the full distance, so a
    // view that added up offsets from the press would be caught.
    sendMouse(w, QEvent::MouseMove, w->mapFromGlobal((a + b) / 2), Qt::NoButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, w->mapFromGlobal(b), Qt::NoButton, Qt::LeftButton);
    if (release) {
        sendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(b), Qt::LeftButton, Qt::NoButton);
    }
}

// No button is held, so this only updates the cursor.
void hoverYUp(QWidget* w, YPoint p)
{
    sendMouse(w, QEvent::MouseMove, fm::toQt(p, w->height()), Qt::NoButton, Qt::NoButton);
}

YPoint centreOf(const YRect& r)
{
    return {r.midX(), r.midY()};
}

// Whole points for the press; the tests work out their expected values from the same rounded
// point.
YPoint rounded(YPoint p)
{
    return {std::round(p.x), std::round(p.y)};
}

// An editor 700 x 400 of editing area, 16:9 output, on a 4:3 photo of one grey.
struct Rig {
    // Declared first and so removed last, after the editor and the clip that use the file in it.
    QTemporaryDir dir;
    SpyDelegate spy;
    MotionCropViewController editor {nullptr, shippedCatalogue()};
    std::shared_ptr<PhotoLineItemImage> photo;

    explicit Rig(QColor colour = QColor(200, 200, 200), QSize size = QSize(400, 300))
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        img.save(path);
        photo = PhotoLineItem::itemWithSourceImagePath(path, path);
        editor.setODelegate(&spy);
        // The bar's height is added so that the editing area itself is 400 high.
        editor.resize(700, 400 + MotionCropViewController::kBarHeight);
        editor.updateDisplaySize(QSizeF(1280, 720));
    }
    MotionEditView* view() { return editor.motionEditView(); }
    CropFrameView* crop() { return editor.cropFrameView(); }
    // The crop frame's point, given in the crop frame's own y-up coordinates, as a point
    // of the crop view widget.
    YPoint inCrop(double x, double y)
    {
        // The crop frame lies in the editing area's y-up points, and the crop widget covers only
        // part of that area. The point is therefore flipped to Qt's y-down in the area, moved by
        // the widget's position, and flipped back with the widget's own height.
        const YRect f = crop()->crop().frame();
        const QPointF q = fm::toQt(YPoint {f.x + x, f.y + y}, editor.editingArea()->height());
        const QPointF local = q - QPointF(crop()->pos());
        return fm::fromQt(local, crop()->height());
    }
};

// Until the clip's picture, made on the global queue, is shown.
bool settle(MotionCropViewController& editor)
{
    // qWaitFor keeps the event loop running, which lets the finished picture be delivered. False
    // means it did not come within 10 seconds, so callers assert on the result.
    return QTest::qWaitFor([&] { return !editor.isFetchingImage(); }, 10000);
}

// Motion offsets are measured in half-widths of the picture: a dXRatio of 1 is this many points.
double halfW(const YRect& w)
{
    return w.width / 2;
}

} // namespace

TEST(MotionCropEditor, MotionDragsWriteTheStatesOfThePicture)
{
    struct Case {
        const char* what;
        bool endFrame; // act on the end frame (a press inside it selects it)
        YPoint move; // a move by this many points (y up)
    } cases[] = {
        {"start right", false, {40, 0}},
        {"start up and left", false, {-25, 30}},
        {"end down", true, {0, -20}},
    };
    for (const Case& c : cases) {
        Rig rig;
        const std::shared_ptr<MotionStatusItem> status = rig.photo->oMotionStatusItem();
        // The centres are 0.8 half-widths apart, more than half a frame at zoom 0.5, so a press at
        // one centre lies outside the other frame.
        status->setSMotionStatusStart({-0.4, 0, 0.5});
        status->setSMotionStatusEnd({0.4, 0, 0.5});
        rig.editor.startEdittingMotionOn(rig.photo);
        ASSERT_TRUE(settle(rig.editor));
        const YRect w = rig.editor.imageRect();
        // The ratios below divide by this rectangle, so its shape is checked first.
        ASSERT_NEAR(w.width / w.height, 4.0 / 3, 1e-2);
        const YRect frame = c.endFrame ? rig.view()->rctEndFrame() : rig.view()->rctStartFrame();
        // The centre is clear of the resize bands, so the drag moves the frame.
        const YPoint from = rounded(centreOf(frame));
        dragYUp(rig.view(), from, {from.x + c.move.x, from.y + c.move.y});
        const _MotionStatus_ moved = c.endFrame ? status->sMotionStatusEnd() : status->sMotionStatusStart();
        const _MotionStatus_ still = c.endFrame ? status->sMotionStatusStart() : status->sMotionStatusEnd();
        // The moved frame's offset before the drag; the other frame sits at the opposite one.
        const double x0 = c.endFrame ? 0.4 : -0.4;
        // Points become a ratio by dividing by half the picture: with a picture 400 wide, a move
        // of 40 would add 40 / 200 = 0.2.
        EXPECT_NEAR(moved.dXRatio, x0 + c.move.x / halfW(w), 1e-9) << c.what;
        EXPECT_NEAR(moved.dYRatio, c.move.y / (w.height / 2), 1e-9) << c.what;
        EXPECT_NEAR(moved.dZoomRatio, 0.5, 1e-9) << c.what;
        // The other frame must not follow.
        EXPECT_NEAR(still.dXRatio, -x0, 1e-9) << c.what;
        EXPECT_NEAR(still.dZoomRatio, 0.5, 1e-9) << c.what;
        EXPECT_EQ(rig.spy.custom, 1) << c.what; // a standard motion became custom, once
    }
}

// A video clip is edited at its picture's shape as shown (its pixels' shape, its turn): a
// 16:9 broadcast of 64:45 pixels fills a 16:9 output whole at zoom 1, nothing of it cut.
TEST(MotionCropEditor, AVideoIsEditedAtItsPicturesShownShape)
{
    for (const char* name : {"dvb_wide", "wide_turned", "square"}) {
        SCOPED_TRACE(name);
        const fmtest::shapes::Shape& shape = fmtest::shapes::shape(name);
        const QString path = fmtest::shapes::movie(shape);
        // An empty path means that no movie could be made, and the rest would then test nothing.
        ASSERT_FALSE(path.isEmpty());
        Rig rig;
        const std::shared_ptr<PhotoLineItem> clip = PhotoLineItem::itemWithVideoPath(path);
        rig.editor.startEdittingMotionOn(clip);
        ASSERT_TRUE(settle(rig.editor));
        const YRect w = rig.editor.imageRect();
        // Guards the division below.
        ASSERT_GT(w.height, 0);
        EXPECT_NEAR(w.width / w.height, shape.shownAspect(), 0.01 * shape.shownAspect());
        // Only a picture already at the output's shape is filled by its zoom 1 frame; for other
        // shapes the frame and the picture differ.
        if (std::abs(shape.shownAspect() - 16.0 / 9) < 1e-9) {
            const YRect start = rig.view()->rctStartFrame();
            EXPECT_NEAR(start.width, w.width, 1.0);
            EXPECT_NEAR(start.height, w.height, 1.0);
        }
    }
}

TEST(MotionCropEditor, AResizeByTheSideBandWritesTheZoomOfTheBaseFrame)
{
    Rig rig;
    rig.editor.startEdittingMotionOn(rig.photo); // both states {0, 0, 1}: the base frame
    ASSERT_TRUE(settle(rig.editor));
    const YRect w = rig.editor.imageRect();
    // Zoom 1 stands for this frame: the output's 16:9 shape fitted to the picture.
    const YRect base = fm::MotionFrames::baseFrame(w, 16.0 / 9, true);
    ASSERT_NEAR(rig.view()->rctStartFrame().width, base.width, 1e-9);
    // The start frame is selected: its right band 3 pt inside, dragged 60 pt inward.
    const YPoint from = rounded({base.maxX() - 3, base.midY()});
    // The 7 points upward must have no effect, because a side band follows only the horizontal
    // movement.
    dragYUp(rig.view(), from, {from.x - 60, from.y + 7});
    // The frame resizes about its centre, so its width is twice the pointer's distance from there.
    // With a base 400 wide, the press is 197 from the centre, the pointer ends at 137, and the
    // width is 274: a zoom of 0.685.
    const double expectedWidth = 2 * std::abs(from.x - 60 - base.midX());
    const _MotionStatus_ s = rig.photo->oMotionStatusItem()->sMotionStatusStart();
    EXPECT_NEAR(s.dZoomRatio, expectedWidth / base.width, 1e-9);
    // Both sides moved equally, so the centre stays.
    EXPECT_NEAR(s.dXRatio, 0, 1e-9);
    EXPECT_NEAR(s.dYRatio, 0, 1e-9);
}

// The same two actions must work from the main keys, their shifted forms and the keypad, each of
// which arrives with a different key or modifier.
TEST(MotionCropEditor, TheGrowAndShrinkKeysResizeTheSelectedFrameWhateverTheyType)
{
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int growth; // +1 the frame grows, -1 it shrinks, 0 it stays
    } cases[] = {
        {"=", Qt::Key_Equal, Qt::NoModifier, 1},
        {"+ (Shift+=)", Qt::Key_Plus, Qt::ShiftModifier, 1},
        {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, 1},
        {"-", Qt::Key_Minus, Qt::NoModifier, -1},
        {"_ (Shift+-)", Qt::Key_Underscore, Qt::ShiftModifier, -1},
        {"keypad -", Qt::Key_Minus, Qt::KeypadModifier, -1},
        {"a", Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Half zoom leaves room both to grow and to shrink.
        rig.photo->oMotionStatusItem()->setSMotionStatusStart({0, 0, 0.5});
        rig.editor.startEdittingMotionOn(rig.photo);
        ASSERT_TRUE(settle(rig.editor));
        const double before = rig.view()->rctStartFrame().width;
        QTest::keyClick(rig.view(), c.key, c.modifiers);
        const double after = rig.view()->rctStartFrame().width;
        const double zoom = rig.photo->oMotionStatusItem()->sMotionStatusStart().dZoomRatio;
        if (c.growth == 0) {
            // Exact equality, since an unrelated key must not write at all.
            EXPECT_EQ(after, before) << c.what;
            EXPECT_EQ(zoom, 0.5) << c.what;
        } else {
            // Multiplying by the sign lets one check serve both directions: for a shrinking frame
            // -1 x (after - before) is positive.
            EXPECT_GT(c.growth * (after - before), 0.0) << c.what;
            EXPECT_GT(c.growth * (zoom - 0.5), 0.0) << c.what;
        }
        // The unrelated key must not turn the motion into a custom one either.
        EXPECT_EQ(rig.spy.custom, c.growth != 0 ? 1 : 0) << c.what;
    }
}

TEST(MotionCropEditor, TurningKeepsTheMotionAndDiscardsTheCrop)
{
    Rig rig;
    const std::shared_ptr<MotionStatusItem> status = rig.photo->oMotionStatusItem();
    status->setSMotionStatusStart({0.2, -0.1, 0.7});
    rig.editor.startEdittingMotionOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    rig.editor.turnLeft();
    // A turn fetches the picture anew, so the rectangle is valid only after another wait.
    ASSERT_TRUE(settle(rig.editor));
    // The value counts quarter turns to the left, from 0 to 3. One left gives 1; the two rights
    // below go to 0 and then wrap round to 3.
    EXPECT_EQ(status->enumRotationDegree(), 1);
    // A quarter turn swaps the sides, so 4:3 becomes 3:4.
    EXPECT_NEAR(rig.editor.imageRect().width / rig.editor.imageRect().height, 3.0 / 4, 1e-2);
    rig.editor.turnRight();
    ASSERT_TRUE(settle(rig.editor));
    rig.editor.turnRight();
    ASSERT_TRUE(settle(rig.editor));
    EXPECT_EQ(status->enumRotationDegree(), 3);
    rig.editor.endEditting();
    // Read after endEditting, so the write at the end of editing is covered too: the ratios came
    // through three turns unchanged.
    EXPECT_NEAR(status->sMotionStatusStart().dXRatio, 0.2, 1e-9);
    EXPECT_NEAR(status->sMotionStatusStart().dYRatio, -0.1, 1e-9);
    EXPECT_NEAR(status->sMotionStatusStart().dZoomRatio, 0.7, 1e-9);
    EXPECT_EQ(status->enumRotationDegree(), 3);

    Rig cropRig;
    const std::shared_ptr<ImageCropItem> crop = cropRig.photo->oImageCropItem();
    // An off-centre, partial crop, so that each value checked after the turn has to change to
    // pass.
    crop->setDCenterXRatio(0.3);
    crop->setDWidthRatio(0.4);
    crop->setDHeightRatio(0.5);
    // Not free means locked to the movie's proportions, which is entry 1 of the pop-up.
    cropRig.photo->setCropFreeOrNot(false);
    cropRig.editor.startEdittingCropOn(cropRig.photo);
    ASSERT_TRUE(settle(cropRig.editor));
    ASSERT_EQ(cropRig.editor.cropOptionPopUp()->currentIndex(), 1);
    cropRig.editor.turnLeft();
    ASSERT_TRUE(settle(cropRig.editor));
    EXPECT_EQ(crop->enumRotationDegree(), 1);
    // The turn puts back the whole picture: full width and height about the middle.
    EXPECT_DOUBLE_EQ(crop->dWidthRatio(), 1);
    EXPECT_DOUBLE_EQ(crop->dHeightRatio(), 1);
    EXPECT_DOUBLE_EQ(crop->dCenterXRatio(), 0.5);
    // The whole picture, now 3:4, does not have the 16:9 output's shape, so the crop counts as
    // free.
    EXPECT_TRUE(crop->bIsFreeCroped());
    EXPECT_TRUE(cropRig.crop()->crop().bCustomized);
    EXPECT_EQ(cropRig.editor.cropOptionPopUp()->currentIndex(), 1); // the pop-up keeps its entry
    EXPECT_EQ(cropRig.crop()->getDisplayRect(), cropRig.editor.imageRect());
}

TEST(MotionCropEditor, CropsOpenWholeAndFreeOrLockedAtTheirStoredAspect)
{
    Rig rig;
    rig.editor.startEdittingCropOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    EXPECT_EQ(rig.editor.enumEditFunctionType(), 1);
    // Entry 0 is the free crop, which an untouched clip opens with.
    EXPECT_EQ(rig.editor.cropOptionPopUp()->currentIndex(), 0);
    EXPECT_TRUE(rig.crop()->crop().bCustomized);
    EXPECT_EQ(rig.crop()->getDisplayRect(), rig.editor.imageRect());
    EXPECT_FALSE(rig.editor.playButton()->isVisible());

    Rig locked;
    const std::shared_ptr<ImageCropItem> crop = locked.photo->oImageCropItem();
    crop->setDWidthRatio(0.5);
    crop->setDHeightRatio(0.5); // on a 4:3 picture: a 4:3 crop, stored under another output
    locked.photo->setCropFreeOrNot(false);
    locked.editor.startEdittingCropOn(locked.photo);
    ASSERT_TRUE(settle(locked.editor));
    EXPECT_EQ(locked.editor.cropOptionPopUp()->currentIndex(), 1);
    EXPECT_FALSE(locked.crop()->crop().bCustomized);
    // The lock takes the stored crop's own shape, (0.5 x 4) / (0.5 x 3), and not the 16:9 of the
    // output.
    EXPECT_NEAR(locked.crop()->crop().dCropRatio, 4.0 / 3, 1e-2);
    // Opening alone must not refit the stored crop.
    EXPECT_NEAR(crop->dWidthRatio(), 0.5, 1e-9);
    // Choosing the movie's proportions again refits to 16:9.
    locked.editor.cropOption(1);
    const YRect r = locked.crop()->getDisplayRect();
    EXPECT_NEAR(r.width / r.height, 16.0 / 9, 1e-9);
    // The ratios are fractions of a 4:3 picture, so 4 and 3 turn them back into a shape: the full
    // width with a height of 0.75 gives 4 / 2.25 = 16:9.
    EXPECT_NEAR(crop->dWidthRatio() * 4 / (crop->dHeightRatio() * 3), 16.0 / 9, 1e-9);
}

TEST(MotionCropEditor, AnArrowKeyCropMoveIsInTheItemAtOnceAndSurvivesALayout)
{
    Rig rig;
    const std::shared_ptr<ImageCropItem> crop = rig.photo->oImageCropItem();
    // A crop smaller than the picture, so there is room to move it.
    crop->setDWidthRatio(0.5);
    crop->setDHeightRatio(0.5);
    rig.editor.startEdittingCropOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    // Kept from before the resize, because the expected fraction was made with this width.
    const double w = rig.editor.imageRect().width;
    QTest::keyClick(rig.crop(), Qt::Key_Right);
    QTest::keyClick(rig.crop(), Qt::Key_Right);
    QTest::keyClick(rig.crop(), Qt::Key_Up);
    // Each key press moves the crop by one point. The crop's centre is a fraction of the whole
    // width, with 0.5 in the middle, unlike the motion's half-width offsets. No endEditting is
    // needed for it to be stored.
    EXPECT_NEAR(crop->dCenterXRatio(), 0.5 + 2 / w, 1e-9);
    EXPECT_NEAR(crop->dCenterYRatio(), 0.5 + 1 / rig.editor.imageRect().height, 1e-9);
    rig.editor.resize(900, 600); // a layout pass
    const YRect r = rig.crop()->getDisplayRect();
    const YRect pic = rig.editor.imageRect();
    // The picture has a new size now, so the crop must keep its fraction, not its distance in
    // points.
    EXPECT_NEAR((r.midX() - pic.x) / pic.width, 0.5 + 2 / w, 1e-9);
}

TEST(MotionCropEditor, ACornerDragWritesTheCropAboutTheFixedCorner)
{
    Rig rig;
    rig.editor.startEdittingCropOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    const std::shared_ptr<ImageCropItem> crop = rig.photo->oImageCropItem();
    const YRect pic = rig.editor.imageRect();
    // The top-right corner dragged 40 pt left and 30 pt down: bottom-left stays.
    const YPoint from
        = rig.inCrop(rig.crop()->crop().frame().width - 3, rig.crop()->crop().frame().height - 3);
    dragYUp(rig.crop(), from, {from.x - 40, from.y - 30});
    // The crop began as the whole picture, so the new width is the picture's less 40. Half a point
    // is allowed.
    EXPECT_NEAR(crop->dWidthRatio(), (pic.width - 40) / pic.width, 0.5 / pic.width);
    EXPECT_NEAR(crop->dHeightRatio(), (pic.height - 30) / pic.height, 0.5 / pic.height);
    const YRect r = rig.crop()->getDisplayRect();
    EXPECT_NEAR(r.x, pic.x, 1e-9);
    EXPECT_NEAR(r.y, pic.y, 1e-9);
}

TEST(MotionCropEditor, AClipWithoutAPictureWritesNothing)
{
    // A clip with a picture first, so an earlier picture rectangle exists.
    Rig rig;
    rig.editor.startEdittingMotionOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    rig.editor.endEditting();

    // Empty paths make a clip with no picture to fetch.
    const auto empty = PhotoLineItem::itemWithSourceImagePath({}, {});
    const std::shared_ptr<MotionStatusItem> status = empty->oMotionStatusItem();
    const std::shared_ptr<ImageCropItem> crop = empty->oImageCropItem();
    // Taken before the editor sees the clip, for the comparison at the end.
    const _MotionStatus_ start = status->sMotionStatusStart();
    const _MotionStatus_ end = status->sMotionStatusEnd();
    const double cropValues[]
        = {crop->dCenterXRatio(), crop->dCenterYRatio(), crop->dWidthRatio(), crop->dHeightRatio()};

    rig.editor.startEdittingMotionOn(empty);
    ASSERT_TRUE(settle(rig.editor));
    // The rectangle of the earlier photo must be gone. Gestures measured against it would write
    // plausible but wrong ratios.
    EXPECT_TRUE(rig.editor.imageRect().isEmpty());
    // Near the middle of the editing area, where the photo's frames were.
    dragYUp(rig.view(), {350, 200}, {390, 230});
    QTest::keyClick(rig.view(), Qt::Key_Equal);
    // Called twice, to switch the preview on and off again.
    rig.editor.previewMotionOrNot();
    rig.editor.previewMotionOrNot();
    rig.editor.reset();
    ASSERT_TRUE(settle(rig.editor));
    rig.editor.endEditting();
    rig.editor.startEdittingCropOn(empty);
    ASSERT_TRUE(settle(rig.editor));
    // Sent to the editing area itself, the parent of the crop view.
    dragYUp(rig.editor.editingArea(), {350, 200}, {390, 230});
    rig.editor.cropOption(1);
    rig.editor.endEditting();

    for (const _MotionStatus_& s : {status->sMotionStatusStart(), status->sMotionStatusEnd()}) {
        // Dividing by an empty picture's size would give infinity or NaN, so this is checked apart
        // from the equality below.
        EXPECT_TRUE(std::isfinite(s.dXRatio) && std::isfinite(s.dYRatio) && std::isfinite(s.dZoomRatio));
    }
    EXPECT_EQ(status->sMotionStatusStart(), start);
    EXPECT_EQ(status->sMotionStatusEnd(), end);
    const double after[]
        = {crop->dCenterXRatio(), crop->dCenterYRatio(), crop->dWidthRatio(), crop->dHeightRatio()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(after[i])) << i;
        // Exact, because nothing may be written, not even the same crop after a round trip through
        // points.
        EXPECT_EQ(after[i], cropValues[i]) << i;
    }
}

TEST(MotionCropEditor, PlayStoresTheFramesAndPreviewsWithTheEditingLocked)
{
    // Both ways, because a transition moves the point where the preview starts.
    for (bool transition : {false, true}) {
        Rig rig;
        rig.photo->useTransitionOrNot(transition);
        rig.editor.startEdittingMotionOn(rig.photo);
        ASSERT_TRUE(settle(rig.editor));
        // Both idle values are taken before Play, which lays the editor out again with another
        // inset.
        const YRect idleArea = rig.editor.outputArea();
        const double idleHalfWidth = halfW(rig.editor.imageRect());
        // A frame changed without a gesture's end: Play writes it first.
        fm::MotionFrames& frames = rig.view()->frames();
        // Changed directly in the view's own frames, so no mouse release has stored it.
        frames.rctEndFrame = frames.rctEndFrame.offsetBy(20, 0);
        rig.editor.playButton()->click();
        // Divided by the idle half-width, since the picture has already been rescaled for the
        // preview by now.
        EXPECT_NEAR(rig.photo->oMotionStatusItem()->sMotionStatusEnd().dXRatio, 20 / idleHalfWidth, 1e-9);
        EXPECT_EQ(rig.spy.preview, 1);
        ASSERT_TRUE(rig.editor.bIsPreviewingMotion());
        PreviewMotionControl* control = rig.editor.oPreviewMotionControl();
        ASSERT_NE(control, nullptr);
        // The playback times are read only once the control plays.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return control->isPlaying(); }, 10000)); // set up off the GUI thread
        // With a transition the preview begins where the transition ends, otherwise at 0.
        EXPECT_FLOAT_EQ(control->playStartTime(), transition ? float(rig.photo->transitionDuration()) : 0.0f);
        EXPECT_FLOAT_EQ(control->playEndTime(), float(rig.photo->renderDuration()));
        EXPECT_EQ(rig.editor.playButton()->text(), QStringLiteral("Stop"));
        // Turning, resetting or finishing would change the clip under the running preview; only
        // Play, now reading Stop, stays usable.
        for (QPushButton* b : {rig.editor.turnLeftButton(), rig.editor.turnRightButton(),
                 rig.editor.resetButton(), rig.editor.doneButton()}) {
            EXPECT_FALSE(b->isEnabled());
        }
        EXPECT_FALSE(rig.view()->isVisible());
        // Inset 0 while previewing: the output area reaches the editing area's edges
        // (700 x 400 is narrower than 16:9), 30 pt in from them when idle (640 x 340 is wider).
        EXPECT_NEAR(rig.editor.outputArea().width, 700, 1e-9);
        EXPECT_NEAR(idleArea.height, 400 - 60, 1e-9);
        // Stands in for a rendered frame and must land in the background view.
        rig.editor.showPlayImage(QImage(64, 36, QImage::Format_RGB32));
        EXPECT_FALSE(rig.editor.sizedBackgroundView()->imgDisplayImage.isNull());

        rig.editor.previewTheMotionEnd();
        EXPECT_EQ(rig.editor.playButton()->text(), QStringLiteral("Play"));
        EXPECT_TRUE(rig.editor.doneButton()->isEnabled());
        // The control is dropped with the preview, so the pointer taken above must not be used
        // from here on.
        EXPECT_EQ(rig.editor.oPreviewMotionControl(), nullptr);
        // The idle inset is back, and the layout with it.
        EXPECT_EQ(rig.editor.outputArea(), idleArea);
        EXPECT_TRUE(rig.view()->isVisible());
        rig.editor.doneButton()->click();
        EXPECT_EQ(rig.spy.done, 1);
    }
}

TEST(MotionCropEditor, TheFramesViewDimsOutsideTheSelectedFrame)
{
    Rig rig(QColor(200, 200, 200));
    // Half zoom leaves some of the picture outside the selected frame to sample.
    rig.photo->oMotionStatusItem()->setSMotionStatusStart({0, 0, 0.5});
    rig.editor.startEdittingMotionOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    const QImage img = fmtest::grabImage(*rig.editor.editingArea());
    const YRect sel = rig.view()->rctStartFrame();
    const YRect pic = rig.editor.imageRect();
    const double h = rig.editor.editingArea()->height();
    // The grabbed image counts rows from the top, hence h - y.
    auto greyAtYUp = [&](double x, double y) { return fmtest::greyAt(img, int(x), int(h - y)); };
    EXPECT_NEAR(greyAtYUp(sel.midX() + 20, sel.midY() + 20), 200, 3); // inside: the picture
    // Five points inside the picture's left edge but outside the frame: 200 is halved to 100.
    EXPECT_NEAR(greyAtYUp(pic.minX() + 5, pic.midY()), 100, 3); // outside: half
    // Black stays black when it is halved.
    EXPECT_NEAR(greyAtYUp(pic.minX() - 10, pic.midY()), 0, 3); // the output area's black bars
    const YRect area = rig.editor.outputArea();
    // Ten points below the output area lies the editor's own background: 0.12 x 255 / 2 is about
    // 15.
    EXPECT_NEAR(greyAtYUp(area.midX(), area.minY() - 10), qRound(0.12 * 255 / 2), 3); // the background, half
}

TEST(MotionCropEditor, TheCropFrameDrawsTheFixedCornerYellowAndTheCentreLinesDashed)
{
    Rig rig(QColor(60, 60, 60));
    rig.editor.startEdittingCropOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    CropFrameView* view = rig.crop();
    const double fh = view->crop().frame().height;
    const double fw = view->crop().frame().width;
    // Takes y-up points of the crop frame and flips them by the frame's height, as rows in the
    // image run downward.
    auto pixelYUp = [&](const QImage& img, double x, double y) {
        return img.pixelColor(int(std::floor(x)), int(std::floor(fh - y)));
    };

    // Centred: white dashes on the vertical centre line, with gaps.
    QImage idle = fmtest::grabImage(*view);
    int white = 0;
    int dark = 0;
    // Walks up the centre line, leaving out 20 points at each end and the rows within 8 of the
    // middle, where other parts of the frame could be mistaken for dashes.
    for (int y = 20; y < int(fh) - 20; ++y) {
        int brightest = 0;
        // The line may fall on either side of a pixel boundary, so the brightest of three
        // neighbouring columns decides.
        for (double dx : {-1.0, 0.0, 1.0}) {
            brightest = std::max(brightest, pixelYUp(idle, fw / 2 + dx, y).red());
        }
        (brightest > 200 ? white : dark) += (std::abs(y - fh / 2) > 8) ? 1 : 0;
    }
    // Both counts are needed: a solid line would have no dark rows, and a missing one no white
    // rows.
    EXPECT_GT(white, 20);
    EXPECT_GT(dark, 10);

    // A resize held at the bottom-right corner: the top-left corner's inner disc is yellow.
    const YPoint press = rig.inCrop(fw - 3, 3);
    sendMouse(
        view, QEvent::MouseButtonPress, fm::toQt(press, view->height()), Qt::LeftButton, Qt::LeftButton);
    // The corner opposite the pressed one stays fixed during the resize, and that is the one to be
    // marked.
    ASSERT_EQ(view->crop().enumStationaryPointType, fm::CropFrame::kTopLeft);
    const QImage held = fmtest::grabImage(*view);
    // Yellow is high red and green with little blue.
    const QColor fixed = pixelYUp(held, 6, fh - 6);
    EXPECT_GT(fixed.red(), 200);
    EXPECT_GT(fixed.green(), 200);
    EXPECT_LT(fixed.blue(), 60);
    // The bottom-left corner is not the fixed one: green is high but red is not, so red tells the
    // two colours apart.
    const QColor other = pixelYUp(held, 6, 6);
    EXPECT_LT(other.red(), 150);
    EXPECT_GT(other.green(), 150);
    sendMouse(
        view, QEvent::MouseButtonRelease, fm::toQt(press, view->height()), Qt::LeftButton, Qt::NoButton);
    // After the release the same corner has lost its red.
    const QColor released = pixelYUp(fmtest::grabImage(*view), 6, fh - 6);
    EXPECT_LT(released.red(), 150);
}

TEST(MotionCropEditor, CursorsFollowTheZones)
{
    Rig rig;
    // Smaller than the picture, so each edge of the frame lies well inside it.
    rig.photo->oMotionStatusItem()->setSMotionStatusStart({0, 0, 0.6});
    rig.editor.startEdittingMotionOn(rig.photo);
    ASSERT_TRUE(settle(rig.editor));
    const YRect f = rig.view()->rctStartFrame();
    struct Case {
        YPoint p;
        Qt::CursorShape shape;
    } motionCases[] = {
        {{f.minX() + 1, f.minY() + 1}, Qt::BitmapCursor},
        {{f.maxX() - 1, f.minY() + 1}, Qt::BitmapCursor},
        {{f.minX() + 1, f.midY()}, Qt::SizeHorCursor},
        {{f.midX(), f.maxY() - 1}, Qt::SizeVerCursor},
        {{f.midX(), f.midY()}, Qt::ArrowCursor},
    };
    for (const Case& c : motionCases) {
        // The hover is handled at once, so the cursor can be read without waiting.
        hoverYUp(rig.view(), c.p);
        EXPECT_EQ(rig.view()->cursor().shape(), c.shape) << c.p.x << "," << c.p.y;
    }

    Rig cropRig;
    cropRig.editor.startEdittingCropOn(cropRig.photo);
    ASSERT_TRUE(settle(cropRig.editor));
    CropFrameView* view = cropRig.crop();
    const double w = view->crop().frame().width;
    const double h = view->crop().frame().height;
    // The crop view is larger than its frame, so inCrop turns frame points into widget points.
    const Case cropCases[] = {
        {cropRig.inCrop(3, 3), Qt::BitmapCursor},
        {cropRig.inCrop(3, h - 3), Qt::BitmapCursor},
        {cropRig.inCrop(w - 3, h / 2), Qt::SizeHorCursor},
        {cropRig.inCrop(w / 2, 3), Qt::SizeVerCursor},
        {cropRig.inCrop(w / 2, h / 2), Qt::ArrowCursor},
    };
    for (const Case& c : cropCases) {
        hoverYUp(view, c.p);
        EXPECT_EQ(view->cursor().shape(), c.shape) << c.p.x << "," << c.p.y;
    }
    // A closed hand while moving.
    const YPoint inside = cropRig.inCrop(w / 2 + 20, h / 2);
    sendMouse(
        view, QEvent::MouseButtonPress, fm::toQt(inside, view->height()), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(
        view, QEvent::MouseButtonRelease, fm::toQt(inside, view->height()), Qt::LeftButton, Qt::NoButton);
}

TEST(MotionCropLayout, ATextCardIsLetterboxedToTheOutputAspect)
{
    struct Case {
        QSize card;
        QSizeF output;
        // The card keeps its size and only the canvas grows: 300 x 16 / 9 = 533 wide for the
        // first, 640 x 9 / 16 = 360 high for the second.
        QSize boxed;
    } cases[] = {
        {{400, 300}, {1280, 720}, {533, 300}}, // narrower: bars left and right
        {{640, 200}, {1280, 720}, {640, 360}}, // wider: bars above and below
        {{320, 180}, {1280, 720}, {320, 180}}, // the same aspect: itself
    };
    for (const Case& c : cases) {
        QImage card(c.card, QImage::Format_ARGB32_Premultiplied);
        card.fill(Qt::white);
        const QImage boxed = fm::motioncrop::letterboxed(card, c.output);
        ASSERT_EQ(boxed.size(), c.boxed);
        EXPECT_EQ(boxed.pixelColor(boxed.width() / 2, boxed.height() / 2), QColor(Qt::white));
        // A card that already fits has no bars, so its corner is still the card's own white.
        if (boxed.size() != card.size()) {
            EXPECT_EQ(boxed.pixelColor(0, 0), QColor(Qt::black));
        }
    }
    // A null image stays null instead of becoming a black box.
    EXPECT_TRUE(fm::motioncrop::letterboxed(QImage(), {1280, 720}).isNull());
}
