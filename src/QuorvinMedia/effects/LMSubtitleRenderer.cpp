/*
 * Turns a subtitle string and its style into a picture, then shifts that picture into the output
 * frame. The style is settled first, and the text is measured and drawn into a bitmap just large
 * enough for it; placement is a separate step that works on the finished image. Measuring and
 * drawing share one font choice and one set of layout flags, so a change to either must reach both
 * or lines will wrap differently from the space reserved for them. No state is kept between calls.
 */
#include "QuorvinMedia/effects/LMSubtitleRenderer.h"

#include "QuorvinMedia/effects/LMFramePlacement.h"
#include "QuorvinMedia/image/LMBitmapImage.h"
#include "platform/image/GaussianBlurKernel.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

int layoutFlags(const LMSubtitleText& text)
{
    return Qt::TextWordWrap | Qt::AlignTop | (text.centred ? Qt::AlignHCenter : Qt::AlignLeft);
}

QFont fontOf(const LMSubtitleText& text)
{
    return text.font.value_or(QGuiApplication::font());
}

// Measured against an image, so that point sizes convert to pixels as they will when
// drawn into the subtitle's bitmap.
QSizeF textBounds(const LMSubtitleText& text, const QSizeF& within)
{
    const QImage device(1, 1, QImage::Format_RGBA8888_Premultiplied);
    const QFontMetricsF metrics(fontOf(text), &device);
    return metrics.boundingRect(QRectF(QPointF(0, 0), within), layoutFlags(text), text.string).size();
}

void drawText(QPainter& painter, const LMSubtitleText& text, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setFont(fontOf(text));
    painter.setPen(color);
    painter.drawText(rect, layoutFlags(text), text.string);
    painter.restore();
}

// Dereferences text.shadow unchecked, so call it only when a shadow is set.
void drawShadow(QPainter& painter, const LMSubtitleText& text, const QRectF& rect, const QColor& textColor)
{
    const LMTextShadow& shadow = *text.shadow;
    const QColor tint = shadow.shadowColor.isValid() ? shadow.shadowColor : QColor(0, 0, 0, 85);
    // Sigma is half the blur radius, so a radius of 4 gives 2; a negative radius counts as 0.
    const double sigma = std::max(0.0, shadow.shadowBlurRadius) / 2;
    const fm::GaussianBlurKernel blur(sigma);
    // The layer grows by this margin on each side, and the final draw subtracts it again so the
    // shadow still lines up with the glyphs.
    const int pad = blur.margin();
    // The glyphs' alpha, with room around them for the blur to spread into.
    QImage layer(rect.size().toSize() + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) {
        return;
    }
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::TextAntialiasing);
        drawText(p, text, rect.translated(pad, pad), textColor);
    }
    blur.apply(layer, {});
    {
        QPainter p(&layer);
        // SourceIn replaces the colour but scales the tint by the alpha already there, so
        // translucent text casts a fainter shadow.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(layer.rect(), tint);
    }
    // The offset is y-up; painter rows run down.
    painter.drawImage(QPointF(shadow.shadowOffset.width() - pad, -shadow.shadowOffset.height() - pad), layer);
}

} // namespace

LMSubtitleText LMSubtitleRenderer::attributedText(const QString& string, const QColor& color,
    const std::optional<QFont>& font, const std::optional<LMTextShadow>& shadow)
{
    LMSubtitleText text;
    text.string = string.trimmed();
    // Style is taken in steps: without a valid colour the font and shadow are ignored too, and
    // without a font the shadow and centring are.
    if (!color.isValid()) {
        return text;
    }
    text.foregroundColor = color;
    if (!font) {
        return text;
    }
    text.font = font;
    text.centred = true;
    text.shadow = shadow;
    return text;
}

double LMSubtitleRenderer::cornerRadius(double height, double radius)
{
    // Height 30 with radius 20 gives 15, fully rounded ends; a negative radius gives square
    // corners.
    return std::max(0.0, std::min(height / 2, radius));
}

fm::EffectImage LMSubtitleRenderer::imageWithAttributedString(const LMSubtitleText& text,
    const QSizeF& outputSize, float position, const QColor& backgroundColor, double backgroundRadius)
{
    if (text.string.isEmpty()) {
        return {};
    }
    const QSizeF bounds = textBounds(text, outputSize);
    const double width = bounds.width();
    // Height is capped at the room above position: with output height 1080 and position 0.25, at
    // most 810. Text is top-aligned, so the last lines are what gets cut.
    const double height = std::min(float(outputSize.height()) * (1 - position), float(bounds.height()));
    const auto bitmap = LMBitmapImage::imageWithSize(QSizeF(width, height));
    if (!bitmap) {
        return {};
    }
    bitmap->setHasAlpha(true);
    bitmap->drawInImage([&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF rect(QPointF(0, 0), bitmap->size());
        if (backgroundColor.isValid()) {
            const double r = cornerRadius(rect.height(), backgroundRadius);
            QPainterPath box;
            box.addRoundedRect(rect, r, r);
            painter.fillPath(box, backgroundColor);
        }
        const QColor color = text.foregroundColor.value_or(QColor(Qt::black));
        if (text.shadow) {
            drawShadow(painter, text, rect, color);
        }
        drawText(painter, text, rect, color);
    });
    return bitmap->getCIImage();
}

fm::EffectImage LMSubtitleRenderer::place(
    const fm::EffectImage& subtitle, const QSizeF& outputSize, float position)
{
    if (subtitle.isNull()) {
        return {};
    }
    const QRectF e = subtitle.extent();
    // Centres horizontally whatever the extent's origin: width 1920 and an extent 400 wide at x 0
    // shift by 760. The vertical shift ignores e.y(), so the lower edge lands at position only
    // when the extent starts at y 0.
    return LMFramePlacement::translateImage(
        subtitle, QSizeF(outputSize.width() / 2 - (e.width() / 2 + e.x()), outputSize.height() * position));
}
