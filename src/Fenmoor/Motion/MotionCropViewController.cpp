/*
 * Runs the editor that sets a clip's motion frames or its crop, with enumEditFunctionType_ 0 for
 * motion and anything else for crop. A start method takes the clip and requests its picture from a
 * background queue; when that arrives, layout derives the picture's rectangle and rebuilds the
 * frames from the model. Edits travel back from the frames to the model when editing ends, before
 * a preview and when a crop is fitted to the output's proportions. rctImage_ is the shared
 * reference for both directions, so nothing can be mapped while it is empty.
 */
#include "Fenmoor/Motion/MotionCropViewController.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionCropLayout.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Source/Play/PreviewMotionControl.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "platform/foundation/Dispatch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <cmath>

namespace mc = fm::motioncrop;
using fm::YRect;

namespace {

// Widgets are placed by y-up rectangles of their parent.
void placeYUp(QWidget* w, const YRect& r)
{
    const double parentH = w->parentWidget() ? w->parentWidget()->height() : 0;
    w->setGeometry(fm::toQt(r, parentH).toAlignedRect());
}

// The same rectangle but for rounding (a millionth of a point).
bool sameRect(const YRect& a, const YRect& b)
{
    constexpr double kPoint = 1e-6;
    return std::abs(a.x - b.x) <= kPoint && std::abs(a.y - b.y) <= kPoint
        && std::abs(a.width - b.width) <= kPoint && std::abs(a.height - b.height) <= kPoint;
}

// Without a focus policy, a click on the button leaves the keyboard focus where it was, for
// instance in the motion view.
QPushButton* makeButton(const QString& title, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Siblings stack in the order they are created, so the picture lies above the output background
// and the crop frame above everything else in the editing area. The children have to exist before
// placeInParent(), because the resize it causes places them.
MotionCropViewController::MotionCropViewController(
    QWidget* parent, std::shared_ptr<const RenderController> renderController)
    : QWidget(parent)
    , renderController_(std::move(renderController))
{
    setObjectName(QStringLiteral("MotionCropViewController"));
    setAccessibleName(tr("Motion and crop editor"));

    vFreeBackgroundView_ = new NormalDisplayView(this);
    vFreeBackgroundView_->enumContentType = 0;
    vFreeBackgroundView_->clDisplayColor = QColor::fromRgbF(0.12, 0.12, 0.12, 1.0);
    vSizedBackgroundView_ = new NormalDisplayView(vFreeBackgroundView_);
    vSizedBackgroundView_->enumDisplayType = 0;
    vSizedBackgroundView_->enumContentType = 0;
    vSizedBackgroundView_->clDisplayColor = Qt::black;
    vDisplayImageView_ = new NormalDisplayView(vFreeBackgroundView_);
    vDisplayImageView_->enumContentType = 1;
    vDisplayImageView_->clDisplayColor = Qt::black;
    vCropDisplayView_ = new CropDisplayView(vFreeBackgroundView_);
    vMotionEditView_ = new MotionEditView(vFreeBackgroundView_);
    vMotionEditView_->setODelegate(this);
    vCropFrameView_ = new CropFrameView(vFreeBackgroundView_);
    vCropFrameView_->setODelegate(this);
    // The crop display follows the frame view, so the frame view has to be created first.
    vCropDisplayView_->setVWatchedCropFrameView(vCropFrameView_);

    // The bar: the mode's strip on the left, the turns and the buttons on the right.
    vBackView_ = new MotionTopBackView(this);
    auto* bar = new QHBoxLayout(vBackView_);
    bar->setContentsMargins(10, 4, 10, 4);
    bar->setSpacing(8);

    vColorBackView_ = new QWidget(vBackView_);
    auto* colors = new QHBoxLayout(vColorBackView_);
    colors->setContentsMargins(0, 0, 0, 0);
    colors->setSpacing(6);
    auto addWell = [&](const QString& title, const QColor& color) {
        auto* label = new QLabel(title, vColorBackView_);
        label->setFont(fm::look::uiFont(11));
        label->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
        auto* well = new ColorWell(vColorBackView_);
        well->setColor(color);
        well->setAccessibleName(tr("%1 frame colour").arg(title));
        well->setFixedSize(34, 22);
        colors->addWidget(label);
        colors->addWidget(well);
        return well;
    };
    clwlStartColor_ = addWell(tr("Start"), vMotionEditView_->clStartColor());
    clwlEndColor_ = addWell(tr("End"), vMotionEditView_->clEndColor());
    // A new colour goes only to the motion view, which needs the explicit update() to be
    // repainted; the clip is not touched.
    connect(clwlStartColor_, &ColorWell::colorChanged, this, [this](const QColor& c) {
        vMotionEditView_->setClStartColor(c);
        vMotionEditView_->update();
    });
    connect(clwlEndColor_, &ColorWell::colorChanged, this, [this](const QColor& c) {
        vMotionEditView_->setClEndColor(c);
        vMotionEditView_->update();
    });

    vControlBackView_ = new QWidget(vBackView_);
    auto* controls = new QHBoxLayout(vControlBackView_);
    controls->setContentsMargins(0, 0, 0, 0);
    auto* cropLabel = new QLabel(tr("Crop:"), vControlBackView_);
    cropLabel->setFont(fm::look::uiFont(11));
    cropLabel->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
    ppbtnCropOption_ = new QComboBox(vControlBackView_);
    ppbtnCropOption_->setAccessibleName(tr("Crop proportions"));
    ppbtnCropOption_->addItems({tr("Free"), tr("Movie proportions")});
    ppbtnCropOption_->setFocusPolicy(Qt::NoFocus);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so
    // makeCropFree() and makeCropSized() can set the index without coming back through
    // cropOption().
    connect(ppbtnCropOption_, &QComboBox::activated, this, [this](int index) { cropOption(index); });
    controls->addWidget(cropLabel);
    controls->addWidget(ppbtnCropOption_);

    btnTurnLeft_ = makeButton(QStringLiteral("\u27F2"), tr("Turn left"), vBackView_);
    btnTurnRight_ = makeButton(QStringLiteral("\u27F3"), tr("Turn right"), vBackView_);
    btnReset_ = makeButton(tr("Reset"), tr("Reset"), vBackView_);
    btnMotionPreview_ = makeButton(tr("Play"), tr("Play the motion"), vBackView_);
    btnDone_ = makeButton(tr("Done"), tr("Done"), vBackView_);
    connect(btnTurnLeft_, &QPushButton::clicked, this, [this] { turnLeft(); });
    connect(btnTurnRight_, &QPushButton::clicked, this, [this] { turnRight(); });
    connect(btnReset_, &QPushButton::clicked, this, [this] { reset(); });
    connect(btnMotionPreview_, &QPushButton::clicked, this, [this] { previewMotionOrNot(); });
    connect(btnDone_, &QPushButton::clicked, this, [this] { done(); });

    bar->addWidget(vColorBackView_);
    bar->addWidget(vControlBackView_);
    bar->addStretch(1);
    bar->addWidget(btnTurnLeft_);
    bar->addWidget(btnTurnRight_);
    bar->addWidget(btnReset_);
    bar->addSpacing(10);
    bar->addWidget(btnMotionPreview_);
    bar->addWidget(btnDone_);
    vColorBackView_->hide();
    vControlBackView_->hide();

    // Stores the fallback size in the motion view when that has none yet, so later calls of
    // outputSize() read the same value from there.
    vMotionEditView_->setSzDisplaySize(outputSize());
    if (parent) {
        // The editor covers its parent without a layout, so it watches the parent's resize events
        // to follow its size.
        parent->installEventFilter(this);
        placeInParent();
    }
    switchEditMode();
}

// Work on the background queue may still share the control, so dropping this object's pointer need
// not end it; it is stopped explicitly.
MotionCropViewController::~MotionCropViewController()
{
    if (oPreviewMotionControl_) {
        oPreviewMotionControl_->stop();
    }
}

void MotionCropViewController::setColorChooser(fm::ColorChooser* chooser)
{
    clwlStartColor_->setChooser(chooser);
    clwlEndColor_->setChooser(chooser);
}

QWidget* MotionCropViewController::editingArea() const
{
    return vFreeBackgroundView_;
}

// The motion view holds the only copy of the output size. An empty size is replaced by 1280 by
// 720, which keeps the width by height divisions in this class away from zero.
QSizeF MotionCropViewController::outputSize() const
{
    const QSizeF s = vMotionEditView_ ? vMotionEditView_->szDisplaySize() : QSizeF();
    return s.isEmpty() ? QSizeF(1280, 720) : s;
}

void MotionCropViewController::placeInParent()
{
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
}

// The event is only observed: the base class result is returned, so the parent still handles its
// own resize.
bool MotionCropViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        placeInParent();
    }
    return QWidget::eventFilter(watched, event);
}

// The overlays fill the whole editing area and not just the picture, so their coordinates match
// those of rctOutputArea_ and rctImage_. The height is kept at 0 or more for a window lower than
// the bar.
void MotionCropViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    vBackView_->setGeometry(0, 0, width(), kBarHeight);
    vFreeBackgroundView_->setGeometry(0, kBarHeight, width(), qMax(0, height() - kBarHeight));
    const QRect area = vFreeBackgroundView_->rect();
    vMotionEditView_->setGeometry(area);
    vCropDisplayView_->setGeometry(area);
    superviewDidReisze();
}

// ---- layout ----

void MotionCropViewController::superviewDidReisze()
{
    // An editing area of 1340 by 780 with a 1280 by 720 output gives a 1280 by 720 area while
    // motion is edited; without the inset it is about 1340 by 754.
    const double inset = (enumEditFunctionType_ == 0 && !bIsPreviewingMotion_) ? mc::kInset : 0.0;
    const YRect bounds {0, 0, double(vFreeBackgroundView_->width()), double(vFreeBackgroundView_->height())};
    rctOutputArea_ = mc::outputArea(bounds, outputSize(), inset);
    placeYUp(vSizedBackgroundView_, rctOutputArea_);
    updateDisplayImageFrame();
    if (enumEditFunctionType_ != 0) {
        showCurrentCrop();
    } else if (oCurrentMotionStatusItem_) {
        vMotionEditView_->updateWithMotionStatus(
            oCurrentMotionStatusItem_->sMotionStatusStart(), oCurrentMotionStatusItem_->sMotionStatusEnd());
    }
    updateFrameViewsVisibility();
    vSizedBackgroundView_->update();
}

// Without a picture this returns early and leaves rctImage_ alone; updateDisplayImage() is what
// empties it.
void MotionCropViewController::updateDisplayImageFrame()
{
    if (imgShown_.isNull()) {
        return;
    }
    rctImage_ = mc::imageRect(rctOutputArea_, QSizeF(imgShown_.size()));
    placeYUp(vDisplayImageView_, rctImage_);
    // Scaled once to the pixels it covers, so every repaint (each drag step) is a copy.
    const qreal dpr = devicePixelRatioF();
    // On a screen with ratio 2, a view of 640 by 360 gets a picture of 1280 by 720 pixels. Tagging
    // it with the ratio keeps its drawn size at 640 by 360.
    const QSize pixels = (QSizeF(vDisplayImageView_->size()) * dpr).toSize();
    if (!pixels.isEmpty()) {
        // Scales from imgShown_ and not from the last scaled copy, so repeated resizing does not
        // add up losses. The aspect can be ignored because the rectangle already has it, apart
        // from rounding.
        QImage scaled = imgShown_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        vDisplayImageView_->imgDisplayImage = scaled;
    }
    // The motion view gets the exact rectangle, not the widget's rounded one, since its frames are
    // converted to stored states against it.
    vMotionEditView_->setRctWatchedFrame(rctImage_);
    vFreeBackgroundView_->update();
}

// The stored fractions are applied to the current rctImage_, so the crop covers the same part of
// the picture at any window size.
void MotionCropViewController::showCurrentCrop()
{
    if (!oCurrentImageCropItem_) {
        return;
    }
    const ImageCropItem& crop = *oCurrentImageCropItem_;
    const mc::CropValues v {
        crop.dCenterXRatio(), crop.dCenterYRatio(), crop.dWidthRatio(), crop.dHeightRatio()};
    vCropFrameView_->setDisplayRect(mc::cropRectOf(v, rctImage_));
    vCropFrameView_->setLimitedRect(rctImage_);
}

void MotionCropViewController::updateDisplayImage(const QImage& image)
{
    imgShown_ = image;
    vDisplayImageView_->imgDisplayImage = image;
    if (image.isNull()) {
        // A clip without a picture maps nothing: no rectangle of an earlier clip stays.
        rctImage_ = {};
        vMotionEditView_->setRctWatchedFrame(rctImage_);
        vDisplayImageView_->setGeometry({});
    } else {
        updateDisplayImageFrame();
    }
    vDisplayImageView_->update();
}

// Uses only its arguments and no widget state, because it runs on the background queue. The bars
// are added for text cards in motion mode; crop mode passes false and works on the bare picture.
QImage MotionCropViewController::shownImageOf(
    const PhotoLineItem& clip, int rotation, bool letterboxText, const QSizeF& outputSize)
{
    const QImage img = PhotoLineItem::NSImageFromCIImage(clip.smallFilterCIImageWith(rotation, outputSize));
    if (letterboxText && clip.enumPhotoLineType() == PhotoLineItem::kPhotoLineText) {
        return mc::letterboxed(img, outputSize);
    }
    return img;
}

void MotionCropViewController::requestShownImage(
    const std::shared_ptr<PhotoLineItem>& clip, int rotation, bool letterboxText)
{
    // Until the picture is there nothing maps (the frames are hidden, nothing is written);
    // a newer request or the end of the edit drops this one.
    const quint64 ticket = ++imageTicket_;
    bFetchingImage_ = true;
    updateDisplayImage(QImage());
    updateFrameViewsVisibility();
    // Without a clip there is nothing to load, so the request is finished at once with a null
    // picture.
    if (!clip) {
        takeShownImage(QImage(), ticket);
        return;
    }
    // Read here on the GUI thread, because it comes from a widget and the background work must not
    // touch one.
    const QSizeF out = outputSize();
    // The editor may be destroyed while the picture loads. The weak pointer does not keep it alive
    // and is tested only back on the GUI thread, while the captured clip pointer keeps the clip
    // alive for the work.
    QPointer<MotionCropViewController> self(this);
    fm::dispatch::globalQueue([clip, rotation, letterboxText, out, ticket, self] {
        const QImage img = shownImageOf(*clip, rotation, letterboxText, out);
        fm::dispatch::mainQueue([img, ticket, self] {
            if (self) {
                self->takeShownImage(img, ticket);
            }
        });
    });
}

// The fetching flag is cleared before the layout, because the layout also decides which frames are
// visible. The layout then places the frames for the new picture, and the arrows are made last
// from those frames.
void MotionCropViewController::takeShownImage(const QImage& image, quint64 ticket)
{
    if (ticket != imageTicket_) {
        return;
    }
    bFetchingImage_ = false;
    updateDisplayImage(image);
    superviewDidReisze();
    if (enumEditFunctionType_ == 0) {
        vMotionEditView_->makeArrowVector();
    }
    updateFrameViewsVisibility();
}

// The one place that decides which overlay is shown, so it has to run after each change of mode,
// preview, fetching state or picture rectangle. The crop frame also needs a usable rectangle, as
// it could not be mapped back without one.
void MotionCropViewController::updateFrameViewsVisibility()
{
    const bool motion = enumEditFunctionType_ == 0;
    vMotionEditView_->setVisible(motion && !bIsPreviewingMotion_ && !bFetchingImage_);
    vCropFrameView_->setVisible(!motion && !bFetchingImage_ && mc::isUsable(rctImage_));
    vCropDisplayView_->setVisible(!motion && !bFetchingImage_);
}

void MotionCropViewController::switchEditMode()
{
    const bool motion = enumEditFunctionType_ == 0;
    vControlBackView_->setVisible(!motion);
    vColorBackView_->setVisible(motion);
    updateFrameViewsVisibility();
}

// ---- editing ----

void MotionCropViewController::startEdittingMotionOn(const std::shared_ptr<PhotoLineItem>& item)
{
    if (!item) {
        return;
    }
    vMotionEditView_->setBIsCustomStatus(item->isCustomMotion());
    oCurrentPhotoLineItem_ = item;
    const std::shared_ptr<MotionStatusItem> status = item->oMotionStatusItem();
    enumEditFunctionType_ = 0;
    // A clip without a status item is shown unrotated. The request empties rctImage_, so the
    // frames get their real places only in takeShownImage().
    requestShownImage(item, status ? status->enumRotationDegree() : 0, true);

    switchEditMode();
    superviewDidReisze();
    oCurrentMotionStatusItem_ = status;
    if (status) {
        enumRotationDegree_ = status->enumRotationDegree();
        // The picture has just been requested and imgShown_ is null, so this returns at once; the
        // placing follows when the picture arrives.
        updateDisplayImageFrame();
        vMotionEditView_->setBSmall(status->bSmall());
        vMotionEditView_->updateWithMotionStatus(status->sMotionStatusStart(), status->sMotionStatusEnd());
        vMotionEditView_->makeArrowVector();
    }
    btnMotionPreview_->show();
    show();
    raise();
}

// The choice of proportions is applied first. After endEditting() no crop item is held at that
// point, so the write-back in makeCropSized() does nothing, and the clip's stored crop is loaded
// further down by showCurrentCrop().
void MotionCropViewController::startEdittingCropOn(const std::shared_ptr<PhotoLineItem>& item)
{
    if (!item) {
        return;
    }
    if (item->isCropFree()) {
        makeCropFree();
    } else {
        makeCropSized();
    }
    oCurrentPhotoLineItem_ = item;
    const std::shared_ptr<ImageCropItem> crop = item->oImageCropItem();
    enumEditFunctionType_ = 1;
    requestShownImage(item, crop ? crop->enumRotationDegree() : 0, false);

    switchEditMode();
    superviewDidReisze();
    oCurrentImageCropItem_ = crop;
    if (crop) {
        enumRotationDegree_ = crop->enumRotationDegree();
        updateDisplayImageFrame();
        showCurrentCrop();
    }
    updateFrameViewsVisibility();
    btnMotionPreview_->hide();
    show();
    raise();
}

// Drops the clip and its picture, then writes the frames back and releases the item. rctImage_ is
// kept on purpose: the crop is converted to fractions against it. If the picture was still
// loading, the rectangle is empty and no crop values are written.
void MotionCropViewController::endEditting()
{
    oCurrentPhotoLineItem_.reset();
    ++imageTicket_; // a picture still on its way is not wanted
    bFetchingImage_ = false;
    imgShown_ = QImage();
    vDisplayImageView_->imgDisplayImage = QImage();
    if (bIsPreviewingMotion_) {
        endMotion();
    }
    if (enumEditFunctionType_ == 0) {
        if (oCurrentMotionStatusItem_) {
            updateMotionStatusInfomation();
            oCurrentMotionStatusItem_.reset();
        }
    } else if (oCurrentImageCropItem_) {
        updateCropRatioRectInformation();
        vCropFrameView_->clear();
        oCurrentImageCropItem_.reset();
    }
    hide();
}

void MotionCropViewController::becomeStandardMotion()
{
    vMotionEditView_->setBIsCustomStatus(false);
    vMotionEditView_->setFocus();
}

// Reloads the frames after the status item was changed from elsewhere. The size flag goes in
// before the states, and the arrows are made from the resulting frames.
void MotionCropViewController::updateCurrentMotion()
{
    if (!oCurrentMotionStatusItem_) {
        return;
    }
    vMotionEditView_->setBSmall(oCurrentMotionStatusItem_->bSmall());
    vMotionEditView_->updateWithMotionStatus(
        oCurrentMotionStatusItem_->sMotionStatusStart(), oCurrentMotionStatusItem_->sMotionStatusEnd());
    vMotionEditView_->makeArrowVector();
}

// Fetches the picture again with the rotation stored in the item; the item being edited stays the
// same.
void MotionCropViewController::updateMotionContentOf(const std::shared_ptr<PhotoLineItem>& item)
{
    if (!item) {
        return;
    }
    const std::shared_ptr<MotionStatusItem> status = item->oMotionStatusItem();
    requestShownImage(item, status ? status->enumRotationDegree() : 0, true);
}

void MotionCropViewController::updateCropContentOf(const std::shared_ptr<PhotoLineItem>& item)
{
    if (!item) {
        return;
    }
    const std::shared_ptr<ImageCropItem> crop = item->oImageCropItem();
    requestShownImage(item, crop ? crop->enumRotationDegree() : 0, false);
}

// The new size has to be stored before the layout, which reads it through outputSize(). Afterwards
// a text card is fetched again because its bars depend on the output's aspect, and a crop tied to
// the movie's proportions is refitted and stored.
void MotionCropViewController::updateDisplaySize(const QSizeF& size)
{
    if (size.isEmpty()) {
        return;
    }
    vMotionEditView_->setSzDisplaySize(size);
    superviewDidReisze();
    vMotionEditView_->updateDisplaySize(size);
    if (enumEditFunctionType_ == 0) {
        if (oCurrentPhotoLineItem_
            && oCurrentPhotoLineItem_->enumPhotoLineType() == PhotoLineItem::kPhotoLineText) {
            updateMotionContentOf(oCurrentPhotoLineItem_);
        }
    } else if (oCurrentPhotoLineItem_ && !oCurrentPhotoLineItem_->isCropFree()) {
        makeCropSized();
    }
}

// ---- the frames into the model ----

void MotionCropViewController::updateMotionStatusInfomation()
{
    if (!oCurrentMotionStatusItem_) {
        return;
    }
    oCurrentMotionStatusItem_->setEnumRotationDegree(enumRotationDegree_);
    const fm::MotionFrames& frames = vMotionEditView_->frames();
    const YRect watched = frames.rctWatchedFrame;
    const YRect base
        = fm::MotionFrames::baseFrame(watched, frames.ratio(), oCurrentMotionStatusItem_->bSmall());
    if (!fm::MotionFrames::canMapStatus(watched, base)) {
        return; // no picture: the states stay as they are
    }
    // A frame where the state puts it is not written back: the way through the frame and
    // back would change the state by a rounding error at every opening of the editor.
    const auto moved = [&](const YRect& frame, const _MotionStatus_& state) {
        return !sameRect(frame, fm::MotionFrames::frameFromStatus(state, watched, base));
    };
    // Start and end are checked separately, so moving one frame leaves the stored state of the
    // other exactly as it was.
    if (moved(frames.rctStartFrame, oCurrentMotionStatusItem_->sMotionStatusStart())) {
        oCurrentMotionStatusItem_->setSMotionStatusStart(
            fm::MotionFrames::statusFromFrame(frames.rctStartFrame, watched, base));
    }
    if (moved(frames.rctEndFrame, oCurrentMotionStatusItem_->sMotionStatusEnd())) {
        oCurrentMotionStatusItem_->setSMotionStatusEnd(
            fm::MotionFrames::statusFromFrame(frames.rctEndFrame, watched, base));
    }
}

// Writes only the centre and size; the rotation was already stored by turnToNewDegree() at the
// time of the turn.
void MotionCropViewController::updateCropRatioRectInformation()
{
    if (!oCurrentImageCropItem_) {
        return;
    }
    const ImageCropItem& crop = *oCurrentImageCropItem_;
    const mc::CropValues stored {
        crop.dCenterXRatio(), crop.dCenterYRatio(), crop.dWidthRatio(), crop.dHeightRatio()};
    // As for the motion: a crop where the item puts it is not written back.
    if (sameRect(vCropFrameView_->getDisplayRect(), mc::cropRectOf(stored, rctImage_))) {
        return;
    }
    // There is no value while the picture's or the crop's rectangle is unusable, and the item then
    // keeps what it has.
    const std::optional<mc::CropValues> v = mc::cropValuesOf(vCropFrameView_->getDisplayRect(), rctImage_);
    if (!v) {
        return;
    }
    oCurrentImageCropItem_->setDCenterXRatio(v->dCenterXRatio);
    oCurrentImageCropItem_->setDCenterYRatio(v->dCenterYRatio);
    oCurrentImageCropItem_->setDWidthRatio(v->dWidthRatio);
    oCurrentImageCropItem_->setDHeightRatio(v->dHeightRatio);
}

void MotionCropViewController::didChangeToCustomStatus()
{
    if (oDelegate_) {
        oDelegate_->didChangeToCustomStatus();
    }
}

// ---- turns, reset, crop lock ----

void MotionCropViewController::turnLeft()
{
    if (bIsPreviewingMotion_) {
        return;
    }
    // Counts quarter turns counter-clockwise and wraps from 3 to 0.
    enumRotationDegree_ = (enumRotationDegree_ + 1) % 4;
    turnToNewDegree();
}

void MotionCropViewController::turnRight()
{
    if (bIsPreviewingMotion_) {
        return;
    }
    // Adding 3 is one step back modulo 4: 0 becomes 3 and 1 becomes 0. Subtracting 1 would give -1
    // for 0, as the remainder of a negative number is negative in C++.
    enumRotationDegree_ = (enumRotationDegree_ + 3) % 4;
    turnToNewDegree();
}

// Stores the rotation and requests the turned picture. In motion mode the states are kept and
// shown again; in crop mode the crop goes back to the whole picture, because its fractions refer
// to the picture as rotated.
void MotionCropViewController::turnToNewDegree()
{
    if (!oCurrentPhotoLineItem_) {
        return;
    }
    if (enumEditFunctionType_ == 0) {
        if (oCurrentMotionStatusItem_) {
            oCurrentMotionStatusItem_->setEnumRotationDegree(enumRotationDegree_);
        }
        requestShownImage(oCurrentPhotoLineItem_, enumRotationDegree_, true);
        if (oCurrentMotionStatusItem_) {
            vMotionEditView_->updateWithMotionStatus(oCurrentMotionStatusItem_->sMotionStatusStart(),
                oCurrentMotionStatusItem_->sMotionStatusEnd());
        }
        vMotionEditView_->makeArrowVector();
        return;
    }
    if (oCurrentImageCropItem_) {
        oCurrentImageCropItem_->setEnumRotationDegree(enumRotationDegree_);
    }
    requestShownImage(oCurrentPhotoLineItem_, enumRotationDegree_, false);
    if (oCurrentImageCropItem_) {
        oCurrentImageCropItem_->standardize();
    }
    // rctImage_ is empty here because the turned picture is still loading. The layout in
    // takeShownImage() later sets the frame from the standardized item.
    vCropFrameView_->setDisplayRect(rctImage_);
    vCropFrameView_->setLimitedRect(rctImage_);
    vCropFrameView_->updateDisplayForFree();
}

void MotionCropViewController::reset()
{
    if (bIsPreviewingMotion_) {
        return;
    }
    if (enumEditFunctionType_ == 0) {
        if (oCurrentMotionStatusItem_) {
            oCurrentMotionStatusItem_->standardize();
        }
        // The turn is cleared separately, and turnToNewDegree() then stores the 0 in the item and
        // fetches the unrotated picture.
        enumRotationDegree_ = 0;
        turnToNewDegree();
        vMotionEditView_->reset();
        return;
    }
    if (oCurrentImageCropItem_) {
        oCurrentImageCropItem_->standardize();
    }
    enumRotationDegree_ = 0;
    turnToNewDegree();
    vCropFrameView_->setDisplayRect(rctImage_);
    vCropFrameView_->setLimitedRect(rctImage_);
    makeCropFree();
}

// The choice is recorded in the clip before the frame is changed, and it takes effect on the frame
// even when no clip is being edited.
void MotionCropViewController::cropOption(int index)
{
    if (index == 0) {
        if (oCurrentPhotoLineItem_) {
            oCurrentPhotoLineItem_->setCropFreeOrNot(true);
        }
        makeCropFree();
    } else if (index == 1) {
        if (oCurrentPhotoLineItem_) {
            oCurrentPhotoLineItem_->setCropFreeOrNot(false);
        }
        makeCropSized();
    }
}

void MotionCropViewController::makeCropFree()
{
    ppbtnCropOption_->setCurrentIndex(0);
    vCropFrameView_->updateDisplayForFree();
}

// Fits the frame to the output's aspect, for example 1280 / 720, or about 1.78.
void MotionCropViewController::makeCropSized()
{
    ppbtnCropOption_->setCurrentIndex(1);
    const QSizeF out = outputSize();
    vCropFrameView_->updateDisplayForRatio(out.width() / out.height());
    // The refitted crop is what the frame shows: write it, so no layout puts it back.
    updateCropRatioRectInformation();
}

// ---- the preview ----

void MotionCropViewController::previewMotionOrNot()
{
    if (bIsPreviewingMotion_) {
        // The layout follows the end of the preview because the inset depends on
        // bIsPreviewingMotion_; the same holds for the start below.
        endMotion();
        superviewDidReisze();
        return;
    }
    if (enumEditFunctionType_ != 0 || !oCurrentPhotoLineItem_) {
        return;
    }
    // The frames have to be in the model before the preview: the clip is played from it, and the
    // layout after startMotion() rebuilds the frames from it.
    updateMotionStatusInfomation();
    if (oDelegate_) {
        oDelegate_->previewMotionInMotionCrop();
    }
    startMotion();
    superviewDidReisze();
}

void MotionCropViewController::startMotion()
{
    btnTurnLeft_->setEnabled(false);
    btnTurnRight_->setEnabled(false);
    btnReset_->setEnabled(false);
    btnDone_->setEnabled(false);
    btnMotionPreview_->setText(tr("Stop"));
    vDisplayImageView_->hide();
    // During the preview the output background shows the played frames in place of the still
    // picture; endMotion() switches it back.
    vSizedBackgroundView_->enumContentType = 1;
    vSizedBackgroundView_->imgDisplayImage = QImage();
    bIsPreviewingMotion_ = true;
    updateFrameViewsVisibility();
    // The control is set up for the clip off the GUI thread (opening a movie takes a
    // while) and starts its clock back here; a Stop before that drops it unplayed. It is
    // only ever deleted on the GUI thread, which owns its timer.
    std::shared_ptr<PreviewMotionControl> control(
        new PreviewMotionControl(renderController_), [](PreviewMotionControl* c) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                delete c;
            } else {
                fm::dispatch::mainQueue([c] { delete c; });
            }
        });
    control->setDelegate(this);
    oPreviewMotionControl_ = control;
    QPointer<MotionCropViewController> self(this);
    fm::dispatch::globalQueue([control, clip = oCurrentPhotoLineItem_, self]() mutable {
        control->setPlayData(clip);
        fm::dispatch::mainQueue([control = std::move(control), self] {
            // Stop clears the member and another Play replaces it, so a control that was overtaken
            // while being set up no longer matches and is not started.
            if (self && self->oPreviewMotionControl_ == control) {
                control->play();
            }
        });
    });
}

// Restores the buttons and views and clears the preview flag before the control is stopped, so
// showPlayImage() ignores a frame that arrives from then on. It does no layout itself; callers
// that keep the editor open run superviewDidReisze() afterwards.
void MotionCropViewController::endMotion()
{
    btnTurnLeft_->setEnabled(true);
    btnTurnRight_->setEnabled(true);
    btnReset_->setEnabled(true);
    btnDone_->setEnabled(true);
    btnMotionPreview_->setText(tr("Play"));
    vDisplayImageView_->show();
    vSizedBackgroundView_->enumContentType = 0;
    vSizedBackgroundView_->imgDisplayImage = QImage();
    vSizedBackgroundView_->update();
    bIsPreviewingMotion_ = false;
    updateFrameViewsVisibility();
    if (oPreviewMotionControl_) {
        // Safe inside the control's own end report, which touches nothing after it.
        oPreviewMotionControl_->stop();
        oPreviewMotionControl_.reset();
    }
}

void MotionCropViewController::showPlayImage(const QImage& frame)
{
    if (!bIsPreviewingMotion_) {
        return;
    }
    vSizedBackgroundView_->imgDisplayImage = frame;
    vSizedBackgroundView_->update();
}

// Reached when the motion plays to its end; it leaves the editor in the same state as a press on
// Stop.
void MotionCropViewController::previewTheMotionEnd()
{
    endMotion();
    superviewDidReisze();
}

// Only tells the delegate. The frames are written back by endEditting(), which is not called from
// here.
void MotionCropViewController::done()
{
    if (bIsPreviewingMotion_) {
        return;
    }
    if (oDelegate_) {
        oDelegate_->doneInMotionCrop();
    }
}
