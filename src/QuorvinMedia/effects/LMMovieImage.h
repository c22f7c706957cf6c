#pragma once
// LMMovieImage: a movie's picture settings and its current decoded frame, and the frame
// effect pipeline that turns a picture into the finished output frame.
//
// Each movie keeps one. The decoder converts every decoded frame into it
// (cache_frame_image_from_ffimage) and hands its clients referenced copies
// (getReferencedMovieImage): a copy freezes the settings of that moment and holds the
// frame. Frames are written into buffers of a small pool of reference-counted buffers
// (LMFramePool), never into a buffer anyone still holds: a referenced copy keeps its
// own reference to its frame, which stays as it was however many frames the movie
// decodes afterwards, on whatever thread the copy is read.
//
// applyEffectOnImage runs, in this order: the picture subtitle over the picture; crop,
// centred on the origin; the display-size stretch; mirror, then rotation; placement by
// zoom type in (0, 0, outputSize); the colour filters and the named effect; over endless
// black; the watermark; the text subtitle; the crop to the output frame. Colour filters
// are added only away from their neutral values (by more than 0.001):
//   "CIColorControls"    saturation 2 s, brightness 2 (b - 0.5), contrast 4 c
//   "CIHueAdjust"        angle (hue - 0.5) × 6.28 radians
//   "CISharpenLuminance" sharpness sharpness_scale_factor × (sharpness - 0.5)
//
// The text subtitle (subtitleCurrentString) is rendered with the subtitle style and kept
// in a cache keyed on the text: it is rendered again only when the text changes or the
// cache is cleared (clearSubtitleCache, which the effector's style setters call). An
// empty text shows no subtitle; no text at all (nullopt) shows nothing either, except a
// cached subtitle image that was set without a text (setSubtitleImage).
//
// Settings are set by key through LMFFMovieEffector (also setValueForKey here), or one
// by one with the accessors below, or whole with setSettings.
//
// Threads: every accessor may be called from any thread: settings sit behind one lock
// and each frame is run with a copy taken whole; the frame and the subtitle cache have
// their own locks. Conversions run one at a time (the movie's decode queue); readers of
// the frame never wait for a conversion.
// Ownership: shared (std::shared_ptr); frames and pictures handed out are immutable
// values the caller may keep.
// Failure: conversions of a frame without a picture change nothing and return false.
// With no frame, currentCIImage and currentEffectImage are null; a zero output size
// gives an empty picture, a zero crop a black frame, an unknown effect name no filter.

#include "QuorvinMedia/demux/LMFFImage.h"
#include "QuorvinMedia/effects/LMFramePool.h"
#include "QuorvinMedia/effects/LMMovieImageSettings.h"
#include "platform/foundation/Guarded.h"
#include "platform/image/EffectFilter.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class LMMovieImage {
public:
    using Ptr = std::shared_ptr<LMMovieImage>;
    using Settings = LMMovieImageSettings;

    LMMovieImage();
    static Ptr create() { return std::make_shared<LMMovieImage>(); }
    LMMovieImage(const LMMovieImage&) = delete;
    LMMovieImage& operator=(const LMMovieImage&) = delete;

    // --- settings ---
    Settings settings() const { return settings_.get(); }
    void setSettings(Settings s) { settings_.set(std::move(s)); }

    QSizeF originSize() const { return field(&Settings::originSize); }
    void setOriginSize(const QSizeF& v) { setField(&Settings::originSize, v); }
    QRectF cropRect() const { return field(&Settings::cropRect); }
    void setCropRect(const QRectF& v) { setField(&Settings::cropRect, v); }
    QSizeF displaySize() const { return field(&Settings::displaySize); }
    void setDisplaySize(const QSizeF& v) { setField(&Settings::displaySize, v); }
    QSizeF outputSize() const { return field(&Settings::outputSize); }
    void setOutputSize(const QSizeF& v) { setField(&Settings::outputSize, v); }
    int32_t zoomType() const { return field(&Settings::zoomType); }
    void setZoomType(int32_t v) { setField(&Settings::zoomType, v); }
    bool hflip() const { return field(&Settings::hflip); }
    void setHflip(bool v) { setField(&Settings::hflip, v); }
    bool vflip() const { return field(&Settings::vflip); }
    void setVflip(bool v) { setField(&Settings::vflip, v); }
    float rotate() const { return field(&Settings::rotate); }
    void setRotate(float v) { setField(&Settings::rotate, v); }
    float saturation() const { return field(&Settings::saturation); }
    void setSaturation(float v) { setField(&Settings::saturation, v); }
    float brightness() const { return field(&Settings::brightness); }
    void setBrightness(float v) { setField(&Settings::brightness, v); }
    float contrast() const { return field(&Settings::contrast); }
    void setContrast(float v) { setField(&Settings::contrast, v); }
    float hue() const { return field(&Settings::hue); }
    void setHue(float v) { setField(&Settings::hue, v); }
    float sharpness() const { return field(&Settings::sharpness); }
    void setSharpness(float v) { setField(&Settings::sharpness, v); }
    float sharpness_scale_factor() const { return field(&Settings::sharpness_scale_factor); }
    void setSharpness_scale_factor(float v) { setField(&Settings::sharpness_scale_factor, v); }
    QString effectName() const { return field(&Settings::effectName); }
    void setEffectName(const QString& v) { setField(&Settings::effectName, v); }
    fm::EffectImage watermark() const { return field(&Settings::watermark); }
    void setWatermark(const fm::EffectImage& v) { setField(&Settings::watermark, v); }
    std::optional<QFont> subtitleFont() const { return field(&Settings::subtitleFont); }
    void setSubtitleFont(const std::optional<QFont>& v) { setField(&Settings::subtitleFont, v); }
    QColor subtitleColor() const { return field(&Settings::subtitleColor); }
    void setSubtitleColor(const QColor& v) { setField(&Settings::subtitleColor, v); }
    std::optional<LMTextShadow> subtitleShadow() const { return field(&Settings::subtitleShadow); }
    void setSubtitleShadow(const std::optional<LMTextShadow>& v) { setField(&Settings::subtitleShadow, v); }
    QColor subtitleBackgroundColor() const { return field(&Settings::subtitleBackgroundColor); }
    void setSubtitleBackgroundColor(const QColor& v) { setField(&Settings::subtitleBackgroundColor, v); }
    double subtitleBackgroundRadius() const { return field(&Settings::subtitleBackgroundRadius); }
    void setSubtitleBackgroundRadius(double v) { setField(&Settings::subtitleBackgroundRadius, v); }
    float subtitlePosition() const { return field(&Settings::subtitlePosition); }
    void setSubtitlePosition(float v) { setField(&Settings::subtitlePosition, v); }
    std::optional<QString> subtitleCurrentString() const { return field(&Settings::subtitleCurrentString); }
    void setSubtitleCurrentString(const std::optional<QString>& v)
    {
        setField(&Settings::subtitleCurrentString, v);
    }
    fm::EffectImage mediaSubtitleImage() const { return field(&Settings::mediaSubtitleImage); }
    void setMediaSubtitleImage(const fm::EffectImage& v) { setField(&Settings::mediaSubtitleImage, v); }

    // The settings by key ("hflip", "vflip", "rotate", "saturation", "brightness",
    // "contrast", "hue", "effectName", "zoomType", "cropRectString",
    // "outputVideoSizeString"), as LMFFMovieEffector answers them.
    QVariant valueForKey(const QString& key) const;
    bool setValueForKey(const QString& key, const QVariant& value);

    // --- subtitle cache ---
    fm::EffectImage subtitleImage() const;
    void setSubtitleImage(const fm::EffectImage& image);
    std::optional<QString> subtitleImageString() const;
    void clearSubtitleCache();

    // --- frames ---
    // The format of the frame buffers: RGBA, 8 bits a channel.
    static AVPixelFormat default_cache_pixel_format();
    // Publishes a new, unshared buffer of that size and format as the own frame, unless
    // the own frame already has them. False (and no own frame) for a size below 1 x 1.
    bool alloc_cached_frame_image_buffer(int width, int height, AVPixelFormat format);
    // The decoder's path: converts the frame into a fresh RGBA buffer of its size and
    // makes it the current frame; drops any borrowed frame. False without a picture.
    bool cache_frame_image_from_ffimage(const LMFFImage& image);
    // Thumbnails: the same, into a buffer that nothing else shares.
    bool cache_frame_image_to_new_rgb_data(const LMFFImage& image);
    // A new movie image with these settings, holding this one's current frame.
    Ptr getReferencedMovieImage() const;
    // Takes the other's settings and holds its current frame (dropping an own frame).
    void loadReferencedMovieImage(const LMMovieImage& other);
    // Replaces the held frame by a private copy; false when there is none.
    bool cache_data_image_from_referenced();
    LMFFImage::Ptr avframe_image() const;
    LMFFImage::Ptr referenced_image() const;
    // The own frame if there is one, else the held one.
    LMFFImage::Ptr originFFImage() const;
    // A ready picture used when there is no frame.
    fm::EffectImage ci_frame_image() const;
    void setCi_frame_image(const fm::EffectImage& image);

    // --- pictures ---
    // The current frame as an effect-layer image (null without a frame).
    fm::EffectImage currentCIImage() const;
    fm::EffectImage currentEffectImage() const;
    // The finished output picture of any picture, with the current settings.
    fm::EffectImage applyEffectOnImage(const fm::EffectImage& picture) const;
    // currentEffectImage rendered at the output size (null when there is nothing).
    QImage currentEffectQImage() const;
    // Whether anything beyond crop, display size and zoom would change the picture.
    bool hasEffects() const;

    // The filter chain of the current settings, and of any settings.
    QList<fm::EffectFilter> colorFilter() const { return colorFilter(settings()); }
    QList<fm::EffectFilter> effectFilter() const { return effectFilter(settings()); }
    static QList<fm::EffectFilter> colorFilter(const Settings& s);
    static QList<fm::EffectFilter> effectFilter(const Settings& s);
    static fm::EffectImage image(const fm::EffectImage& picture, const QList<fm::EffectFilter>& filters);

    // The text subtitle of the current frame, placed in the output frame (see above).
    fm::EffectImage currentSubtitleImage() const;
    LMSubtitleText subtitleAttributedText() const { return subtitleAttributedText(settings()); }
    static LMSubtitleText subtitleAttributedText(const Settings& s);
    fm::EffectImage subtitleImageWithAttributedString(const LMSubtitleText& text) const;

private:
    struct SubtitleCache {
        std::optional<QString> string; // the text the image was rendered from
        fm::EffectImage image;
        quint64 generation = 0; // bumped by every clear
    };

    template <class T> T field(T Settings::*member) const
    {
        return settings_.update([&](Settings& s) { return s.*member; });
    }
    template <class T, class V> void setField(T Settings::*member, V&& value)
    {
        settings_.update([&](Settings& s) { s.*member = std::forward<V>(value); });
    }

    fm::EffectImage applyEffect(const fm::EffectImage& picture, const Settings& s, quint64 generation) const;
    fm::EffectImage currentSubtitleImage(const Settings& s, quint64 generation) const;
    quint64 subtitleGeneration() const;
    bool convertIntoNewFrame(const LMFFImage& image);
    // Replaces the own and the held frame; nullopt leaves that one as it is.
    void publish(std::optional<LMFFImage::Ptr> own, std::optional<LMFFImage::Ptr> referenced);

    // Guarded for a locked read of one field from const accessors.
    mutable fm::Guarded<Settings> settings_;
    mutable fm::Guarded<SubtitleCache> subtitleCache_;

    mutable std::mutex frameMutex_; // guards avframe_image_, referenced_image_, ci_frame_image_
    LMFFImage::Ptr avframe_image_;
    LMFFImage::Ptr referenced_image_;
    fm::EffectImage ci_frame_image_;

    std::mutex convertMutex_; // guards cached_colorspace_image_ (its scaler): one conversion at a time
    LMFFImage::Ptr cached_colorspace_image_;
    LMFramePool pool_;
};
