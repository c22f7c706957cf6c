#pragma once
// VCMovie: the application's movie. A segment movie (trim start and stop over an opened
// engine movie) with the application's default zoom type, a thumbnail, a per-movie
// watermark (a picture or a line of text placed in the output frame with an opacity)
// and two stored subtitle settings. It is a movie source of the export's video converter
// (VCMovieSource): its decoding half is the engine movie (ffmovie()), wrapped by movie().
//
// Made by the segment movie's constructors: LMSegmentMovie::movieWithPath<VCMovie>(path)
// and the other movieWith* templates give a VCMovie (null when the engine refuses the
// file).
//
// The watermark is placed by watermarkRect, fractions of the output frame (origin from
// the bottom-left, y up, as the effect layer draws), and rendered once into a cache
// image clipped to the frame; watermark() turns the cache into the overlay the engine's
// effector composites over every frame, its alpha multiplied by watermarkOpacity.
// Changing a watermark property does not drop the cache: setVideoOutputSize() (or
// setWatermarkCacheImage({})) does, then updateMovieWatermarkImageHelper() hands the new
// overlay over.
//
// Key-value attributes (valueForKey / setValueForKey) under "trimStart", "trimStop",
// "fadeIn", "fadeOut", "enableWatermark", "watermarkType", "watermarkText",
// "watermarkTextFont", "watermarkTextColor", "watermarkImage", "watermarkRectString",
// "watermarkTextSizeString", "watermarkOpacity"; a nil (invalid QVariant) written to a
// number stores 0. Rectangles and sizes travel as "{{x, y}, {w, h}}" and "{w, h}".
//
// Threads: every property may be read and written from any thread (atomics, or Guarded
// values replaced whole). The watermark is drawn with QImage and QPainter only, so the
// export thread may render it. updateMovieWatermarkImage() defers to the calling
// thread's event loop when it has one, else updates at once.
// Ownership: shared (std::shared_ptr, from the segment movie); the engine movie is shared
// with whoever else holds it.
// Failure: without an engine movie the derived values are 0, empty or null; a watermark
// outside the frame, without a picture or with a text size of 0 gives no overlay.

#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "QuorvinMedia/effects/LMFFMovieEffector.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/KeyValueTable.h"
#include "platform/image/EffectImage.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class VCMovie : public LMSegmentMovie, public VCMovieSource, public fm::KeyValueCoding {
public:
    enum WatermarkType : int32_t { kWatermarkPicture = 0, kWatermarkText = 1 };

    // The segment movie's init, then resetWatermark().
    VCMovie();
    ~VCMovie() override;

    // --- the source the export reads ---
    // The decoding half over the engine movie (ffmovie()); the engine movie itself is
    // ffmovie().
    std::shared_ptr<VCMovieSource::Decoding> movie() override;
    // The engine movie's effect settings (null without a movie).
    std::shared_ptr<LMFFMovieEffector> movie_effector() const;
    void setMovie(LMFFMovie::Ptr movie) { updateFFMovie(std::move(movie)); }
    fftime start() const override { return LMSegmentMovie::start(); }
    fftime fadeIn() const override { return LMSegmentMovie::fadeIn(); }
    fftime fadeOut() const override { return LMSegmentMovie::fadeOut(); }
    fftime trimStart() const override { return start(); }
    void setTrimStart(fftime t) { setStart(t); }
    fftime trimStop() const { return stop(); }
    void setTrimStop(fftime t) { setStop(t); }
    // Stop minus start, negative when the stop lies before the start: whoever turns it
    // into a length clamps it.
    fftime trimDuration() const override { return stop() - start(); }
    // A time inside the trimmed clip to a time of the file.
    fftime timeToMediaTime(fftime t) const { return t + trimStart(); }
    bool hasAudio() const override;
    bool hasVideo() const override;
    // Both are derived from the engine movie; writing them does nothing.
    void setHasAudio(bool) { }
    void setHasVideo(bool) { }
    // 5 for a file; for a DVD title 4 when its title set is "4:3", else 3.
    int32_t defaultZoomType() const override;

    fm::EffectImage thumbnail() const { return thumbnail_.get(); }
    void setThumbnail(const fm::EffectImage& v) { thumbnail_.set(v); }
    void setThumbnailNSImage(const QImage& image);

    // --- watermark properties ---
    bool enableWatermark() const { return enableWatermark_.load(); }
    void setEnableWatermark(bool v) { enableWatermark_.store(v); }
    int32_t watermarkType() const { return watermarkType_.load(); }
    void setWatermarkType(int32_t v) { watermarkType_.store(v); }
    QString watermarkText() const { return watermarkText_.get(); }
    void setWatermarkText(const QString& v) { watermarkText_.set(v); }
    QFont watermarkTextFont() const { return watermarkTextFont_.get(); }
    void setWatermarkTextFont(const QFont& v) { watermarkTextFont_.set(v); }
    QColor watermarkTextColor() const { return watermarkTextColor_.get(); }
    void setWatermarkTextColor(const QColor& v) { watermarkTextColor_.set(v); }
    QString watermarkImagePath() const { return watermarkImagePath_.get(); }
    void setWatermarkImagePath(const QString& v) { watermarkImagePath_.set(v); }
    QImage watermarkImage() const { return watermarkImage_.get(); }
    void setWatermarkImage(const QImage& v) { watermarkImage_.set(v); }
    QImage watermarkCacheImage() const { return watermarkCacheImage_.get(); }
    void setWatermarkCacheImage(const QImage& v) { watermarkCacheImage_.set(v); }
    QRectF watermarkRect() const { return watermarkRect_.get(); }
    void setWatermarkRect(const QRectF& v) { watermarkRect_.set(v); }
    QSizeF watermarkTextSize() const { return watermarkTextSize_.get(); }
    void setWatermarkTextSize(const QSizeF& v) { watermarkTextSize_.set(v); }
    float watermarkOpacity() const { return watermarkOpacity_.load(); }
    void setWatermarkOpacity(float v) { watermarkOpacity_.store(v); }
    uint64_t subtitleEncoding() const { return subtitleEncoding_.load(); }
    void setSubtitleEncoding(uint64_t v) { subtitleEncoding_.store(v); }
    QString subtitlePath() const { return subtitlePath_.get(); }
    void setSubtitlePath(const QString& v) { subtitlePath_.set(v); }

    // --- watermark geometry in output pixels (W x H = the effector's output size) ---
    QSizeF videoOutputSize() const;
    // Sets the output size, drops the cache and takes the overlay off the effector.
    void setVideoOutputSize(const QSizeF& size);
    QRectF maxWatermarkRect() const;
    QPointF watermarkPoint() const;
    void setWatermarkPoint(const QPointF& point);
    QSizeF watermarkImageDisplaySize() const;
    void setWatermarkImageDisplaySize(const QSizeF& size);
    QSizeF watermarkTextDisplaySize() const;
    void setWatermarkTextDisplaySize(const QSizeF& size);
    QRectF realWatermarkRect() const;
    void setRealWatermarkRect(const QRectF& rect);
    QString watermarkRectString() const;
    void setWatermarkRectString(const QString& text);
    QString watermarkTextSizeString() const;
    void setWatermarkTextSizeString(const QString& text);

    // --- watermark rendering ---
    // Off, picture type, no text, opacity 1, system font at 80, white, no picture, no
    // cache, rectangle (0, 0, 0.3, 0.3); the text size is left as it is.
    void resetWatermark();
    void forceUpdateWatermarkImage();
    void updateWatermarkImage();
    // The overlay for the effector: the cache at the visible part's origin, its alpha
    // times the opacity; null when there is nothing to show.
    fm::EffectImage watermark();
    void updateMovieWatermarkImageHelper();
    void updateMovieWatermarkImage();
    void updateMovieWatermarkImageIfNeeded() override;

    // Core Image style compositing of two pictures by filter name.
    static fm::EffectImage composition(
        const QString& filterName, const fm::EffectImage& image, const fm::EffectImage& background);
    static fm::EffectImage sourceOverImage(const fm::EffectImage& image, const fm::EffectImage& background);
    static fm::EffectImage sourceInImage(const fm::EffectImage& image, const fm::EffectImage& background);

    // --- key-value attributes ---
    static const fm::KeyValueTable<VCMovie>& keyValueTable();
    static QStringList attributeKeys() { return keyValueTable().keys(); }
    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QString& key, const QVariant& value) override;

private:
    // The watermark's rectangle in output pixels and its part inside the frame.
    QRectF visibleWatermarkRect() const;
    QImage renderPictureWatermark(const QRectF& rect, const QRectF& visible) const;
    QImage renderTextWatermark(const QRectF& rect, const QRectF& visible) const;

    fm::Guarded<fm::EffectImage> thumbnail_;
    std::atomic<bool> enableWatermark_ {false};
    std::atomic<int32_t> watermarkType_ {kWatermarkPicture};
    fm::Guarded<QString> watermarkText_;
    fm::Guarded<QFont> watermarkTextFont_;
    fm::Guarded<QColor> watermarkTextColor_;
    fm::Guarded<QString> watermarkImagePath_;
    fm::Guarded<QImage> watermarkImage_;
    fm::Guarded<QImage> watermarkCacheImage_;
    fm::Guarded<QRectF> watermarkRect_;
    fm::Guarded<QSizeF> watermarkTextSize_ {QSizeF(0, 0)};
    std::atomic<float> watermarkOpacity_ {1.0f};
    std::atomic<uint64_t> subtitleEncoding_ {0};
    fm::Guarded<QString> subtitlePath_;
    // One deferred overlay update waits at a time; later requests ride on it, since it
    // reads the watermark as it is when it fires.
    std::atomic<bool> watermarkUpdatePending_ {false};
};
