#pragma once
// The parsed form of a composition file: ports, slot timing and the layer tree, as the
// renderer walks them. docs/compositions.md describes the file these come from.
//
// Threads: built once by CompositionParser, then immutable and shared by every renderer
// of the composition.

#include "platform/composition/AnimatedValue.h"

#include <QPainter>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace fm::composition {

enum class PortType { Number, Integer, String, Color, Image, Images };

struct Port {
    QString name;
    PortType type = PortType::Number;
    QVariant defaultValue; // number, string or QColor; images default to nothing
    int index = 0; // slot in the renderer's table for the port's type
};

// How the photo slots of a theme share its time line (composition seconds). Slot 0 lasts
// first x duration, the last slot (when there are two or more) last x duration, every
// other slot duration. A slot is drawn from `enter` seconds before its window opens until
// `exit` seconds after it closes; the first slot from the start, the last to the end.
struct SlotTiming {
    double duration = 0;
    double first = 1;
    double last = 1;
    double enter = 0;
    double exit = 0;
};

struct MaskDesc {
    enum class Type { Rect, Ellipse, Wipe, Split, Iris, Clock, Blinds, Checker };
    enum class Shape { Circle, Diamond, Square, Star, Heart };
    Type type = Type::Rect;
    Shape shape = Shape::Circle;
    bool layerSpace = false; // coordinates follow the layer's transform
    bool invert = false;
    bool clockwise = true;
    AnimatedValue rect; // Rect, Ellipse: [x, y, w, h] in fractions
    AnimatedValue center; // Iris, Clock
    AnimatedValue progress; // 0 shows nothing, 1 everything
    AnimatedValue angle; // Wipe, Split, Blinds: direction in degrees; Clock: start
    AnimatedValue feather; // soft edge: fraction of the sweep (degrees for Clock)
    AnimatedValue count; // Blinds
    AnimatedValue columns; // Checker
    AnimatedValue rows; // Checker
    AnimatedValue cornerRadius;
};

struct EffectDesc {
    QString filter;
    std::vector<std::pair<QString, AnimatedValue>> numbers;
    std::vector<std::pair<QString, AnimatedValue>> colors;
};

struct GradientDesc {
    bool radial = false;
    AnimatedValue from; // linear: start point; radial: centre (fractions of the layer)
    AnimatedValue to; // linear: end point
    AnimatedValue radius; // radial: fraction of the layer's larger side
    std::vector<std::pair<double, AnimatedValue>> stops;
};

struct TextDesc {
    QString literal; // used when contentPort < 0
    int contentPort = -1;
    QString fontLiteral;
    int fontPort = -1;
    AnimatedValue size; // points at a 720-line frame
    AnimatedValue color;
    AnimatedValue at; // the centre of the text block, fractions of the frame
    bool bold = false;
    bool italic = false;
    AnimatedValue letterSpacing; // in ems
    AnimatedValue lineSpacing; // times the font's line height
    // Per character, with the variables c (index) and cn (count); offsets in ems, y up.
    AnimatedValue charOffset;
    AnimatedValue charOpacity;
    AnimatedValue charScale;
    AnimatedValue charRotation;
    AnimatedValue outlineWidth; // ems
    AnimatedValue outlineColor;
    AnimatedValue shadowOffset; // ems, y up
    AnimatedValue shadowColor;
    bool perCharacter() const
    {
        return charOffset.isSet() || charOpacity.isSet() || charScale.isSet() || charRotation.isSet();
    }
};

struct ShadowDesc {
    AnimatedValue offset; // fractions of the frame height, y up
    AnimatedValue blur; // fraction of the frame height
    AnimatedValue color;
};

struct BorderDesc {
    AnimatedValue width; // fraction of the frame height
    AnimatedValue color;
};

enum class Fit { Fill, Fit, Stretch };

struct Layer {
    enum class Source { Nothing, Image, SlotImage, Color, Gradient, Text, Group, Repeat };

    QString name; // for messages
    Source source = Source::Nothing;
    int imagePort = -1; // Image; Repeat: the "Images" port
    bool reverse = false; // Repeat: draw later slots first
    AnimatedValue color;
    std::shared_ptr<const GradientDesc> gradient;
    std::shared_ptr<const TextDesc> text;
    std::vector<Layer> children;

    AnimatedValue visible;
    AnimatedValue frame;
    AnimatedValue crop;
    Fit fit = Fit::Fill;
    AnimatedValue anchor;
    AnimatedValue position;
    AnimatedValue scale;
    AnimatedValue rotation;
    AnimatedValue rotationX;
    AnimatedValue rotationY;
    AnimatedValue perspective;
    AnimatedValue opacity;
    // Pictures only. brightness darkens (1 unchanged, 0 black; a turning page's shade);
    // saturation (1 unchanged, 0 grey) and tint (multiplied) grade the picture itself and
    // are best kept constant, as the graded copy is made again whenever they change.
    AnimatedValue brightness;
    AnimatedValue saturation;
    AnimatedValue tint;
    AnimatedValue cornerRadius;
    QPainter::CompositionMode blend = QPainter::CompositionMode_SourceOver;
    std::optional<MaskDesc> mask;
    std::vector<EffectDesc> effects;
    double resolution = 1.0;
    std::optional<ShadowDesc> shadow;
    std::optional<BorderDesc> border;
    // A top-level gradient that never changes: drawn once per output size and reused.
    bool cacheable = false;
};

// Variables every expression may use besides the number ports, in this order.
enum BuiltinVariable {
    kVarWidth,
    kVarHeight,
    kVarAspect,
    kVarPx,
    kVarClock,
    kVarSlotIndex,
    kVarSlotCount,
    kVarSlotProgress,
    kVarSlotIn,
    kVarSlotOut,
    kVarSlotDuration,
    kVarSlotStart,
    kVarSlotEnd,
    kVarSlotEnter,
    kVarSlotExit,
    kVarSlotFirst,
    kVarSlotLast,
    kVarCharIndex,
    kVarCharCount,
    kBuiltinVariableCount
};

// The names of the built-ins, by index.
const char* builtinVariableName(int index);

} // namespace fm::composition
