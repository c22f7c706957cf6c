#pragma once
// LMFFMovieEffector: the settings interface of a movie's picture, over its LMMovieImage.
// It holds no state of its own: every property reads or writes the movie image, so a
// client may drop an effector at any time and ask for a new one.
//
// The settings are also stored and restored by key (fm::KeyValueCoding) under "hflip",
// "vflip", "rotate", "saturation", "brightness", "contrast", "hue", "effectName",
// "zoomType", "cropRectString" and "outputVideoSizeString" (keys(), in that order). The
// two string forms are the brace forms of lm_geometry_text ("{{0, 0}, {1920, 1080}}",
// "{1280, 720}").
//
// Setting the output size or any subtitle style clears the movie image's subtitle cache,
// so the next frame renders the subtitle again.
//
// Threads: as LMMovieImage: any thread. Ownership: the effector shares the movie image.
// Failure: setValueForKey answers false for an unknown key or a value of the wrong
// type and changes nothing; a string that holds no numbers reads as a zero rectangle or
// size.

#include "QuorvinMedia/effects/LMMovieImage.h"
#include "platform/foundation/KeyValueTable.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class LMFFMovieEffector : public fm::KeyValueCoding {
public:
    explicit LMFFMovieEffector(LMMovieImage::Ptr movieImage);
    static std::shared_ptr<LMFFMovieEffector> effectWithMovieImage(LMMovieImage::Ptr movieImage);

    static const fm::KeyValueTable<LMFFMovieEffector>& keyValueTable();
    QStringList keys() const { return keyValueTable().keys(); }
    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QString& key, const QVariant& value) override;

    const LMMovieImage::Ptr& movie_image() const { return movie_image_; }
    const LMMovieImage::Ptr& getvVideoEffectStream() const { return movie_image_; }
    // Clears the subtitle cache.
    void updateSubtitle();

    QRectF cropRect() const { return movie_image_->cropRect(); }
    void setCropRect(const QRectF& v) { movie_image_->setCropRect(v); }
    QString cropRectString() const;
    void setCropRectString(const QString& v);
    QSizeF outputVideoSize() const { return movie_image_->outputSize(); }
    void setOutputVideoSize(const QSizeF& v);
    QString outputVideoSizeString() const;
    void setOutputVideoSizeString(const QString& v);
    QSizeF displaySize() const { return movie_image_->displaySize(); }
    void setDisplaySize(const QSizeF& v) { movie_image_->setDisplaySize(v); }

    bool hflip() const { return movie_image_->hflip(); }
    void setHflip(bool v) { movie_image_->setHflip(v); }
    bool vflip() const { return movie_image_->vflip(); }
    void setVflip(bool v) { movie_image_->setVflip(v); }
    float rotate() const { return movie_image_->rotate(); }
    void setRotate(float v) { movie_image_->setRotate(v); }
    float saturation() const { return movie_image_->saturation(); }
    void setSaturation(float v) { movie_image_->setSaturation(v); }
    float brightness() const { return movie_image_->brightness(); }
    void setBrightness(float v) { movie_image_->setBrightness(v); }
    float contrast() const { return movie_image_->contrast(); }
    void setContrast(float v) { movie_image_->setContrast(v); }
    float hue() const { return movie_image_->hue(); }
    void setHue(float v) { movie_image_->setHue(v); }
    float sharpness() const { return movie_image_->sharpness(); }
    void setSharpness(float v) { movie_image_->setSharpness(v); }
    QString effectName() const { return movie_image_->effectName(); }
    void setEffectName(const QString& v) { movie_image_->setEffectName(v); }
    fm::EffectImage watermark() const { return movie_image_->watermark(); }
    void setWatermark(const fm::EffectImage& v) { movie_image_->setWatermark(v); }
    int32_t zoomType() const { return movie_image_->zoomType(); }
    void setZoomType(int32_t v) { movie_image_->setZoomType(v); }

    std::optional<QFont> subtitleFont() const { return movie_image_->subtitleFont(); }
    void setSubtitleFont(const std::optional<QFont>& v);
    QColor subtitleColor() const { return movie_image_->subtitleColor(); }
    void setSubtitleColor(const QColor& v);
    QColor subtitleBackgroundColor() const { return movie_image_->subtitleBackgroundColor(); }
    void setSubtitleBackgroundColor(const QColor& v);
    std::optional<LMTextShadow> subtitleShadow() const { return movie_image_->subtitleShadow(); }
    void setSubtitleShadow(const std::optional<LMTextShadow>& v);
    double subtitleBackgroundRadius() const { return movie_image_->subtitleBackgroundRadius(); }
    void setSubtitleBackgroundRadius(double v);
    float subtitlePosition() const { return movie_image_->subtitlePosition(); }
    void setSubtitlePosition(float v);

    // Whether the movie's frames come out of the pipeline unchanged, given what the
    // movie knows: its video size and whether it shows subtitles (a subtitle source or
    // selected subtitle streams). Tolerances: 1.0 pixel of crop size, 0.02 of the
    // output's height-to-width ratio, 0.01 of a colour control; rotation within 0.01.
    bool isNoneEditEffectImage(const QSizeF& videoSize, bool showsSubtitles) const;

private:
    LMMovieImage::Ptr movie_image_;
};
