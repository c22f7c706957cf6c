/*
 * Converts between a mask's bottom-left fractions and four top-left pixel texts, and keeps the
 * texts consistent as they are edited. textsOf fills the texts, endField corrects one edited text
 * and its partner, and write turns the result back into fractions. Nothing is stored here: the
 * caller holds the texts between the calls.
 */
#include "MaskPanelLogic.h"

#include "MaskItem.h"
#include "Panel/NumericFieldRules.h"

#include <algorithm>

namespace fm::panel {

namespace {

bool hasArea(const QSizeF& size)
{
    return size.width() > 0 && size.height() > 0;
}

QString pixels(double v)
{
    return stringFromValue(v, 0);
}

} // namespace

MaskPanelLogic::Texts MaskPanelLogic::textsOf(const MaskItem* item, const QSizeF& size)
{
    const double w = std::max(0.0, size.width()), h = std::max(0.0, size.height());
    if (!item) {
        return {pixels(0), pixels(0), pixels(w), pixels(h)};
    }
    // The item keeps its rectangle's bottom edge (y up); the field shows its top edge.
    const double top = h - h * (item->dY() + item->dHeight());
    return {pixels(w * item->dX()), pixels(top), pixels(w * item->dWidth()), pixels(h * item->dHeight())};
}

MaskPanelLogic::Texts MaskPanelLogic::endField(
    Field field, Texts texts, const QString& saved, const QSizeF& size)
{
    if (!isContentAllowed(texts[field])) {
        texts[field] = saved;
        return texts;
    }
    const bool horizontal = field == X || field == Width;
    const double limit = std::max(0.0, horizontal ? size.width() : size.height());
    texts[field] = pixels(std::min(valueOfText(texts[field]), limit));
    const double v = valueOfText(texts[field]);
    // x pairs with width and y with height.
    const Field partner = static_cast<Field>((field + 2) % 4);
    // In a frame 1920 wide, x typed as 500 beside a width of 1600 makes 2100, so the width becomes
    // 1420.
    if (v + valueOfText(texts[partner]) > limit) {
        texts[partner] = pixels(limit - v);
    }
    return texts;
}

bool MaskPanelLogic::write(MaskItem& item, const Texts& texts, const QSizeF& size)
{
    if (!hasArea(size)) {
        return false;
    }
    const double w = size.width(), h = size.height();
    item.setDX(valueOfText(texts[X]) / w);
    // The flip of textsOf in reverse: with a frame height of 1080, a top of 100 and a height of
    // 500, the bottom edge is (1080 - 100 - 500) / 1080, about 0.444.
    item.setDY((h - valueOfText(texts[Y]) - valueOfText(texts[Height])) / h);
    item.setDWidth(valueOfText(texts[Width]) / w);
    item.setDHeight(valueOfText(texts[Height]) / h);
    return true;
}

QString MaskPanelLogic::sizeText(const QSizeF& size)
{
    const auto whole = [](double v) { return static_cast<long>(std::max(0.0, v)); };
    return QStringLiteral("%1 x %2").arg(whole(size.width())).arg(whole(size.height()));
}

} // namespace fm::panel
