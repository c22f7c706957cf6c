#pragma once
// MotionCropViewController: the motion and crop editor over the play area. In motion
// mode it shows the clip's picture with the start and end frames (MotionEditView), the
// two frame colours, quarter turns, Reset, and Play/Stop, which previews the motion in
// the output-shaped area. In crop mode (a photo inside a slideshow block) it shows the
// picture with the crop frame (CropFrameView) and its dimming, free or locked to the
// output's aspect. Every change the person makes is written into the clip's
// MotionStatusItem or ImageCropItem as fractions of the shown picture W; nothing is
// written while W has no usable size (a clip that gives no picture), and a frame or crop
// still where the item's values put it is not written back (opening and closing the
// editor changes nothing).
//
// It fills its parent (the play area) and follows its size. Reports go up through the
// ItemEditorDelegate; colours are chosen through the injected ColorChooser.
//
// Threads: GUI thread; the clip's picture is made on the global queue and the preview is
// set up there, each handed back by a queued call (a newer request drops an older one);
// the preview renders on the GUI thread from its own timer.
// Ownership: holds the edited clip and its item by std::shared_ptr until endEditting;
// owns the running preview; delegate, chooser and render controller are not owned.

#include "Fenmoor/Editors/PlayAreaEditors.h"
#include "Fenmoor/Motion/CropFrameView.h"
#include "Fenmoor/Motion/MotionEditView.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"

#include <QWidget>

#include <memory>

class ColorWell;
class ImageCropItem;
class ItemEditorDelegate;
class MotionStatusItem;
class NormalDisplayView;
class PreviewMotionControl;
class QComboBox;
class QPushButton;
class RenderController;

namespace fm {
class ColorChooser;
}

class MotionCropViewController : public QWidget,
                                 public MotionCropEditor,
                                 public MotionEditViewDelegate,
                                 public CropFrameViewDelegate,
                                 public PreviewMotionControlDelegate {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 36;

    explicit MotionCropViewController(
        QWidget* parent = nullptr, std::shared_ptr<const RenderController> renderController = {});
    ~MotionCropViewController() override;

    void setODelegate(ItemEditorDelegate* delegate) { oDelegate_ = delegate; }
    void setColorChooser(fm::ColorChooser* chooser);

    // --- MotionCropEditor (the main window) ---
    void startEdittingMotionOn(const std::shared_ptr<PhotoLineItem>& item) override;
    void startEdittingCropOn(const std::shared_ptr<PhotoLineItem>& item) override;
    void endEditting() override;
    void becomeStandardMotion() override;
    void updateCurrentMotion() override;
    void updateCropContentOf(const std::shared_ptr<PhotoLineItem>& item) override;
    void updateMotionContentOf(const std::shared_ptr<PhotoLineItem>& item) override;
    void updateDisplaySize(const QSizeF& size) override;
    int enumEditFunctionType() const override { return enumEditFunctionType_; }

    // --- the controls' actions ---
    void turnLeft();
    void turnRight();
    void reset();
    void previewMotionOrNot();
    void done();
    void cropOption(int index);

    // --- reports from the frame views and the preview ---
    void didChangeToCustomStatus() override;
    void updateMotionStatusInfomation() override;
    void updateCropRatioRectInformation() override;
    void showPlayImage(const QImage& frame) override;
    void previewTheMotionEnd() override;

    // --- read by the window and tests ---
    bool bIsPreviewingMotion() const { return bIsPreviewingMotion_; }
    // The clip's picture is being made (on the global queue); the frames wait for it.
    bool isFetchingImage() const { return bFetchingImage_; }
    int enumRotationDegree() const { return enumRotationDegree_; }
    MotionEditView* motionEditView() const { return vMotionEditView_; }
    CropFrameView* cropFrameView() const { return vCropFrameView_; }
    NormalDisplayView* sizedBackgroundView() const { return vSizedBackgroundView_; }
    NormalDisplayView* displayImageView() const { return vDisplayImageView_; }
    QWidget* editingArea() const;
    QComboBox* cropOptionPopUp() const { return ppbtnCropOption_; }
    QPushButton* playButton() const { return btnMotionPreview_; }
    QPushButton* resetButton() const { return btnReset_; }
    QPushButton* doneButton() const { return btnDone_; }
    QPushButton* turnLeftButton() const { return btnTurnLeft_; }
    QPushButton* turnRightButton() const { return btnTurnRight_; }
    ColorWell* startColorWell() const { return clwlStartColor_; }
    ColorWell* endColorWell() const { return clwlEndColor_; }
    PreviewMotionControl* oPreviewMotionControl() const { return oPreviewMotionControl_.get(); }
    // The picture's rectangle W (y-up in the editing area); empty with no picture.
    fm::YRect imageRect() const { return rctImage_; }
    // The output-shaped area (y-up in the editing area).
    fm::YRect outputArea() const { return rctOutputArea_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF outputSize() const;
    void superviewDidReisze();
    void updateDisplayImageFrame();
    // The crop frame over the picture at the current crop item's values.
    void showCurrentCrop();
    void updateDisplayImage(const QImage& image);
    static QImage shownImageOf(
        const PhotoLineItem& clip, int rotation, bool letterboxText, const QSizeF& outputSize);
    // The clip's picture is made on the global queue and shown when it comes back.
    void requestShownImage(const std::shared_ptr<PhotoLineItem>& clip, int rotation, bool letterboxText);
    void takeShownImage(const QImage& image, quint64 ticket);
    void updateFrameViewsVisibility();
    void switchEditMode();
    void turnToNewDegree();
    void makeCropFree();
    void makeCropSized();
    void startMotion();
    void endMotion();
    void placeInParent();

    std::shared_ptr<const RenderController> renderController_;
    ItemEditorDelegate* oDelegate_ = nullptr;

    MotionTopBackView* vBackView_ = nullptr;
    QWidget* vColorBackView_ = nullptr;
    QWidget* vControlBackView_ = nullptr;
    ColorWell* clwlStartColor_ = nullptr;
    ColorWell* clwlEndColor_ = nullptr;
    QComboBox* ppbtnCropOption_ = nullptr;
    QPushButton* btnTurnLeft_ = nullptr;
    QPushButton* btnTurnRight_ = nullptr;
    QPushButton* btnMotionPreview_ = nullptr;
    QPushButton* btnReset_ = nullptr;
    QPushButton* btnDone_ = nullptr;
    NormalDisplayView* vFreeBackgroundView_ = nullptr;
    NormalDisplayView* vSizedBackgroundView_ = nullptr;
    NormalDisplayView* vDisplayImageView_ = nullptr;
    MotionEditView* vMotionEditView_ = nullptr;
    CropFrameView* vCropFrameView_ = nullptr;
    CropDisplayView* vCropDisplayView_ = nullptr;

    int enumEditFunctionType_ = 0;
    bool bIsPreviewingMotion_ = false;
    int enumRotationDegree_ = 0;
    std::shared_ptr<PhotoLineItem> oCurrentPhotoLineItem_;
    std::shared_ptr<MotionStatusItem> oCurrentMotionStatusItem_;
    std::shared_ptr<ImageCropItem> oCurrentImageCropItem_;
    std::shared_ptr<PreviewMotionControl> oPreviewMotionControl_;
    quint64 imageTicket_ = 0;
    bool bFetchingImage_ = false;
    QImage imgShown_;
    fm::YRect rctImage_;
    fm::YRect rctOutputArea_;
};
