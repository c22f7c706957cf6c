#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"

#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kTextItem = QStringLiteral("TextItem");

constexpr double kCardFontSize = 25.0;
constexpr double kCardMaxDuration = fm::bounds::kLongestStill;
constexpr double kSourceRatio = 10.0;
constexpr double kSmallRatio = 1.0;

// The largest text picture made: about four times the widest export a side, and 32
// million pixels in all. A new card (25 points at ten times) measures about 1,200 x 300;
// a project can hold any size, and nothing larger is ever shown.
constexpr double kMaxPictureSide = 8192;
constexpr double kMaxPicturePixels = 8192.0 * 4096.0;

// Whether the whole pixels a picture of that size takes stay within the bounds above.
bool fitsTextPicture(const QSizeF& picture)
{
    const double width = std::ceil(picture.width());
    const double height = std::ceil(picture.height());
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

} // namespace

PhotoLineItemText::PhotoLineItemText(const QString& text)
    : PhotoLineItem(kPhotoLineText)
{
    auto item = std::make_shared<TextItem>();
    item->setStrContent(text);
    item->setDFontSize(kCardFontSize);
    oTextItem_.set(std::move(item));
    oMotionItem()->setDMaxDuration(kCardMaxDuration);
    updateTextThumb();
    startObserving();
}

PhotoLineItemText::PhotoLineItemText(fm::ArchiveDecoding)
    : PhotoLineItem(kPhotoLineText, fm::ArchiveDecoding {})
    , oTextItem_(std::make_shared<TextItem>())
{
    startObserving();
}

PhotoLineItemText::~PhotoLineItemText()
{
    stopObserving();
}

void PhotoLineItemText::setOTextItem(std::shared_ptr<TextItem> v)
{
    oTextItem_.set(v ? std::move(v) : std::make_shared<TextItem>());
}

QImage PhotoLineItemText::textImageOfResizeRatio(double ratio) const
{
    const auto text = oTextItem();
    const double size = text->dFontSize() * ratio;
    if (!std::isfinite(size) || size < 0.5) {
        return {};
    }
    // Sizes are pixels here, as the card's points are drawn one to one.
    QFont font(text->strFontName());
    const QString content = text->strContent();
    const auto pictureAt = [&](int pixels) {
        font.setPixelSize(pixels);
        const QSizeF measured = QFontMetricsF(font).size(0, content);
        return QSizeF(measured.width() + 1, measured.height() + 1);
    };
    // A font taller than the largest picture can never fit: the size of a damaged or
    // foreign project is brought down to that before anything is measured.
    int pixels = std::max(1, static_cast<int>(std::lround(std::min(size, kMaxPictureSide))));
    QSizeF picture = pictureAt(pixels);
    // Too large a picture is drawn with a font small enough to fit; layout does not scale
    // quite linearly with the size, hence a few tries.
    for (int tries = 0; tries < 4 && !fitsTextPicture(picture); ++tries) {
        const double fit = std::min({kMaxPictureSide / picture.width(), kMaxPictureSide / picture.height(),
            std::sqrt(kMaxPicturePixels / (picture.width() * picture.height()))});
        pixels = static_cast<int>(std::floor(pixels * fit));
        if (pixels < 1) {
            return {};
        }
        picture = pictureAt(pixels);
    }
    if (picture.width() < 1 || picture.height() < 1 || !fitsTextPicture(picture)) {
        return {};
    }
    QImage image(static_cast<int>(std::ceil(picture.width())), static_cast<int>(std::ceil(picture.height())),
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(text->clFontColor());
    painter.drawText(QRectF(QPointF(0, 0), picture), Qt::AlignLeft | Qt::AlignTop, content);
    return image;
}

QImage PhotoLineItemText::sourceImageAtTime(double) const
{
    return textImageOfResizeRatio(kSourceRatio);
}

QImage PhotoLineItemText::smallImageAtTime(double) const
{
    return textImageOfResizeRatio(kSmallRatio);
}

QImage PhotoLineItemText::smallFilterImageWith(int32_t) const
{
    return smallImageAtTime(0);
}

QImage PhotoLineItemText::sourceMotionImageAtTime(double seconds) const
{
    return sourceImageAtTime(seconds);
}

QImage PhotoLineItemText::smallMotionImageAtTime(double seconds) const
{
    return smallImageAtTime(seconds);
}

void PhotoLineItemText::updateTextThumb()
{
    setImgPhotoLineThumb(thumbnailsOfImage(smallImageAtTime(0)));
}

void PhotoLineItemText::makeMotionUpToDown()
{
    oMotionItem()->makeMotionUpToDown();
    oMotionStatusItem()->makeMotionUpToDown();
}

void PhotoLineItemText::makeMotionDownToUp()
{
    oMotionItem()->makeMotionDownToUp();
    oMotionStatusItem()->makeMotionDownToUp();
}

void PhotoLineItemText::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    PhotoLineItem::encodeWithCoder(coder);
    coder.encodeObject(kTextItem, oTextItem());
}

void PhotoLineItemText::initWithCoder(fm::KeyedUnarchiver& coder)
{
    PhotoLineItem::initWithCoder(coder);
    // A still lasts no longer than the motion panel's slider goes.
    oMotionItem()->holdToLongest(fm::bounds::kLongestStill);
    setOTextItem(coder.decodeObjectOf<TextItem>(kTextItem));
    updateTextThumb();
}
