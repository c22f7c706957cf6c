#include "Fenmoor/Timeline/Common/ClipPictureReader.h"

#include <QColorSpace>
#include <QImageReader>

namespace {

bool swapsSides(const QImageReader& reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

QSize ClipPictureReader::pictureSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    return swapsSides(reader) ? stored.transposed() : stored;
}

QImage ClipPictureReader::readPicture(const QString& path)
{
    return readPicture(path, nullptr);
}

QImage ClipPictureReader::readPicture(const QString& path, const Reduction& reduce)
{
    if (path.isEmpty()) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (reduce) {
        const bool swap = swapsSides(reader);
        const QSize stored = reader.size();
        if (stored.isValid()) {
            // The decoder scales before the orientation is applied: ask for the stored sides.
            if (const std::optional<QSize> size = reduce(swap ? stored.transposed() : stored)) {
                reader.setScaledSize(swap ? size->transposed() : *size);
            }
        }
    }
    QImage picture;
    if (!reader.read(&picture)) {
        return {};
    }
    return inSrgb(std::move(picture));
}

QImage ClipPictureReader::inSrgb(QImage picture)
{
    const QColorSpace space = picture.colorSpace();
    if (!picture.isNull() && space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        picture.convertToColorSpace(QColorSpace::SRgb);
    }
    return picture;
}
