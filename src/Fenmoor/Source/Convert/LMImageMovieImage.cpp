#include "Fenmoor/Source/Convert/LMImageMovieImage.h"

#include "QuorvinMedia/image/LMBitmapImage.h"

#include <QPainter>

bool LMImageMovieImage::drawToBitmapImage(LMBitmapImage& bitmap) const
{
    const QImage picture = image();
    if (picture.isNull()) {
        return false;
    }
    // The encoder reads an opaque frame where it lies; a frame with translucent pixels
    // is laid over what the bitmap holds, as a drawing would.
    if (bitmap.shareOpaqueImage(picture) || bitmap.replaceWithOpaqueImage(picture)) {
        return true;
    }
    const QRectF whole = bitmap.drawRect();
    return bitmap.drawInImage([&](QPainter& painter) { LMBitmapImage::drawImage(painter, picture, whole); });
}
