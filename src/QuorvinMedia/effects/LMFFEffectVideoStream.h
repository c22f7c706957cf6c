#pragma once
// LMFFEffectVideoStream: one decoded video frame turned into an RGBA pixel buffer and
// then into the finished output picture, on its own: crop, display aspect, rotation,
// flips, zoom into the output size, colour controls, watermark and a text subtitle. It
// is the self-contained form of what LMMovieImage does for a movie.
//
// writeFrame converts the frame with libswscale (bilinear) to `frameDisplaySize` (the
// frame's own size when that is below 1 x 1), in rows padded to a multiple of 8 pixels
// (a width of 719 gets rows of 720 pixels, 2880 bytes). The buffer grows only when a
// larger frame arrives; the scaler is kept from frame to frame. An optional data
// provider gives a second buffer of the byte count asked for; the pixels are copied
// into it and originImage() then shows that copy.
//
// currentEffectImage: the picture subtitle over the frame; the crop, centred on the
// origin; the display aspect (aspectType 1 stretches the width to 4:3 of the crop's
// height, 2 to 16:9; other values keep it); mirror then rotation; the zoom type into the
// output size (LMFramePlacement; default zoom type 2); the colour controls; over black;
// the watermark; the subtitle; the crop to the output. Unlike a movie image, the colour
// controls are always applied ("CIColorControls" and "CIHueAdjust", identities at their
// neutral values); only sharpening is left out within 0.001 of neutral. `effectName` is
// kept with the settings but not applied here.
//
// The text subtitle uses the system font at 80 pixels and white when no font or colour
// is set, is centred, and is cached until the text changes or updateSubtitle().
//
// Threads: one thread at a time (typically a movie's decode queue); settings may change
// between frames. Ownership: originImage() and the pictures are the caller's to keep;
// originImage() shares this stream's data image, which the next frame overwrites.
// Failure: a missing frame, a frame without pixels, an unsupported pixel format or a
// zero size leaves the previous pixels in place. With no pixels currentEffectImage() is
// null; a zero crop gives a black frame.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/effects/LMSubtitleText.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "platform/image/EffectFilter.h"
#include "platform/image/EffectImage.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class LMFFEffectVideoStream {
public:
    // Given a byte count, a buffer for a second copy of the pixels (may be shorter).
    using DataProvider = std::function<QByteArray(int32_t size)>;

    LMFFEffectVideoStream();

    void writeFrame(const AVFrame* frame);
    void writeFrame(const AVFrame* frame, const DataProvider& dataProvider);

    std::shared_ptr<LMDataImage> data_image() const { return data_image_; }
    QByteArray dataBuffer() const { return dataBuffer_; }
    // data_image, or with a data buffer a copy of it whose data is that buffer.
    std::shared_ptr<LMDataImage> originImage() const;
    // pix_fmt of the data image, outputSize truncated to integers.
    LMFFVideoFormat outputDataFormat() const;

    fm::EffectImage currentEffectImage();

    // Always "CIColorControls" and "CIHueAdjust"; "CISharpenLuminance" away from 0.5.
    QList<fm::EffectFilter> colorFilter() const;
    QList<fm::EffectFilter> effectFilter() const { return colorFilter(); }

    LMSubtitleText subtitleAttributedText() const;
    fm::EffectImage subtitleImageWithAttributedString(const LMSubtitleText& text) const;
    fm::EffectImage currentSubtitleImage();
    void updateSubtitle();

    // --- settings ---
    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF& v) { cropRect_ = v; }
    QSizeF outputSize() const { return outputSize_; }
    void setOutputSize(const QSizeF& v) { outputSize_ = v; }
    QSizeF frameDisplaySize() const { return frameDisplaySize_; }
    void setFrameDisplaySize(const QSizeF& v) { frameDisplaySize_ = v; }
    int64_t aspectType() const { return aspectType_; }
    void setAspectType(int64_t v) { aspectType_ = v; }
    int32_t zoomType() const { return zoomType_; }
    void setZoomType(int32_t v) { zoomType_ = v; }
    float rotate() const { return rotate_; }
    void setRotate(float v) { rotate_ = v; }
    bool hflip() const { return hflip_; }
    void setHflip(bool v) { hflip_ = v; }
    bool vflip() const { return vflip_; }
    void setVflip(bool v) { vflip_ = v; }
    float saturation() const { return saturation_; }
    void setSaturation(float v) { saturation_ = v; }
    float brightness() const { return brightness_; }
    void setBrightness(float v) { brightness_ = v; }
    float contrast() const { return contrast_; }
    void setContrast(float v) { contrast_ = v; }
    float hue() const { return hue_; }
    void setHue(float v) { hue_ = v; }
    float sharpness() const { return sharpness_; }
    void setSharpness(float v) { sharpness_ = v; }
    QString effectName() const { return effectName_; }
    void setEffectName(const QString& v) { effectName_ = v; }
    fm::EffectImage watermark() const { return watermark_; }
    void setWatermark(const fm::EffectImage& v) { watermark_ = v; }
    fm::EffectImage mediaSubtitleImage() const { return mediaSubtitleImage_; }
    void setMediaSubtitleImage(const fm::EffectImage& v) { mediaSubtitleImage_ = v; }
    std::optional<QString> subtitleCurrentString() const { return subtitleCurrentString_; }
    void setSubtitleCurrentString(const std::optional<QString>& v) { subtitleCurrentString_ = v; }
    // The system font at 80 pixels when unset.
    QFont subtitleFont() const;
    void setSubtitleFont(const std::optional<QFont>& v) { subtitleFont_ = v; }
    // White when unset.
    QColor subtitleColor() const { return subtitleColor_.isValid() ? subtitleColor_ : QColor(Qt::white); }
    void setSubtitleColor(const QColor& v) { subtitleColor_ = v; }
    std::optional<LMTextShadow> subtitleShadow() const { return subtitleShadow_; }
    void setSubtitleShadow(const std::optional<LMTextShadow>& v) { subtitleShadow_ = v; }
    float subtitlePosition() const { return subtitlePosition_; }
    void setSubtitlePosition(float v) { subtitlePosition_ = v; }
    fm::EffectImage subtitleImage() const { return subtitleImage_; }
    std::optional<QString> subtitleImageString() const { return subtitleImageString_; }

    // Bytes per row for a picture of that width: 4 bytes a pixel, padded to a multiple of
    // 64 bytes (16 pixels) as the scaler's vector code wants (lm::pictureStride); 0 for a
    // width below 1 or too large.
    static int32_t paddedRowLength(int32_t width);

private:
    std::shared_ptr<LMDataImage> data_image_;
    QByteArray dataBuffer_;
    ff::Sws swscontext_cached_;

    QRectF cropRect_;
    QSizeF outputSize_ {0, 0};
    QSizeF frameDisplaySize_ {0, 0};
    int64_t aspectType_ = 0;
    int32_t zoomType_ = 2;
    float rotate_ = 0;
    bool hflip_ = false;
    bool vflip_ = false;
    float saturation_ = 0.5f;
    float brightness_ = 0.5f;
    float contrast_ = 0.25f;
    float hue_ = 0.5f;
    float sharpness_ = 0.5f;
    QString effectName_;
    fm::EffectImage watermark_;
    fm::EffectImage mediaSubtitleImage_;
    std::optional<QString> subtitleCurrentString_;
    std::optional<QFont> subtitleFont_;
    QColor subtitleColor_;
    std::optional<LMTextShadow> subtitleShadow_;
    float subtitlePosition_ = 0;
    fm::EffectImage subtitleImage_;
    std::optional<QString> subtitleImageString_;
};
