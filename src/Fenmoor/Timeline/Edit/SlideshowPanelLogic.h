#pragma once
// The slideshow theme and background panels' values without widgets.
//
// Slideshow: the slot duration is a slider from kMinDuration to the item's
// dMaxDuration and a field with one decimal and the unit "S"; the item takes it only
// when editing ends. The border (on/off, colour, ratio) is written at once.
//
// Background: the mode (colour or image), the colour kind (0 none, 1 single, 2 vertical
// gradient, 3 horizontal gradient) and the three colours are a BackgroundChoice, which
// the swatch shows and the item takes as each is changed. The swatch of a kind: clear for none, the single
// colour at both ends, the gradient colours top to bottom (direction 2) or left to right (direction 0). A
// picture must be one QImageReader reads; another file is refused and the old path kept.
//
// Threads: GUI thread (plain functions and values).

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class SlideshowBGItem;

namespace fm::panel {

struct SlideshowDuration {
    static constexpr double kMinDuration = 1.0;
    static QString text(double seconds); // "5.0S"
    // A duration field's editing ended: the text it shows and the seconds it holds, or
    // nothing (the saved text comes back) for a refused text.
    struct Ended {
        QString text;
        double seconds = 0;
    };
    static Ended endText(const QString& text, const QString& saved, double min, double max);
};

// The background's colour kinds, as the pop-up lists them.
enum BackgroundKind : int32_t { kKindNone = 0, kKindSingle = 1, kKindVertical = 2, kKindHorizontal = 3 };
inline constexpr int kBackgroundKindCount = 4;

struct BackgroundChoice {
    int32_t mode = 0; // 0 colour, 1 image
    int32_t kind = kKindNone;
    QColor single = Qt::black;
    QColor from = Qt::yellow;
    QColor to = Qt::green;
};

// What GradientDisplayView draws.
struct Swatch {
    QColor from = Qt::transparent;
    QColor to = Qt::transparent;
    int32_t direction = 0; // 0 left to right, 1 right to left, 2 top down, 3 bottom up

    bool operator==(const Swatch&) const = default;
};

class SlideshowBGPanelLogic {
public:
    static BackgroundChoice choiceOf(const SlideshowBGItem& item);
    // Writes the mode, kind and the three colours (each only when it differs).
    static void write(SlideshowBGItem& item, const BackgroundChoice& choice);
    // The swatch of a kind; nothing for a kind outside the pop-up (the swatch stays).
    static std::optional<Swatch> swatchOf(const BackgroundChoice& choice);

    // The gradient's line across `rect` (y down on screen) for a swatch direction; any
    // other direction runs left to right.
    static QLineF gradientLine(int32_t direction, const QRectF& rect);

    // The chooser's filter: every picture format QImageReader reads.
    static QStringList imageNameFilters();
    static bool isReadableImage(const QString& path);
};

} // namespace fm::panel
