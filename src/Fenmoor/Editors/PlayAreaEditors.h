#pragma once
// The editors that open beside the option panels while an item is edited, as the main
// window drives them: the motion and crop editor over the play area, the in-place text
// editor over the play area, and the audio clip editor in the media panel's place
// (MotionCropViewController, TextEditViewController, AudioEditViewController); tests may
// put fakes in their place.
//
// Threads: GUI thread only. Items are shared with their tracks.

#include <QImage>
#include <QSizeF>

#include <memory>

class IMusicItemView;
class PhotoLineItem;
class TextLineItem;

class MotionCropEditor {
public:
    virtual ~MotionCropEditor() = default;
    virtual void startEdittingMotionOn(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void startEdittingCropOn(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void endEditting() = 0;
    virtual void becomeStandardMotion() = 0;
    // The motion's frames again (after "apply the maximum").
    virtual void updateCurrentMotion() = 0;
    // The item's picture again (after a filter or text change).
    virtual void updateCropContentOf(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void updateMotionContentOf(const std::shared_ptr<PhotoLineItem>& item) = 0;
    virtual void updateDisplaySize(const QSizeF& size) = 0;
    // 0 in motion mode, any other value in crop mode.
    virtual int enumEditFunctionType() const = 0;
};

class TextPlacementEditor {
public:
    virtual ~TextPlacementEditor() = default;
    virtual void startEdittingTextLineItem(const std::shared_ptr<TextLineItem>& clip) = 0;
    virtual void endEditting() = 0;
    // The preview frame the title is placed over.
    virtual void updateBackgroundImage(const QImage& frame) = 0;
    virtual void updateTextContent() = 0;
    virtual void updateDisplaySize(const QSizeF& size) = 0;
};

class AudioClipEditor {
public:
    virtual ~AudioClipEditor() = default;
    virtual void startAudioEditWithItem(const std::shared_ptr<IMusicItemView>& clip) = 0;
    virtual void endAudioEdit() = 0;
};
