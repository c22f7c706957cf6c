#pragma once
// LMSubtitleRenderer: a text subtitle turned into a picture and placed in the output
// frame, with Qt's text engine.
//
// - attributedText: the text trimmed of surrounding white space and new lines, with the
//   style's attributes in the order colour, font, centred paragraph, shadow. The list
//   stops at the first unset value: no colour means no attributes at all; a colour and
//   no font, the colour alone.
// - imageWithAttributedString: the text laid out (word-wrapped) within the output width;
//   the picture is as wide as the widest line and as high as the lines, but no higher
//   than the output height above the subtitle's lower edge. The optional background is a
//   rounded box over the whole picture (cornerRadius), the text is drawn on top from the
//   picture's top edge; a shadow is drawn by hand: the glyphs' alpha in a layer, blurred,
//   tinted with the shadow colour and drawn at the shadow's offset under the text.
// - place: the picture centred horizontally in the output frame with its lower edge at
//   position × output height (y-up).
//
// Metrics are the platform's: lines and bounds may differ by a pixel or two from
// another text engine's.
//
// Threads: pure functions; any thread (QFont and QPainter on a QImage are thread-safe
// in Qt 6 once a QGuiApplication exists).
// Failure: text without width or height (empty after trimming, or no room above the
// position) gives a null picture.

#include "QuorvinMedia/effects/LMSubtitleText.h"
#include "platform/image/EffectImage.h"

#include <QColor>
#include <QSizeF>

#include <optional>

class LMSubtitleRenderer {
public:
    static LMSubtitleText attributedText(const QString& string, const QColor& color,
        const std::optional<QFont>& font, const std::optional<LMTextShadow>& shadow);

    // The box is drawn only for a valid backgroundColor.
    static fm::EffectImage imageWithAttributedString(const LMSubtitleText& text, const QSizeF& outputSize,
        float position, const QColor& backgroundColor = {}, double backgroundRadius = 0);

    static fm::EffectImage place(const fm::EffectImage& subtitle, const QSizeF& outputSize, float position);

    // max(0, min(height / 2, radius)).
    static double cornerRadius(double height, double radius);
};
