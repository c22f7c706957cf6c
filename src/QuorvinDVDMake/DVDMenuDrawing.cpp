// The pictures of a menu page: the page at a time, its button mask and the overlays that
// spumux turns into the menu's button subpictures.
#include "QuorvinDVDMake/DVDGeometry.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QSaveFile>

namespace {

// The highlight and select overlays keep a band of this many disc pixels along the inside
// of each title slot; inside it they are transparent.
constexpr int kHighlightBand = 10;

} // namespace

QRectF DVDMenu::scaleRectIn(const QRectF& source, const QRectF& target)
{
    return dvd::scaleRectIn(source, target);
}

QRectF DVDMenu::scaleRectFull(const QRectF& source, const QRectF& target)
{
    return dvd::scaleRectFull(source, target);
}

void DVDMenu::drawImageIn(QPainter& painter, const QImage& image, const QRectF& target, double pageHeight)
{
    if (image.isNull()) {
        return;
    }
    const QRectF placed = scaleRectIn(QRectF(QPointF(0, 0), QSizeF(image.size())), target);
    painter.drawImage(dvd::flipRect(placed, pageHeight), image);
}

void DVDMenu::drawImageFull(QPainter& painter, const QImage& image, const QRectF& target, double pageHeight)
{
    if (image.isNull()) {
        return;
    }
    const QRectF placed = scaleRectFull(QRectF(QPointF(0, 0), QSizeF(image.size())), target);
    painter.save();
    painter.setClipRect(dvd::flipRect(target, pageHeight));
    painter.drawImage(dvd::flipRect(placed, pageHeight), image);
    painter.restore();
}

QImage DVDMenu::imageAtTime(int64_t t) const
{
    const QSizeF size = menuSize();
    const QSize pixels(qRound(size.width()), qRound(size.height()));
    if (pixels.width() <= 0 || pixels.height() <= 0) {
        return {};
    }
    QImage page(pixels, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::transparent);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double height = pixels.height();
    const QRectF whole(QPointF(0, 0), QSizeF(pixels));
    drawImageFull(painter, backgroundImage(), whole, height);
    for (const auto& item : items()) {
        drawImageIn(painter, item->imageAtTime(t), item->frame(), height);
    }
    painter.end();
    return page;
}

QImage DVDMenu::thumbnailImage() const
{
    return imageAtTime(dvd::kThumbnailTime);
}

QImage DVDMenu::menuThumbnailImage() const
{
    return imageAtTime(dvd::kMenuThumbnailTime);
}

std::vector<QRect> DVDMenu::menuHightlightMask() const
{
    std::vector<QRect> mask;
    DVDLibrary* project = dvd();
    if (!project) {
        return mask;
    }
    const QSizeF disc = project->dvdVideoSize();
    for (const auto& item : titleItems()) {
        if (!item->isValid() || item->type() == DVDMenuItemTypeTitleText) {
            continue;
        }
        const QRect inner = scaleRectFitSize(item->frame(), disc)
                                .adjusted(kHighlightBand, kHighlightBand, -kHighlightBand, -kHighlightBand);
        if (inner.width() > 0 && inner.height() > 0) {
            mask.push_back(inner);
        }
    }
    return mask;
}

bool DVDMenu::generatorImage(const QSize& size, const QColor& color, const QString& path) const
{
    if (size.isEmpty()) {
        return false;
    }
    // Straight (not premultiplied) alpha: every pixel is exactly the colour or exactly
    // transparent, which is what spumux needs to pick its few colours.
    QImage overlay(size, QImage::Format_ARGB32);
    overlay.fill(color);
    {
        QPainter painter(&overlay);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const QRect& r : menuHightlightMask()) {
            painter.fillRect(dvd::flipRect(r, size.height()), Qt::transparent);
        }
    }
    QFile::remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !overlay.save(&file, "PNG") || !file.commit()) {
        qWarning().noquote()
            << QStringLiteral("DVDMenu generatorImage: cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
