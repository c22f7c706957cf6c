/*
 * Draws a frame into a bitmap by one of two paths, the frame's own drawing first and its effect
 * picture otherwise, and makes two private kinds of frame: one that asks an engine movie image for
 * its picture at each call, and one that only carries a reason and so leaves the bitmap as it was.
 */
#include "Fenmoor/Source/Convert/VCMovieImage.h"

#include "QuorvinMedia/effects/LMMovieImage.h"
#include "QuorvinMedia/image/LMBitmapImage.h"

#include <QPainter>

namespace {

class MovieFrameImage final : public VCMovieImage {
public:
    explicit MovieFrameImage(std::shared_ptr<LMMovieImage> image)
        : image_(std::move(image))
    { }
    fm::EffectImage currentEffectImage() const override
    {
        // Without an engine image the answer is a null picture, which drawInto takes as nothing to
        // draw.
        return image_ ? image_->currentEffectImage() : fm::EffectImage();
    }

private:
    std::shared_ptr<LMMovieImage> image_;
};

class FailedImage final : public VCMovieImage {
public:
    explicit FailedImage(QString reason)
        : reason_(std::move(reason))
    { }
    QString failureReason() const override { return reason_; }

private:
    QString reason_;
};

} // namespace

bool VCMovieImage::drawToBitmapImage(LMBitmapImage& bitmap) const
{
    (void)bitmap;
    return false;
}

void VCMovieImage::drawInto(LMBitmapImage& bitmap) const
{
    if (drawToBitmapImage(bitmap)) {
        return;
    }
    const fm::EffectImage image = currentEffectImage();
    if (image.isNull()) {
        return;
    }
    const QRectF rect = bitmap.drawRect();
    bitmap.drawInImage([&](QPainter& painter) { LMBitmapImage::drawImage(painter, image, rect); });
}

VCMovieImage::Ptr VCMovieImage::withMovieImage(std::shared_ptr<LMMovieImage> image)
{
    return std::make_shared<MovieFrameImage>(std::move(image));
}

VCMovieImage::Ptr VCMovieImage::failure(QString reason)
{
    return std::make_shared<FailedImage>(std::move(reason));
}
