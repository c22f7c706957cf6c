#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString kTextItem = QStringLiteral("TextItem");

constexpr double kCardFontSize = 25.0;
constexpr double kCardMaxDuration = 20.0;
constexpr double kSourceRatio = 10.0;
constexpr double kSmallRatio = 1.0;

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
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    const QString content = text->strContent();
    const QSizeF measured = QFontMetricsF(font).size(0, content);
    const QSizeF picture(measured.width() + 1, measured.height() + 1);
    if (picture.width() < 1 || picture.height() < 1) {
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
    setOTextItem(coder.decodeObjectOf<TextItem>(kTextItem));
    updateTextThumb();
}
