/*
 * Paints a colour swatch and routes both a click and a direct call through chooseColor, which asks
 * the chooser, stores the answer and then announces it.
 */
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"

#include "Fenmoor/Source/Control/ColorChooser.h"

#include <QPainter>

ColorWell::ColorWell(QWidget* parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Colour"));
    connect(this, &QPushButton::clicked, this, [this] { chooseColor(); });
}

void ColorWell::setColor(const QColor& color)
{
    if (color_ == color) {
        return;
    }
    color_ = color;
    update();
}

bool ColorWell::chooseColor()
{
    if (!isEnabled() || !chooser_) {
        return false;
    }
    const auto chosen = chooser_->chooseColor(color_, accessibleName());
    if (!chosen || !chosen->isValid()) {
        return false;
    }
    // Stored before the signal, so a slot that calls color() reads the new colour. Picking the
    // same colour again still emits, though setColor returns early.
    setColor(*chosen);
    emit colorChanged(color_);
    return true;
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(isDown() ? 200 : 120, isDown() ? 200 : 120, isDown() ? 200 : 120));
    painter.setBrush(QColor(40, 40, 40));
    painter.drawRect(outer);
    QColor swatch = color_;
    if (!isEnabled()) {
        // The lower alpha lets the dark fill show through, which dims the swatch without changing
        // color_.
        swatch.setAlphaF(swatch.alphaF() * 0.35);
    }
    painter.fillRect(QRectF(rect()).adjusted(3, 3, -3, -3), swatch);
}
