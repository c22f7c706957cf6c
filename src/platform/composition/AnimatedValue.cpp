/*
 * Reads a number, point, rectangle or colour from JSON and works out its value for a given set of
 * inputs. A parsed value takes one of three forms: a colour port index, one expression for each
 * component, or keyframes with a time expression. parse() picks the form and leaves single values
 * to parseComponents(); evaluate() tests for the forms in the same order and writes plain doubles,
 * which scalar(), point(), rect() and color() wrap in their types. A parse that fails returns
 * nullopt and puts the reason in *error, which therefore must not be null.
 */
#include "platform/composition/AnimatedValue.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace fm::composition {

namespace {

// The number of doubles evaluate() writes for a kind. The largest is 4, and the buffers in
// scalar() to color() are sized to match.
int componentsOf(AnimatedValue::Kind kind)
{
    switch (kind) {
    case AnimatedValue::Kind::Scalar:
        return 1;
    case AnimatedValue::Kind::Point:
        return 2;
    case AnimatedValue::Kind::Rect:
    case AnimatedValue::Kind::Color:
        return 4;
    }
    return 1;
}

// Makes one component. Numbers and booleans become constants, with true as 1; a string is compiled
// against context.variables, which must be set. Null, arrays and objects are refused.
std::optional<Expression> scalarExpression(
    const QJsonValue& json, const ValueContext& context, QString* error)
{
    if (json.isDouble()) {
        return Expression::constant(json.toDouble());
    }
    if (json.isBool()) {
        return Expression::constant(json.toBool() ? 1.0 : 0.0);
    }
    if (json.isString()) {
        return Expression::compile(json.toString(), *context.variables, error);
    }
    *error = QStringLiteral("expected a number or an expression");
    return std::nullopt;
}

} // namespace

// Returns an invalid QColor for text it cannot read, so callers have to test isValid().
QColor parseHexColor(const QString& text)
{
    if (!text.startsWith(u'#')) {
        return {};
    }
    const QString hex = text.mid(1);
    bool ok = false;
    // Fails on digits that are not hexadecimal and on values too large for a uint; the length is
    // judged separately below.
    const uint v = hex.toUInt(&ok, 16);
    if (!ok) {
        return {};
    }
    switch (hex.size()) {
    case 3:
        // Multiplying by 17 repeats the digit, as the short form means: F gives 255 and 8 gives
        // 136, which is 0x88.
        return QColor(((v >> 8) & 0xF) * 17, ((v >> 4) & 0xF) * 17, (v & 0xF) * 17);
    case 6:
        return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    case 8:
        // Alpha comes last in the text but last in the QColor arguments too: #ff800040 gives red
        // 255, green 128, blue 0 and alpha 64.
        return QColor((v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    default:
        return {};
    }
}

AnimatedValue AnimatedValue::constant(std::initializer_list<double> components)
{
    AnimatedValue v;
    v.components_ = static_cast<int>(components.size());
    for (double c : components) {
        v.values_.push_back(Expression::constant(c));
    }
    return v;
}

AnimatedValue AnimatedValue::constantColor(const QColor& color)
{
    return constant({color.redF(), color.greenF(), color.blueF(), color.alphaF()});
}

// Reads one plain value, or the value of one key. A colour input is reported through colorPort and
// returns an empty vector, which is still a success; a null colorPort means that such inputs are
// not allowed here.
std::optional<std::vector<Expression>> AnimatedValue::parseComponents(
    const QJsonValue& json, Kind kind, const ValueContext& context, int* colorPort, QString* error)
{
    const int n = componentsOf(kind);
    std::vector<Expression> out;
    if (kind == Kind::Color && json.isString()) {
        const QString text = json.toString();
        if (text.startsWith(u'@')) {
            const auto it = context.colorPorts.constFind(text.mid(1));
            // With a null colorPort the message is about keyframes, whether or not the name is
            // known.
            if (it == context.colorPorts.constEnd() || !colorPort) {
                *error = colorPort ? QStringLiteral("'%1' is not a colour input").arg(text.mid(1))
                                   : QStringLiteral("colour inputs cannot be keyframed");
                return std::nullopt;
            }
            *colorPort = it.value();
            return out;
        }
        const QColor c = parseHexColor(text);
        if (!c.isValid()) {
            *error = QStringLiteral("bad colour \"%1\" (use #rrggbb, #rrggbbaa or @Port)").arg(text);
            return std::nullopt;
        }
        // Components run from 0 to 1 in the order red, green, blue, alpha, so #ff0000 becomes 1,
        // 0, 0, 1.
        for (double f : {c.redF(), c.greenF(), c.blueF(), c.alphaF()}) {
            out.push_back(Expression::constant(f));
        }
        return out;
    }
    if (json.isArray()) {
        const QJsonArray a = json.toArray();
        // Only a colour may be one component short; its alpha is then filled in as 1, so [1, 0.5,
        // 0] becomes 1, 0.5, 0, 1.
        const bool colorWithoutAlpha = kind == Kind::Color && a.size() == 3;
        if (a.size() != n && !colorWithoutAlpha) {
            *error = QStringLiteral("expected %1 components, found %2").arg(n).arg(a.size());
            return std::nullopt;
        }
        for (const QJsonValue& item : a) {
            auto e = scalarExpression(item, context, error);
            if (!e) {
                return std::nullopt;
            }
            out.push_back(std::move(*e));
        }
        if (colorWithoutAlpha) {
            out.push_back(Expression::constant(1.0));
        }
        return out;
    }
    if (kind == Kind::Scalar || kind == Kind::Point) {
        auto e = scalarExpression(json, context, error);
        if (!e) {
            return std::nullopt;
        }
        // A single value stands for all components: 0.5 given for a point becomes (0.5, 0.5).
        // Rectangles and colours do not get this short form.
        out.assign(static_cast<size_t>(n), *e);
        return out;
    }
    *error = kind == Kind::Color ? QStringLiteral("expected a colour")
                                 : QStringLiteral("expected [x, y, width, height]");
    return std::nullopt;
}

std::optional<AnimatedValue> AnimatedValue::parse(
    const QJsonValue& json, Kind kind, const ValueContext& context, QString* error)
{
    AnimatedValue v;
    v.components_ = componentsOf(kind);
    // Only a JSON object means keyframes; anything else is a single value.
    if (!json.isObject()) {
        auto components = parseComponents(json, kind, context, &v.colorPort_, error);
        if (!components) {
            return std::nullopt;
        }
        v.values_ = std::move(*components);
        return v;
    }
    const QJsonObject o = json.toObject();
    // Unknown names are refused, so a misspelt one gives an error instead of being silently
    // ignored.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key() != QLatin1String("keys") && it.key() != QLatin1String("time")
            && it.key() != QLatin1String("ease")) {
            *error = QStringLiteral("unknown key \"%1\" in keyframes").arg(it.key());
            return std::nullopt;
        }
    }
    // The default for keys that name no easing of their own.
    EasingFunction trackEasing = easingNamed(QStringLiteral("linear"));
    if (o.contains(QLatin1String("ease"))) {
        trackEasing = easingNamed(o.value(QLatin1String("ease")).toString());
        if (!trackEasing) {
            *error = QStringLiteral("unknown easing \"%1\"").arg(o.value(QLatin1String("ease")).toString());
            return std::nullopt;
        }
    }
    // Without a "time" of their own the keys run over the input named Time. Its presence is
    // checked here so that the message can say what to add.
    const bool ownTime = !o.value(QLatin1String("time")).isUndefined();
    if (!ownTime && context.variables->indexOf(QStringLiteral("Time")) < 0) {
        *error
            = QStringLiteral("keyframes run over \"Time\", which is not an input here; give their \"time\"");
        return std::nullopt;
    }
    auto time = scalarExpression(
        ownTime ? o.value(QLatin1String("time")) : QJsonValue(QStringLiteral("Time")), context, error);
    if (!time) {
        return std::nullopt;
    }
    v.keyTime_ = std::move(*time);
    const QJsonArray keys = o.value(QLatin1String("keys")).toArray();
    // A missing "keys", or one that is not an array, also arrives here as empty. Refusing it lets
    // evaluate() use the first and last key without a check.
    if (keys.isEmpty()) {
        *error = QStringLiteral("keyframes need a non-empty \"keys\" array");
        return std::nullopt;
    }
    for (const QJsonValue& keyJson : keys) {
        const QJsonArray k = keyJson.toArray();
        if (k.size() < 2 || k.size() > 3) {
            *error = QStringLiteral("a key is [time, value] or [time, value, easing]");
            return std::nullopt;
        }
        Key key;
        auto keyTime = scalarExpression(k[0], context, error);
        // The null port forbids colour inputs in keys. If the key's time failed, the value is
        // skipped and *error keeps the reason for the time.
        auto values = keyTime ? parseComponents(k[1], kind, context, nullptr, error) : std::nullopt;
        if (!values) {
            return std::nullopt;
        }
        key.time = std::move(*keyTime);
        key.values = std::move(*values);
        key.easing = trackEasing;
        // A key's easing shapes the stretch from this key to the next, so that of the last key has
        // no effect.
        if (k.size() == 3) {
            key.easing = easingNamed(k[2].toString());
            if (!key.easing) {
                *error = QStringLiteral("unknown easing \"%1\"").arg(k[2].toString());
                return std::nullopt;
            }
        }
        v.keys_.push_back(std::move(key));
    }
    return v;
}

// Keyframes count as changing even if all their values are equal, and a colour input depends on
// the scope.
bool AnimatedValue::isConstant() const
{
    if (colorPort_ >= 0 || !keys_.empty()) {
        return false;
    }
    return std::all_of(values_.begin(), values_.end(), [](const Expression& e) { return e.isConstant(); });
}

// Writes one double for each component to out, which needs room for four when the value is a
// colour input.
void AnimatedValue::evaluate(const EvalScope& scope, double* out) const
{
    if (colorPort_ >= 0) {
        // White stands in when the scope has no colours or too few for this port.
        const QColor c = scope.colors && colorPort_ < static_cast<int>(scope.colors->size())
            ? (*scope.colors)[static_cast<size_t>(colorPort_)]
            : QColor(Qt::white);
        out[0] = c.redF();
        out[1] = c.greenF();
        out[2] = c.blueF();
        out[3] = c.alphaF();
        return;
    }
    if (keys_.empty()) {
        for (int i = 0; i < components_; ++i) {
            out[i] = values_[static_cast<size_t>(i)].evaluate(scope.variables);
        }
        return;
    }
    const double t = keyTime_->evaluate(scope.variables);
    // Find the segment holding t; key times are evaluated as we go because they may be
    // expressions of the inputs.
    size_t next = 0;
    double nextTime = keys_[0].time.evaluate(scope.variables);
    double prevTime = nextTime;
    // Stops at the first key later than t, so a t exactly on a key belongs to the stretch after
    // it. With keys at 0, 1 and 3 and t = 1.5, next ends at 2, prevTime at 1 and nextTime at 3.
    // The keys are not sorted, so they have to be listed in order of time.
    while (next < keys_.size() && t >= nextTime) {
        prevTime = nextTime;
        ++next;
        if (next < keys_.size()) {
            nextTime = keys_[next].time.evaluate(scope.variables);
        }
    }
    // Before the first key, and from the last key on, that key's value is held with no easing.
    if (next == 0 || next == keys_.size()) {
        const Key& k = next == 0 ? keys_.front() : keys_.back();
        for (int i = 0; i < components_; ++i) {
            out[i] = k.values[static_cast<size_t>(i)].evaluate(scope.variables);
        }
        return;
    }
    const Key& a = keys_[next - 1];
    const Key& b = keys_[next];
    const double span = nextTime - prevTime;
    // For keys at 1 and 3 and t = 1.5 the share is 0.5 / 2 = 0.25 before easing. The test on span
    // keeps the division away from a zero or undefined length.
    const double p = a.easing(span > 0 ? (t - prevTime) / span : 1.0);
    for (int i = 0; i < components_; ++i) {
        const double va = a.values[static_cast<size_t>(i)].evaluate(scope.variables);
        const double vb = b.values[static_cast<size_t>(i)].evaluate(scope.variables);
        // All components share the same p: from 10 to 20 with p = 0.25 gives 12.5.
        out[i] = va + (vb - va) * p;
    }
}

double AnimatedValue::scalar(const EvalScope& scope) const
{
    // Four slots rather than one, because evaluate() writes as many as the value's own kind has.
    double v[4] = {0, 0, 0, 0};
    evaluate(scope, v);
    return v[0];
}

QPointF AnimatedValue::point(const EvalScope& scope) const
{
    double v[4] = {0, 0, 0, 0};
    evaluate(scope, v);
    return {v[0], v[1]};
}

QRectF AnimatedValue::rect(const EvalScope& scope) const
{
    double v[4] = {0, 0, 0, 0};
    evaluate(scope, v);
    return {v[0], v[1], v[2], v[3]};
}

QColor AnimatedValue::color(const EvalScope& scope) const
{
    // Alpha starts at 1, so a value with fewer than four components comes out opaque.
    double v[4] = {0, 0, 0, 1};
    evaluate(scope, v);
    // Expressions can leave the range 0 to 1, so each component is clamped before the colour is
    // made: 1.3 becomes 1 and -0.2 becomes 0.
    return QColor::fromRgbF(static_cast<float>(std::clamp(v[0], 0.0, 1.0)),
        static_cast<float>(std::clamp(v[1], 0.0, 1.0)), static_cast<float>(std::clamp(v[2], 0.0, 1.0)),
        static_cast<float>(std::clamp(v[3], 0.0, 1.0)));
}

} // namespace fm::composition
