/*
 * Moves background settings between an item and plain values, and works out what the panels show:
 * duration text, the swatch, its gradient line and the file chooser's filter. A BackgroundChoice
 * is read by choiceOf, stored by write, and mapped by swatchOf to two colours and a direction,
 * which gradientLine turns into end points. Nothing here keeps state between calls.
 */
#include "SlideshowPanelLogic.h"

#include "Panel/NumericFieldRules.h"
#include "SlideshowBGItem.h"

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include <QImageReader>

namespace fm::panel {

// The pop-up's kinds are the colour types the item reads back.
static_assert(kBackgroundKindCount == SlideshowBGItem::kColorTypeCount);

QString SlideshowDuration::text(double seconds)
{
    return secondsText(seconds);
}

SlideshowDuration::Ended SlideshowDuration::endText(
    const QString& text, const QString& saved, double min, double max)
{
    // The saved text goes along so that a refused entry can fall back to it; min and max are the
    // limits for the seconds.
    const SecondsFieldEnd ended = endSecondsField(text, {true, min, max}, saved);
    return {ended.text, ended.seconds};
}

BackgroundChoice SlideshowBGPanelLogic::choiceOf(const SlideshowBGItem& item)
{
    // Filled by position, so the order must follow the fields of BackgroundChoice: mode, kind,
    // single, from, to.
    return {item.enumBackgroundType(), item.enumColorType(), item.clSingleColor(), item.clGradientColorFrom(),
        item.clGradientColorTo()};
}

void SlideshowBGPanelLogic::write(SlideshowBGItem& item, const BackgroundChoice& choice)
{
    item.setEnumBackgroundType(choice.mode);
    item.setEnumColorType(choice.kind);
    item.setClSingleColor(choice.single);
    item.setClGradientColorFrom(choice.from);
    item.setClGradientColorTo(choice.to);
}

std::optional<Swatch> SlideshowBGPanelLogic::swatchOf(const BackgroundChoice& choice)
{
    switch (choice.kind) {
    case kKindNone:
        return Swatch {Qt::transparent, Qt::transparent, 0};
    case kKindSingle:
        return Swatch {choice.single, choice.single, 0};
    case kKindVertical:
        return Swatch {choice.from, choice.to, 2};
    case kKindHorizontal:
        return Swatch {choice.from, choice.to, 0};
    default:
        return std::nullopt;
    }
}

QLineF SlideshowBGPanelLogic::gradientLine(int32_t direction, const QRectF& rect)
{
    // The directions are the angles 0, 180, 270 and 90 degrees, y up: 270 runs from the
    // top edge down on screen as well.
    const QPointF c = rect.center();
    // For a rect from (0, 0) to (100, 50) the centre is (50, 25): direction 2 runs from (50, 0) to
    // (50, 50), direction 0 from (0, 25) to (100, 25).
    switch (direction) {
    case 1:
        return {QPointF(rect.right(), c.y()), QPointF(rect.left(), c.y())};
    case 2:
        return {QPointF(c.x(), rect.top()), QPointF(c.x(), rect.bottom())};
    case 3:
        return {QPointF(c.x(), rect.bottom()), QPointF(c.x(), rect.top())};
    default:
        return {QPointF(rect.left(), c.y()), QPointF(rect.right(), c.y())};
    }
}

QStringList SlideshowBGPanelLogic::imageNameFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    // With the formats png and jpg this gives "Images (*.png *.jpg)", the space-separated form
    // Qt's file dialogs parse.
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

bool SlideshowBGPanelLogic::isReadableImage(const QString& path)
{
    // The header only: decoding a large photo here would stall the GUI thread.
    return PictureFileCheck::isPicture(path);
}

} // namespace fm::panel
