#pragma once
// LMSubtitleText: a subtitle's text with the attributes it is drawn with, and
// LMTextShadow, the shadow drawn under it.
//
// An attribute that is not set means the text engine's default: the application font,
// black, aligned left, no shadow.
//
// Threads: plain values.

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

#include <optional>

struct LMTextShadow {
    // y-up: a positive height moves the shadow up, a positive width to the right.
    QSizeF shadowOffset;
    // The shadow is blurred with a Gaussian of σ = shadowBlurRadius / 2; 0 is sharp.
    double shadowBlurRadius = 0;
    // An invalid colour means black at a third of full opacity.
    QColor shadowColor;

    bool operator==(const LMTextShadow&) const = default;
};

struct LMSubtitleText {
    QString string;
    std::optional<QColor> foregroundColor;
    std::optional<QFont> font;
    bool centred = false;
    std::optional<LMTextShadow> shadow;

    bool operator==(const LMSubtitleText&) const = default;
};
