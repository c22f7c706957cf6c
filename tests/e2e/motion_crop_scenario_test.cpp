// The motion and crop editor from the main window, as a person uses it: a photo of four
// coloured quarters gets its end frame drawn inside the top-right quarter and previewed;
// the same photo inside a slideshow block (a theme dropped on it) is cropped to its
// top-right quarter. The exported movie shows that quarter where the clip ends and in
// the block's slot (frames read by ffmpeg), and after save, quit and a new start the
// project holds the same motion and crop.
#include "support/widgets/show_window.h"

#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionCropViewController.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using fm::YPoint;
using fm::YRect;

namespace {

// The quarters: top-left, top-right, bottom-left, bottom-right.
const std::array<QColor, 4> kQuarters {
    QColor(220, 40, 40), QColor(40, 190, 70), QColor(40, 70, 220), QColor(230, 210, 40)};
// Index into kQuarters. It matches the region the drags aim at, where y runs upwards and the
// top-right quarter therefore has the larger x and the larger y.
constexpr int kTopRight = 1;

// Returns the path it was given, or a null string when the PNG cannot be written. SetUp() looks
// for that null string in the list of photos, so a failed write stops the test there.
QString writeQuarters(const QString& path)
{
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, 320, 240, kQuarters[0]);
    p.fillRect(320, 0, 320, 240, kQuarters[1]);
    p.fillRect(0, 240, 320, 240, kQuarters[2]);
    p.fillRect(320, 240, 320, 240, kQuarters[3]);
    p.end();
    return img.save(path, "PNG") ? path : QString();
}

// Compares channel by channel, so one channel that is too far off is enough to refuse. Any two of
// the quarters differ by at least 150 in some channel, so with the default tolerance of 12 no
// pixel can count for two quarters.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The share of pixels, from 0 to 1, that match the colour. A null image gives 0, which fails a "at
// least" check but would pass a "less than" one, so callers with an upper limit must first assert
// that the image is not null.
double fractionNear(const QImage& img, QColor c)
{
    if (img.isNull()) {
        return 0;
    }
    // The loop reads each scan line as an array of QRgb, which holds only for a 32-bit format; an
    // image loaded from a file may have another one.
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    qint64 hits = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            hits += near(QColor(line[x]), c) ? 1 : 0;
        }
    }
    return double(hits) / (double(rgb.width()) * rgb.height());
}

// The movie's frame at a time, read by ffmpeg.
QImage frameAt(const QString& movie, double seconds, const QString& out)
{
    // The test uses one output name for many frames. Without the removal, a run of ffmpeg that
    // wrote nothing could leave the frame of an earlier time to be read as this one.
    QFile::remove(out);
    if (!fmtest::ffmpegMakes({"-ss", QString::number(seconds, 'f', 3), "-i", movie, "-frames:v", "1", out})) {
        return {};
    }
    return QImage(out);
}

// `button` is the one that caused the event and `buttons` those held after it: a press has left
// and left, a move none and left, a release left and none. sendEvent() delivers at once, so the
// widget has handled the event when this returns.
void sendMouse(QWidget* w, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent e(type, local, w->window()->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag between two y-up points of the widget (as it is at the press), in steps.
void dragYUp(QWidget* w, YPoint from, YPoint to)
{
    // Both ends are fixed in global coordinates before the press, because the widget may move or
    // change size under the drag. Each later event is mapped back into the widget as it then is,
    // so the pointer follows a straight line on the screen.
    const QPointF a = w->mapToGlobal(fm::toQt(from, w->height()));
    const QPointF b = w->mapToGlobal(fm::toQt(to, w->height()));
    sendMouse(w, QEvent::MouseButtonPress, w->mapFromGlobal(a), Qt::LeftButton, Qt::LeftButton);
    // Step 4 is halfway and step 8 is exactly the end point, so the release that follows adds no
    // movement of its own.
    for (int step = 1; step <= 8; ++step) {
        sendMouse(
            w, QEvent::MouseMove, w->mapFromGlobal(a + (b - a) * step / 8), Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(b), Qt::LeftButton, Qt::NoButton);
}

std::vector<PhotoBlockWidget*> blockWidgets(QWidget* track)
{
    std::vector<PhotoBlockWidget*> blocks;
    for (PhotoBlockWidget* b : track->findChildren<PhotoBlockWidget*>()) {
        blocks.push_back(b);
    }
    // findChildren() gives the order of the object tree, not the order on the screen. Sorting by x
    // lets an index here mean the same block as in block() and blockStart().
    std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return blocks;
}

class MotionCropScenario : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    // Declared after `scratch` because it is built from its path; members are destroyed in
    // reverse, so the window is gone before the folder is removed.
    fmtest::ShowWindow show {scratch.path()};
    QStringList photos;

    void SetUp() override
    {
        const QString media = scratch.filePath("media");
        QDir().mkpath(media);
        // The order matters to the test: block 0 gets the motion, block 1 the theme and the crop,
        // and the third photo is left as imported.
        photos << writeQuarters(QDir(media).filePath("quarters.png"))
               << writeQuarters(QDir(media).filePath("quarters-block.png"))
               << fmtest::makePhotos(QDir(media).filePath("more"), 1, QSize(640, 480));
        ASSERT_EQ(photos.size(), 3);
        ASSERT_FALSE(photos.contains(QString()));
    }

    MainWndController& window() const { return show.window(); }
    // Null when the window has no such child. editCell() uses the result unchecked, so the test
    // asserts it once before the first call.
    MotionCropViewController* editor() const { return window().findChild<MotionCropViewController*>(); }

    std::shared_ptr<IPhotoTemplateView> block(int i) const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        // Null past the end of the track, which lets a wait poll for a block while the track is
        // changing.
        return i < int(blocks->size()) ? (*blocks)[i].view : nullptr;
    }
    double blockStart(int i) const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        // Adds up the durations of the blocks before this one: with blocks of 4 s and 5 s, block 2
        // starts at 9 s. The index may not exceed the number of blocks.
        double t = 0;
        for (int k = 0; k < i; ++k) {
            t += (*blocks)[k].fSlideDuration_;
        }
        return t;
    }
    double blockDuration(int i) const
    {
        return (*window().tracks().photo->trackBlocks()->snapshot())[i].fSlideDuration_;
    }

    // Clicks a cell of block i and opens the editors on it.
    bool editCell(int blockIndex, int expectedKind)
    {
        // The widgets are gathered on each call, so none is kept from before an edit that changed
        // the track.
        const auto blocks = blockWidgets(window().tracks().photo->view());
        if (blockIndex >= int(blocks.size())) {
            return false;
        }
        auto cells = blocks[blockIndex]->findChildren<PhotoCellWidget*>();
        if (cells.isEmpty()) {
            return false;
        }
        QTest::mouseClick(cells.front(), Qt::LeftButton, {}, cells.front()->rect().center());
        // editItem() takes no argument and works from what the coordinator has chosen, so the
        // click must have reached it first. The test expects kind 1 for the single photo and 2 for
        // the slideshow block.
        if (!QTest::qWaitFor(
                [&] { return window().editCoordinator().chooseItemType() == expectedKind; }, 5000)) {
            return false;
        }
        window().editCoordinator().editItem();
        // Being visible is not enough: the test reads the picture's rectangle right after this, so
        // the image must have been fetched too.
        return QTest::qWaitFor([&] { return editor()->isVisible() && !editor()->isFetchingImage(); }, 10000);
    }
};

} // namespace

TEST_F(MotionCropScenario, AMotionAndACropReachTheMovieAndComeBackWithTheProject)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    MotionCropViewController* ed = editor();
    ASSERT_NE(ed, nullptr) << "the main window has no motion and crop editor";

    // --- the motion: the end frame wholly inside the top-right quarter ---
    ASSERT_TRUE(editCell(0, 1));
    ASSERT_EQ(ed->enumEditFunctionType(), 0);
    EXPECT_EQ(ed->geometry(), ed->parentWidget()->rect()); // it fills the play area
    MotionEditView* view = ed->motionEditView();
    const YRect w = ed->imageRect();
    ASSERT_FALSE(w.isEmpty());
    // The drags below are meant for the end frame, so it is made the current one by a click in its
    // middle, unless it already is.
    if (view->frames().enumMotionFrameType != fm::MotionFrames::kEnd) {
        const YPoint c {view->rctEndFrame().midX(), view->rctEndFrame().midY()};
        QTest::mouseClick(view, Qt::LeftButton, {}, fm::toQt(c, view->height()).toPoint());
    }
    ASSERT_EQ(view->frames().enumMotionFrameType, fm::MotionFrames::kEnd);
    // Centred at 0.75 of the picture's width, a frame 0.3 wide covers 0.60 to 0.90, which leaves
    // room on both sides within the right half.
    const double targetWidth = 0.3 * w.width;
    const YRect end = view->rctEndFrame();
    // The frame is grabbed 3 points inside its right edge. For a picture 400 wide the target is
    // 120 and the pointer ends 60 from the centre; the check expects 120 exactly, so the width is
    // twice that distance and the 3 points are not carried along.
    dragYUp(view, {end.maxX() - 3, end.midY()}, {end.midX() + targetWidth / 2, end.midY()});
    ASSERT_NEAR(view->rctEndFrame().width, targetWidth, 1e-6);
    const YRect resized = view->rctEndFrame();
    // With y upwards, 0.75 of the height is in the upper half. The frame is grabbed at its own
    // centre, so that centre lands on this point.
    const YPoint target {w.x + 0.75 * w.width, w.y + 0.75 * w.height};
    dragYUp(view, {resized.midX(), resized.midY()}, target);
    const YRect placed = view->rctEndFrame();
    ASSERT_GE(placed.minX(), w.midX());
    ASSERT_GE(placed.minY(), w.midY());
    ASSERT_LE(placed.maxX(), w.maxX());
    ASSERT_LE(placed.maxY(), w.maxY());

    auto clip = std::dynamic_pointer_cast<PhotoLineItem>(block(0)->playData_());
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->isCustomMotion());
    const _MotionStatus_ startState = clip->oMotionStatusItem()->sMotionStatusStart();
    const _MotionStatus_ endState = clip->oMotionStatusItem()->sMotionStatusEnd();
    // The ratios fit an offset from the picture's centre counted in half sizes: (0.75 - 0.5) / 0.5
    // = 0.5, positive to the right and upwards.
    EXPECT_NEAR(endState.dXRatio, 0.5, 1e-6);
    EXPECT_NEAR(endState.dYRatio, 0.5, 1e-6);

    // Play: the preview's frames end in the top-right colour.
    ed->playButton()->click();
    ASSERT_TRUE(ed->bIsPreviewingMotion());
    QImage last;
    int frames = 0;
    qint64 lastKey = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The image is taken before asking whether the preview has ended, so the final frame
            // is not missed. A changed cacheKey() marks a new image; polling can skip some, so the
            // count is only a lower bound.
            const QImage& shown = ed->sizedBackgroundView()->imgDisplayImage;
            if (!shown.isNull() && shown.cacheKey() != lastKey) {
                lastKey = shown.cacheKey();
                last = shown;
                ++frames;
            }
            return !ed->bIsPreviewingMotion();
        },
        30000));
    EXPECT_GT(frames, 5);
    EXPECT_GE(fractionNear(last, kQuarters[kTopRight]), 0.95);
    EXPECT_EQ(ed->playButton()->text(), QStringLiteral("Play"));
    ed->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().editCoordinator().isEditing(); }, 5000));
    EXPECT_FALSE(ed->isVisible());

    // --- the crop: a slideshow theme dropped on the second photo, cropped to its top-right quarter ---
    {
        // These pointers stay within this scope, since the drop changes the block they belong to.
        const auto blocks = blockWidgets(window().tracks().photo->view());
        ASSERT_GE(blocks.size(), 2u);
        ASSERT_TRUE(fmtest::dropTheme(blocks[1], QStringLiteral("Carousel.qtz")));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return block(1) && !block(1)->isSinglePhotoTemplate_(); }, 10000))
        << "the theme made no slideshow block";
    ASSERT_TRUE(editCell(1, 2));
    ASSERT_EQ(ed->enumEditFunctionType(), 1);
    CropFrameView* crop = ed->cropFrameView();
    const YRect pic = ed->imageRect();
    ASSERT_EQ(crop->getDisplayRect(), pic); // a standard crop opens on the whole picture
    // The bottom-left handle dragged up and right past the middle by 4 pt.
    const YRect frame = crop->crop().frame();
    const double parentH = ed->editingArea()->height();
    // Turns a point given from the frame's bottom-left corner into the crop view's own y-up
    // coordinates: flip by the parent's height, subtract the view's position, flip back by the
    // view's height. With a parent 400 high, a view 320 high at y 50 and a point at 100, that is
    // 300, then 250, then 70.
    auto inCrop = [&](double x, double y) {
        const QPointF q = fm::toQt(YPoint {frame.x + x, frame.y + y}, parentH) - QPointF(crop->pos());
        return fm::fromQt(q, crop->height());
    };
    const YPoint from = inCrop(6, 6);
    dragYUp(crop, from, {from.x + pic.width / 2 + 4, from.y + pic.height / 2 + 4});
    auto slide = std::dynamic_pointer_cast<SlideLineItem>(block(1)->playData_());
    ASSERT_TRUE(slide);
    ASSERT_FALSE(slide->mtAryPhotoLineItems().empty());
    const std::shared_ptr<ImageCropItem> cropItem = slide->mtAryPhotoLineItems().front()->oImageCropItem();
    // The left edge ends at 0.5 + 4/width and the right one stays at 1. For a picture 400 wide
    // that is 0.51 to 1, so the centre is 0.755 and the width 0.49.
    EXPECT_NEAR(cropItem->dCenterXRatio(), 0.75 + 2 / pic.width, 1e-6);
    EXPECT_NEAR(cropItem->dCenterYRatio(), 0.75 + 2 / pic.height, 1e-6);
    EXPECT_NEAR(cropItem->dWidthRatio(), 0.5 - 4 / pic.width, 1e-6);
    // Kept as plain numbers, to be compared with the clip read back after the restart.
    const std::array<double, 4> cropValues {cropItem->dCenterXRatio(), cropItem->dCenterYRatio(),
        cropItem->dWidthRatio(), cropItem->dHeightRatio()};
    ed->doneButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window().editCoordinator().isEditing(); }, 5000));

    // --- the movie ---
    const QString movie = show.exportMovie(scratch.filePath("Exports"), QStringLiteral("Quarters"));
    ASSERT_FALSE(movie.isEmpty());

    // The motion clip's last frame is the top-right colour.
    const QImage clipEnd
        = frameAt(movie, blockStart(0) + blockDuration(0) - 0.08, scratch.filePath("end.png"));
    // The time asked for is 0.08 s before the block's end, because at the end itself the next
    // block begins.
    ASSERT_FALSE(clipEnd.isNull());
    EXPECT_GE(fractionNear(clipEnd, kQuarters[kTopRight]), 0.95);
    // The block's slot shows the top-right quarter and none of the other three.
    double shownTopRight = 0;
    // Keeps 0.1 s away from both ends of the slot. A block of 4 s is sampled at 0.1, 0.4 and so on
    // to 3.7, which makes 13 frames.
    for (double t = 0.1; t < blockDuration(1) - 0.1; t += 0.3) {
        const QImage f = frameAt(movie, blockStart(1) + t, scratch.filePath("block.png"));
        ASSERT_FALSE(f.isNull()) << t;
        shownTopRight = std::max(shownTopRight, fractionNear(f, kQuarters[kTopRight]));
        // The other quarters must be absent from every sampled frame, while the top-right one
        // needs to show clearly in just one of them, hence the maximum above.
        for (int q : {0, 2, 3}) {
            EXPECT_LT(fractionNear(f, kQuarters[q]), 0.001) << "quarter " << q << " at " << t;
        }
    }
    // Without this, a slot showing nothing but background would pass the checks in the loop.
    EXPECT_GT(shownTopRight, 0.02);

    // --- saved, quit, started again ---
    ASSERT_TRUE(show.save());
    // Set beforehand, since the test cannot step in with an answer while launch() is running.
    show.asker.answers = {QStringLiteral("Save")};
    ASSERT_TRUE(show.launch());
    // Read from the track of the window now open. `clip` still holds the item from before the
    // restart, and comparing with that would prove nothing about the saved project.
    auto again = std::dynamic_pointer_cast<PhotoLineItem>(block(0)->playData_());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->oMotionItem()->strMotionName(), QStringLiteral("Custom"));
    EXPECT_TRUE(again->isCustomMotion());
    const _MotionStatus_ s = again->oMotionStatusItem()->sMotionStatusStart();
    const _MotionStatus_ e = again->oMotionStatusItem()->sMotionStatusEnd();
    // Far tighter than the 1e-6 allowed after the drags: no pointer positions are involved here,
    // only values written and read back.
    for (const auto& [got, want] : {std::pair {s, startState}, std::pair {e, endState}}) {
        EXPECT_NEAR(got.dXRatio, want.dXRatio, 1e-9);
        EXPECT_NEAR(got.dYRatio, want.dYRatio, 1e-9);
        EXPECT_NEAR(got.dZoomRatio, want.dZoomRatio, 1e-9);
    }
    auto slideAgain = std::dynamic_pointer_cast<SlideLineItem>(block(1)->playData_());
    ASSERT_TRUE(slideAgain);
    ASSERT_FALSE(slideAgain->mtAryPhotoLineItems().empty());
    const std::shared_ptr<ImageCropItem> cropAgain
        = slideAgain->mtAryPhotoLineItems().front()->oImageCropItem();
    const std::array<double, 4> cropNow {cropAgain->dCenterXRatio(), cropAgain->dCenterYRatio(),
        cropAgain->dWidthRatio(), cropAgain->dHeightRatio()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(cropNow[i], cropValues[i], 1e-9) << i;
    }
}
