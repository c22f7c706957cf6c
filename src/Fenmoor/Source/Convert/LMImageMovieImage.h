#pragma once
// LMImageMovieImage: a finished frame given as a picture, the frame object the
// timeline and menu movies hand to the export; it draws itself scaled over the whole of
// an engine bitmap.
//
// Threads: the picture is a Guarded value, replaced whole; any thread may set it while
// another draws. Ownership: the frame holds its picture (an implicitly shared QImage).
// Failure: a frame without a picture draws nothing (false).

#include "Fenmoor/Source/Convert/VCMovieImage.h"
#include "platform/foundation/Guarded.h"

#include <QImage>

#include <memory>

class LMImageMovieImage : public VCMovieImage {
public:
    LMImageMovieImage() = default;
    explicit LMImageMovieImage(QImage image)
        : image_(std::move(image))
    { }
    static std::shared_ptr<LMImageMovieImage> imageWithImage(const QImage& image)
    {
        return std::make_shared<LMImageMovieImage>(image);
    }

    QImage image() const { return image_.get(); }
    void setImage(const QImage& image) { image_.set(image); }

    bool drawToBitmapImage(LMBitmapImage& bitmap) const override;
    std::size_t pictureBytes() const override { return std::size_t(image_.get().sizeInBytes()); }

private:
    fm::Guarded<QImage> image_;
};
