#pragma once
// AnimatedValue: one property of a composition layer (a number, a point, a rectangle or a
// colour) as the composition file gives it: a constant, an expression per component, a
// reference to a colour input port, or keyframes over an expression ("Time" by default)
// with an easing per segment.
//
//   0.5                                   a constant
//   "mix(1, 1.2, easeOut(Time))"          an expression
//   [ "X", "Y" ]                          one expression per component
//   "#ffcc00" / "#ffcc0080" / "@FontColor"  colours: hex, or a colour input port
//   { "keys": [[0, 0], [0.5, 1, "easeOut"], [1, 0]], "time": "Time" }
//
// A key is [time, value] or [time, value, easing]; the easing shapes the segment that
// starts at that key ("linear" when absent, or the track's "ease"). Key times may be
// expressions ("MoveIn"); before the first key the first value holds, after the last the
// last. Keys are taken in the order written and must not go back in time.
//
// Threads: immutable after parsing; evaluation reads only its arguments.

#include "platform/composition/Expression.h"

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace fm::composition {

// What a value is evaluated with: the variables (built-ins and number ports) and the
// colour ports' current values.
struct EvalScope {
    const double* variables = nullptr;
    const std::vector<QColor>* colors = nullptr;
};

// What a value may refer to while it is parsed.
struct ValueContext {
    const VariableTable* variables = nullptr;
    QHash<QString, int> colorPorts; // port name -> index in EvalScope::colors
};

class AnimatedValue {
public:
    enum class Kind { Scalar, Point, Rect, Color };

    AnimatedValue() = default;
    static AnimatedValue constant(std::initializer_list<double> components);
    static AnimatedValue constantColor(const QColor& color);

    // Parses `json` as a value of the kind. A scalar given where a point is wanted is used
    // for both components (a uniform scale). Errors name the problem, not the place.
    static std::optional<AnimatedValue> parse(
        const QJsonValue& json, Kind kind, const ValueContext& context, QString* error);

    bool isSet() const { return components_ > 0; }
    // True when the value is the same at every time and for every input.
    bool isConstant() const;

    double scalar(const EvalScope& scope) const;
    QPointF point(const EvalScope& scope) const;
    QRectF rect(const EvalScope& scope) const;
    QColor color(const EvalScope& scope) const;
    // Every component into out[0 .. componentCount()).
    void evaluate(const EvalScope& scope, double* out) const;
    int componentCount() const { return components_; }

private:
    struct Key {
        Expression time;
        std::vector<Expression> values;
        EasingFunction easing = nullptr;
    };

    static std::optional<std::vector<Expression>> parseComponents(
        const QJsonValue& json, Kind kind, const ValueContext& context, int* colorPort, QString* error);

    int components_ = 0;
    int colorPort_ = -1; // a colour taken from an input port
    std::vector<Expression> values_; // when not keyframed
    std::vector<Key> keys_; // keyframes, when any
    std::optional<Expression> keyTime_;
};

// "#rgb", "#rrggbb", "#rrggbbaa"; invalid QColor otherwise.
QColor parseHexColor(const QString& text);

} // namespace fm::composition
