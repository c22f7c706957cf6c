// The motion and crop editor over a photo: the motion frames apart, coincident, with
// either selected, on a portrait output and while previewing; the crop free, locked,
// in the middle of a resize and centred; the header bar on its own.
#include "gallery/Gallery.h"

#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionCropViewController.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Source/Play/PreviewMotionControl.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Both hills are ellipses centred below the bottom edge, so only their caps show. At 800 x 600 the
// first is centred at y 660 with a vertical radius of 270, and its top stands at y 390. The shapes
// are placed as fractions of w and h, so the scene keeps its layout at other sizes.
QImage landscape(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(230, 190, 140));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 60));
    p.drawEllipse(QPointF(w * 0.3, h * 1.1), w * 0.5, h * 0.45);
    p.setBrush(QColor(60, 110, 70));
    p.drawEllipse(QPointF(w * 0.85, h * 1.05), w * 0.35, h * 0.35);
    p.setBrush(QColor(250, 220, 120));
    p.drawEllipse(QPointF(w * 0.75, h * 0.28), h * 0.1, h * 0.1);
    return img;
}

// A 4:3 photo clip read from a file in `dir`.
std::shared_ptr<PhotoLineItemImage> photoIn(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    // The file is written on the first call for a given folder, and later cases with the same
    // folder read it again. It lives as long as the caller's QTemporaryDir, which must therefore
    // outlast the editing.
    if (!QFile::exists(path)) {
        landscape(800, 600).save(path);
    }
    return PhotoLineItem::itemWithSourceImagePath(path, path);
}

// Until the clip's picture, made on the global queue, is shown.
void waitForPicture(const MotionCropViewController& editor)
{
    // qWaitFor keeps processing events while it polls, so work queued to this thread can arrive.
    // After 10 seconds it gives up, and the caller still goes on to take its shot.
    if (!QTest::qWaitFor([&] { return !editor.isFetchingImage(); }, 10000)) {
        std::fprintf(stderr, "gallery: the editor's picture never came\n");
    }
}

// Sends one left-button event straight to the widget, with the same point worked out in widget,
// window and global coordinates. The buttons state is what holds after the event, so a release
// carries NoButton. sendEvent is synchronous: the handler has run by the time this returns, and
// the event can live on the stack.
void press(QWidget* w, QPointF at, bool down)
{
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at,
        w->window()->mapFromGlobal(global), global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The name becomes the tail of the shot's name, selected goes into enumMotionFrameType, and output
// is handed to updateDisplaySize.
struct MotionCase {
    const char* name;
    _MotionStatus_ start;
    _MotionStatus_ end;
    int selected;
    QSizeF output;
};

void motionPages(fm::gallery::Shots& shots)
{
    QTemporaryDir dir;
    // The first two cases share their start and end and differ only in the selected frame, so a
    // difference between their pictures comes from the selection.
    const MotionCase cases[] = {
        {"apart", {-0.35, 0.2, 0.55}, {0.3, -0.15, 0.8}, 0, {1280, 720}},
        {"end-selected", {-0.35, 0.2, 0.55}, {0.3, -0.15, 0.8}, 1, {1280, 720}},
        {"coincident", {0, 0, 0.7}, {0, 0, 0.7}, 0, {1280, 720}},
        {"portrait", {-0.2, 0.1, 0.6}, {0.25, -0.1, 0.9}, 1, {720, 1280}},
    };
    for (const MotionCase& c : cases) {
        auto photo = photoIn(dir);
        photo->oMotionStatusItem()->setSMotionStatusStart(c.start);
        photo->oMotionStatusItem()->setSMotionStatusEnd(c.end);
        MotionCropViewController editor;
        editor.resize(640, 400);
        editor.updateDisplaySize(c.output);
        editor.startEdittingMotionOn(photo);
        waitForPicture(editor);
        // The selection is written directly on the frames once editing has begun and the wait for
        // the picture is over, just before the shot.
        editor.motionEditView()->frames().enumMotionFrameType = c.selected;
        shots.shot(QStringLiteral("motion-editor-%1").arg(QLatin1String(c.name)), &editor);
        editor.endEditting();
    }

    // Previewing: the output area fills the editing area and shows the frame.
    auto photo = photoIn(dir);
    MotionCropViewController editor;
    editor.resize(640, 400);
    editor.updateDisplaySize({1280, 720});
    editor.startEdittingMotionOn(photo);
    waitForPicture(editor);
    editor.playButton()->click();
    // click() runs its handlers before it returns, so the state can be tested at once. The check
    // for a null control also guards the wait below, which dereferences it on each poll.
    if (!editor.bIsPreviewingMotion() || !editor.oPreviewMotionControl()) {
        shots.fail(QStringLiteral("motion-editor-previewing"), QStringLiteral("the preview did not start"));
        return;
    }
    // Set up off the GUI thread; once it plays, hold one frame still for the picture.
    if (!QTest::qWaitFor([&] { return editor.oPreviewMotionControl()->isPlaying(); }, 10000)) {
        shots.fail(QStringLiteral("motion-editor-previewing"), QStringLiteral("the preview never played"));
        return;
    }
    editor.oPreviewMotionControl()->stop();
    // A 4:3 scene is cut to the 1280 x 720 output: rows 120 to 839 are kept, which drops 120 rows
    // at the top and 120 at the bottom.
    editor.showPlayImage(landscape(1280, 960).copy(0, 120, 1280, 720));
    shots.shot(QStringLiteral("motion-editor-previewing"), &editor);
    editor.endEditting();
}

void cropPages(fm::gallery::Shots& shots)
{
    QTemporaryDir dir;
    // Centre and size are ratios, and each case keeps its rectangle inside 0 to 1: "free" runs
    // from 0.35 to 0.85 across and from 0.395 to 0.845 down. Taken of the 800 x 600 photo, the 0.6
    // by 0.45 of "locked" is 480 x 270, the same 16:9 as the display size.
    struct CropCase {
        const char* name;
        double cx, cy, w, h;
        bool free;
        bool resizing;
    } cases[] = {
        {"free", 0.6, 0.62, 0.5, 0.45, true, false},
        {"locked", 0.4, 0.45, 0.6, 0.45, false, false},
        {"mid-resize", 0.55, 0.5, 0.5, 0.5, true, true},
        {"centred", 0.5, 0.5, 0.6, 0.6, true, false},
    };
    for (const CropCase& c : cases) {
        auto photo = photoIn(dir);
        const std::shared_ptr<ImageCropItem> crop = photo->oImageCropItem();
        crop->setDCenterXRatio(c.cx);
        crop->setDCenterYRatio(c.cy);
        crop->setDWidthRatio(c.w);
        crop->setDHeightRatio(c.h);
        photo->setCropFreeOrNot(c.free);
        MotionCropViewController editor;
        editor.resize(640, 400);
        editor.updateDisplaySize({1280, 720});
        editor.startEdittingCropOn(photo);
        waitForPicture(editor);
        CropFrameView* view = editor.cropFrameView();
        const QPointF corner(view->width() - 3, 3); // the top-right handle
        // The button stays down while the shot is taken, which leaves the view in the middle of
        // the drag. The matching release comes after the shot and before endEditting, so the
        // gesture is finished first.
        if (c.resizing) {
            press(view, corner, true);
        }
        shots.shot(QStringLiteral("motion-editor-crop-%1").arg(QLatin1String(c.name)), &editor);
        if (c.resizing) {
            press(view, corner, false);
        }
        editor.endEditting();
    }
}

void headerBar(fm::gallery::Shots& shots)
{
    MotionTopBackView bar;
    bar.resize(320, 36);
    shots.shot(QStringLiteral("motion-editor-top-back-view"), &bar);
}

} // namespace

// The three parts share nothing but shots. An early return from motionPages, when the preview
// fails, still lets the crop and header pictures be taken.
FM_GALLERY_PAGE("motion-editor", [](fm::gallery::Shots& shots) {
    motionPages(shots);
    cropPages(shots);
    headerBar(shots);
});
