/*
 * Walks a composition's JSON from the top down and fills a Composition, refusing unknown keys and
 * bad values. The sections are read in a fixed order: inputs give expressions, colours, strings
 * and images the names they may refer to, slots come before the outputs and repeats that need
 * them, and layers come last. Layers recurse, since a group or a repeat holds layers of its own.
 * Each step returns false on a problem, the first message is kept in error_, and parse() then
 * returns null instead of a half-built composition.
 */
#include "platform/composition/CompositionParser.h"

#include "platform/foundation/FolderPath.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace fm::composition {

namespace {

using Kind = AnimatedValue::Kind;

// Compositions may take their slot timing from one other file, which may not do the same.
constexpr int kMaxSlotReferenceDepth = 1;

// Indexed by BuiltinVariable, so the order here must match the enum: "i" is entry 5,
// kVarSlotIndex. Expressions find a variable by name and the renderer fills it by index, so a swap
// would quietly feed one variable's value to another. A name left out at the end would be a null
// pointer, not a compile error.
const char* const kBuiltinNames[kBuiltinVariableCount] = {
    "W",
    "H",
    "aspect",
    "px",
    "clock",
    "i",
    "n",
    "u",
    "tin",
    "tout",
    "dur",
    "start",
    "end",
    "enter",
    "exit",
    "first",
    "last",
    "c",
    "cn",
};

// The match is exact and case-sensitive: "softLight" is found, "softlight" is not. An empty name,
// which is what a non-string JSON value turns into, matches nothing and so becomes the caller's
// error.
std::optional<QPainter::CompositionMode> blendNamed(const QString& name)
{
    static const std::array<std::pair<const char*, QPainter::CompositionMode>, 13> table {{
        {"normal", QPainter::CompositionMode_SourceOver},
        {"add", QPainter::CompositionMode_Plus},
        {"multiply", QPainter::CompositionMode_Multiply},
        {"screen", QPainter::CompositionMode_Screen},
        {"overlay", QPainter::CompositionMode_Overlay},
        {"darken", QPainter::CompositionMode_Darken},
        {"lighten", QPainter::CompositionMode_Lighten},
        {"difference", QPainter::CompositionMode_Difference},
        {"exclusion", QPainter::CompositionMode_Exclusion},
        {"softLight", QPainter::CompositionMode_SoftLight},
        {"hardLight", QPainter::CompositionMode_HardLight},
        {"colorDodge", QPainter::CompositionMode_ColorDodge},
        {"colorBurn", QPainter::CompositionMode_ColorBurn},
    }};
    for (const auto& [key, mode] : table) {
        if (name == QLatin1String(key)) {
            return mode;
        }
    }
    return std::nullopt;
}

// Looks a JSON word up in a small table by exact comparison. Callers pass toString(), which is
// empty for a missing or non-string value, so a required key that is absent ends up here as "no
// match" too.
template <class E, size_t N>
std::optional<E> enumNamed(const QString& name, const std::array<std::pair<const char*, E>, N>& table)
{
    for (const auto& [key, value] : table) {
        if (name == QLatin1String(key)) {
            return value;
        }
    }
    return std::nullopt;
}

// Builds the list for "expected one of ..." from the same table enumNamed() searches, so a new
// entry shows up in the message without further work.
template <class E, size_t N> QString namesOf(const std::array<std::pair<const char*, E>, N>& table)
{
    QStringList names;
    for (const auto& entry : table) {
        names << QLatin1String(entry.first);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// An index outside the table gives an empty string, not null, so the result can be used as text
// without a check.
const char* builtinVariableName(int index)
{
    return index >= 0 && index < kBuiltinVariableCount ? kBuiltinNames[index] : "";
}

// `depth` counts how many "from" references led to this parser: 0 for the composition asked for, 1
// for one opened only for its slots.
CompositionParser::CompositionParser(QString sourceName, QString baseDirectory, int depth)
    : sourceName_(std::move(sourceName))
    , baseDirectory_(std::move(baseDirectory))
    , depth_(depth)
{ }

bool CompositionParser::fail(const QString& where, const QString& message)
{
    if (error_.isEmpty()) {
        error_ = where.isEmpty() ? QStringLiteral("%1: %2").arg(sourceName_, message)
                                 : QStringLiteral("%1: %2: %3").arg(sourceName_, where, message);
    }
    return false;
}

// Turns a misspelt key into an error instead of a silently used default: "opactiy" on a layer is
// reported, where otherwise the layer would just be drawn opaque. A new key must be added to the
// caller's list before it can be read. An empty object passes, so required keys need a test of
// their own.
bool CompositionParser::checkKeys(
    const QJsonObject& o, const QString& where, std::initializer_list<const char*> allowed)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char* a : allowed) {
            known = known || it.key() == QLatin1String(a);
        }
        if (!known) {
            return fail(where, QStringLiteral("unknown key \"%1\"").arg(it.key()));
        }
    }
    return true;
}

// Reads one animatable property. The expression names in it are resolved against context_, so the
// ports have to be parsed first. `out` is written only on success, either with the fallback or
// with the parsed value.
bool CompositionParser::value(const QJsonObject& o, const char* key, const QString& where, Kind kind,
    const AnimatedValue& fallback, AnimatedValue* out)
{
    const QJsonValue json = o.value(QLatin1String(key));
    // Undefined means the key is absent. An explicit JSON null is not undefined, so it goes to
    // AnimatedValue::parse() like any other value.
    if (json.isUndefined()) {
        *out = fallback;
        return true;
    }
    QString error;
    auto parsed = AnimatedValue::parse(json, kind, context_, &error);
    if (!parsed) {
        // AnimatedValue names the problem but not the place, so the place is added here, for
        // example "layers[0].opacity".
        return fail(where + u'.' + QLatin1String(key), error);
    }
    *out = std::move(*parsed);
    return true;
}

// For properties where "not given" differs from any default. The value stays without components,
// so isSet() is false; TextDesc::perCharacter() and isStaticGradient() depend on that.
bool CompositionParser::valueOrUnset(
    const QJsonObject& o, const char* key, const QString& where, Kind kind, AnimatedValue* out)
{
    return value(o, key, where, kind, AnimatedValue(), out);
}

// Meant for one document per parser: out_ is made anew, but error_ and the port tables are not
// cleared, so a second call would see leftovers of the first. From the syntax check on, `ok`
// carries the outcome, and once it is false the remaining sections are skipped.
std::shared_ptr<const Composition> CompositionParser::parse(const QByteArray& json, QString* error)
{
    // Plain new because the constructor is private and only this class is a friend;
    // std::make_shared could not call it.
    out_ = std::shared_ptr<Composition>(new Composition);
    out_->sourceName_ = sourceName_;
    // The built-ins go in before any port so that their positions equal the BuiltinVariable values
    // and the number ports follow from kBuiltinVariableCount on.
    for (int i = 0; i < kBuiltinVariableCount; ++i) {
        out_->variables_.add(QLatin1String(kBuiltinNames[i]));
    }
    // A pointer to the live table, not a snapshot: number ports added by parsePorts() become
    // visible to the expressions parsed after it.
    context_.variables = &out_->variables_;

    QJsonParseError jsonError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &jsonError);
    bool ok = true;
    if (jsonError.error != QJsonParseError::NoError) {
        // Report a line, which an editor can jump to, rather than a byte offset.
        const int line = static_cast<int>(json.left(jsonError.offset).count('\n')) + 1;
        ok = fail({}, QStringLiteral("line %1: %2").arg(line).arg(jsonError.errorString()));
    } else if (!doc.isObject()) {
        ok = fail({}, QStringLiteral("the document is not a JSON object"));
    }
    const QJsonObject root = doc.object();
    ok = ok
        && checkKeys(
            root, {}, {"composition", "description", "inputs", "outputs", "slots", "background", "layers"});
    // The -1 stands in for a missing value, a string or a fraction, so all of these are refused
    // just as another version number is.
    if (ok && root.value(QLatin1String("composition")).toInt(-1) != 1) {
        ok = fail({}, QStringLiteral("\"composition\" must be 1 (the format version)"));
    }
    if (ok && root.contains(QLatin1String("background"))) {
        const QColor c = parseHexColor(root.value(QLatin1String("background")).toString());
        // The comma expression stores the colour and yields true, which keeps success and failure
        // in one conditional.
        ok = c.isValid() ? (out_->background_ = c, true)
                         : fail(QStringLiteral("background"), QStringLiteral("bad colour"));
    }
    out_->description_ = root.value(QLatin1String("description")).toString();
    // The order of these four matters. parseOutputs() looks for the "Count" port and the slot
    // timing, and parseLayers() resolves port names and refuses a repeat without slots. A section
    // that is absent counts as success.
    ok = ok && parsePorts(root.value(QLatin1String("inputs")));
    ok = ok && parseSlots(root.value(QLatin1String("slots")));
    ok = ok && parseOutputs(root.value(QLatin1String("outputs")));
    // Passing the address of layers_ itself is significant: parseLayers() compares against it to
    // tell top-level layers from nested ones.
    ok = ok
        && parseLayers(root.value(QLatin1String("layers")), QStringLiteral("layers"), false, &out_->layers_);
    if (!ok) {
        if (error) {
            *error = error_;
        }
        return nullptr;
    }
    return out_;
}

// Checks each port and gives it an index within its own kind. Numbers and integers share the
// variable table; strings, colours, single images and image lists each count from 0. QJsonObject
// keeps its keys sorted, so the numbering follows the names and not the order written: strings
// "Title" and "Body" get 1 and 0.
bool CompositionParser::parsePorts(const QJsonValue& json)
{
    if (json.isUndefined()) {
        return true;
    }
    if (!json.isObject()) {
        return fail(QStringLiteral("inputs"), QStringLiteral("expected an object of ports"));
    }
    static const std::array<std::pair<const char*, PortType>, 6> types {{
        {"number", PortType::Number},
        {"integer", PortType::Integer},
        {"string", PortType::String},
        {"color", PortType::Color},
        {"image", PortType::Image},
        {"images", PortType::Images},
    }};
    // Number ports are used by name inside expressions, and "@" marks references elsewhere, so
    // names are kept to plain identifiers. "_2nd" passes, "2nd" does not. Being static, the
    // pattern is compiled once.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QJsonObject ports = json.toObject();
    // Subscripts are PortType values. The first two stay 0 because numbers and integers take their
    // index from the variable table.
    int counts[6] = {0, 0, 0, 0, 0, 0};
    for (auto it = ports.begin(); it != ports.end(); ++it) {
        const QString where = QStringLiteral("inputs.%1").arg(it.key());
        const QJsonObject p = it.value().toObject();
        if (!identifier.match(it.key()).hasMatch()) {
            return fail(where, QStringLiteral("a port name is letters, digits and _"));
        }
        if (!checkKeys(p, where, {"type", "default"})) {
            return false;
        }
        const auto type = enumNamed(p.value(QLatin1String("type")).toString(), types);
        if (!type) {
            return fail(
                where + QStringLiteral(".type"), QStringLiteral("expected one of %1").arg(namesOf(types)));
        }
        Port port;
        port.name = it.key();
        port.type = *type;
        const QJsonValue def = p.value(QLatin1String("default"));
        switch (*type) {
        case PortType::Number:
        case PortType::Integer:
            // The default may be left out, which gives 0, but one that is present has to be a JSON
            // number; "5" in quotes is refused.
            if (!def.isUndefined() && !def.isDouble()) {
                return fail(where + QStringLiteral(".default"), QStringLiteral("expected a number"));
            }
            // A whole number's default is one a 64-bit integer holds exactly.
            if (*type == PortType::Integer && !(std::abs(def.toDouble(0)) <= 9007199254740992.0)) {
                return fail(
                    where + QStringLiteral(".default"), QStringLiteral("expected a whole number in range"));
            }
            // Two ports cannot share a name within one JSON object, so a hit here is a built-in
            // such as "n" or "px". Other port types do not enter this table and may use those
            // names.
            if (out_->variables_.indexOf(port.name) >= 0) {
                return fail(where, QStringLiteral("the name is taken by a built-in variable"));
            }
            port.defaultValue = *type == PortType::Integer ? QVariant(static_cast<qint64>(def.toDouble(0)))
                                                           : QVariant(def.toDouble(0));
            // The first number or integer port lands right after the built-ins, at
            // kBuiltinVariableCount. parseText() relies on this to tell ports from built-ins.
            port.index = out_->variables_.add(port.name);
            break;
        case PortType::String:
            // Without a default the port starts as an empty string.
            port.defaultValue = def.toString();
            port.index = counts[2]++;
            stringPorts_.insert(port.name, port.index);
            break;
        case PortType::Color: {
            // Absent means white. A default has to be a hex colour; it goes straight to
            // parseHexColor(), which knows nothing of "@" references to other ports.
            const QColor c = def.isUndefined() ? QColor(Qt::white) : parseHexColor(def.toString());
            if (!c.isValid()) {
                return fail(where + QStringLiteral(".default"), QStringLiteral("bad colour"));
            }
            port.defaultValue = c;
            port.index = counts[3]++;
            // Registered in the context as well, so that AnimatedValue::parse() can turn "@Name"
            // into this index.
            context_.colorPorts.insert(port.name, port.index);
            break;
        }
        // defaultValue stays an invalid QVariant for both image kinds. They are kept in separate
        // tables so that a layer's "image" cannot name a list, nor a "repeat" a single picture.
        case PortType::Image:
            port.index = counts[4]++;
            imagePorts_.insert(port.name, port.index);
            break;
        case PortType::Images:
            port.index = counts[5]++;
            imageListPorts_.insert(port.name, port.index);
            break;
        }
        out_->ports_.push_back(port);
    }
    return true;
}

// Takes the timing either from numbers given here or, through "from", from another composition.
// Without the section slotTiming_ stays empty, which rules out repeats and the "Indexs" output.
bool CompositionParser::parseSlots(const QJsonValue& json)
{
    if (json.isUndefined()) {
        return true;
    }
    const QJsonObject o = json.toObject();
    const QString where = QStringLiteral("slots");
    // "from" stands alone: adding "enter" beside it is an error, not an override of the borrowed
    // timing.
    if (o.contains(QLatin1String("from"))) {
        if (!checkKeys(o, where, {"from"})) {
            return false;
        }
        // Depth 0 may follow a reference and depth 1 may not. This also ends cycles: a file that
        // names itself is opened once more at depth 1 and refused there.
        if (depth_ >= kMaxSlotReferenceDepth) {
            return fail(where, QStringLiteral("a composition named by \"from\" must give its own slots"));
        }
        const QString name = o.value(QLatin1String("from")).toString();
        // An empty path is how a name that does not lead to a file in the composition's folder
        // comes back.
        const QString path = fm::fileInFolder(baseDirectory_, name);
        if (path.isEmpty()) {
            return fail(where + QStringLiteral(".from"),
                QStringLiteral("\"%1\" is not a file beside the composition").arg(name));
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return fail(where + QStringLiteral(".from"), QStringLiteral("cannot read %1").arg(path));
        }
        QString error;
        // The other file is parsed in full, so a mistake in its layers fails this composition too.
        // It gets its own name for messages and its own folder as base, and only its slot timing
        // is kept.
        const auto other
            = CompositionParser(QFileInfo(path).fileName(), QFileInfo(path).absolutePath(), depth_ + 1)
                  .parse(file.readAll(), &error);
        // When the other file failed, its message already starts with its name, so the reader sees
        // both places: the "slots.from" here and the spot over there.
        if (!other || !other->slotTiming()) {
            return fail(
                where + QStringLiteral(".from"), other ? QStringLiteral("%1 has no slots").arg(path) : error);
        }
        out_->slotTiming_ = other->slotTiming();
        return true;
    }
    if (!checkKeys(o, where, {"duration", "first", "last", "enter", "exit"})) {
        return false;
    }
    SlotTiming t;
    // A missing duration becomes 0 and is refused below, which makes it the one required key.
    // {"duration": 3} alone gives 3, 1, 1, 0, 0.
    t.duration = o.value(QLatin1String("duration")).toDouble(0);
    t.first = o.value(QLatin1String("first")).toDouble(1);
    t.last = o.value(QLatin1String("last")).toDouble(1);
    t.enter = o.value(QLatin1String("enter")).toDouble(0);
    t.exit = o.value(QLatin1String("exit")).toDouble(0);
    // The lengths must be strictly positive so that each slot has a window of some length; enter
    // and exit may be 0, which means no overlap between neighbours.
    if (!(t.duration > 0) || !(t.first > 0) || !(t.last > 0) || t.enter < 0 || t.exit < 0) {
        return fail(
            where, QStringLiteral("duration, first and last must be above 0; enter and exit at least 0"));
    }
    out_->slotTiming_ = t;
    return true;
}

// Has to run after parsePorts() and parseSlots(), as it checks what both of them stored.
bool CompositionParser::parseOutputs(const QJsonValue& json)
{
    if (json.isUndefined()) {
        return true;
    }
    const QJsonObject o = json.toObject();
    if (!checkKeys(o, QStringLiteral("outputs"), {"Indexs"})) {
        return false;
    }
    // An empty "outputs" object fails here, because the missing entry reads as an empty string. To
    // have no outputs, leave the section out.
    if (o.value(QLatin1String("Indexs")).toString() != QLatin1String("visibleSlots")) {
        return fail(
            QStringLiteral("outputs.Indexs"), QStringLiteral("the only output kind is \"visibleSlots\""));
    }
    // The type must be exactly integer; a "Count" declared as number does not do.
    const Port* count = out_->port(QStringLiteral("Count"));
    if (!out_->slotTiming_ || !count || count->type != PortType::Integer) {
        return fail(QStringLiteral("outputs.Indexs"),
            QStringLiteral("needs \"slots\" and an integer input \"Count\""));
    }
    out_->publishesVisibleSlots_ = true;
    return true;
}

// Shared by the top level, groups and repeats; it recurses through parseLayer() and parseSource().
// `inRepeat` is handed down so that nested layers know whether "@slot" has a meaning. An absent
// array leaves `out` as it is and succeeds.
bool CompositionParser::parseLayers(
    const QJsonValue& json, const QString& where, bool inRepeat, std::vector<Layer>* out)
{
    if (json.isUndefined()) {
        return true;
    }
    if (!json.isArray()) {
        return fail(where, QStringLiteral("expected an array of layers"));
    }
    const QJsonArray a = json.toArray();
    for (int i = 0; i < a.size(); ++i) {
        // Places nest as the recursion goes down, giving for example "layers[0].layers[2]".
        const QString here = QStringLiteral("%1[%2]").arg(where).arg(i);
        if (!a[i].isObject()) {
            return fail(here, QStringLiteral("expected a layer object"));
        }
        Layer layer;
        if (!parseLayer(a[i].toObject(), here, inRepeat, &layer)) {
            return false;
        }
        // The address test limits caching to the composition's own list, so a constant gradient
        // inside a group is not marked. It has to come before the push, which moves `layer` away.
        layer.cacheable = out == &out_->layers_ && isStaticGradient(layer);
        out->push_back(std::move(layer));
    }
    return true;
}

// Decides whether one drawing of the layer can stand for every frame. Any feature outside the
// plain case rules it out, then each value that shapes the picture must be constant. An animated
// property added to Layer or GradientDesc and used for gradients must be tested here too, or the
// cached picture would freeze it.
bool CompositionParser::isStaticGradient(const Layer& layer)
{
    // The source test comes first because layer.gradient is null for other sources and is
    // dereferenced further down.
    if (layer.source != Layer::Source::Gradient || layer.mask || !layer.effects.empty() || layer.shadow
        || layer.border || layer.crop.isSet() || layer.resolution < 1.0
        || layer.blend != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    // Brightness, saturation and tint are absent because they apply to pictures only. "to" is
    // tested for radial gradients as well, so an animated one prevents caching even there.
    for (const AnimatedValue* v : {&layer.visible, &layer.frame, &layer.anchor, &layer.position, &layer.scale,
             &layer.rotation, &layer.rotationX, &layer.rotationY, &layer.perspective, &layer.opacity,
             &layer.cornerRadius, &layer.gradient->from, &layer.gradient->to, &layer.gradient->radius}) {
        if (!v->isConstant()) {
            return false;
        }
    }
    // Stop positions are plain numbers, so only the colours can change.
    return std::all_of(layer.gradient->stops.begin(), layer.gradient->stops.end(),
        [](const auto& stop) { return stop.second.isConstant(); });
}

// Reads the source first, then placement, then the optional extras. On failure `layer` may be
// partly filled; parseLayers() returns without adding it.
bool CompositionParser::parseLayer(const QJsonObject& o, const QString& where, bool inRepeat, Layer* layer)
{
    if (!checkKeys(o, where,
            {"name", "image", "color", "gradient", "text", "layers", "repeat", "reverse", "visible", "frame",
                "crop", "fit", "anchor", "position", "scale", "rotation", "rotationX", "rotationY",
                "perspective", "opacity", "brightness", "saturation", "tint", "cornerRadius", "blend", "mask",
                "effects", "resolution", "shadow", "border"})) {
        return false;
    }
    layer->name = o.value(QLatin1String("name")).toString();
    // The name helps to find the layer in a long file: "layers[2] ("title").blend". An unnamed
    // layer is known by its index alone.
    const QString here
        = layer->name.isEmpty() ? where : QStringLiteral("%1 (\"%2\")").arg(where, layer->name);
    if (!parseSource(o, here, inRepeat, layer) || !parseGeometry(o, here, layer)) {
        return false;
    }
    if (o.contains(QLatin1String("blend"))) {
        const auto mode = blendNamed(o.value(QLatin1String("blend")).toString());
        if (!mode) {
            return fail(here + QStringLiteral(".blend"), QStringLiteral("unknown blend mode"));
        }
        layer->blend = *mode;
    }
    if (o.contains(QLatin1String("mask"))) {
        // The mask is created first so that parseMask() can write into it in place. A layer
        // without the key keeps an empty optional, which isStaticGradient() reads as "no mask".
        layer->mask.emplace();
        if (!parseMask(o.value(QLatin1String("mask")), here + QStringLiteral(".mask"), &*layer->mask)) {
            return false;
        }
    }
    if (!parseEffects(
            o.value(QLatin1String("effects")), here + QStringLiteral(".effects"), &layer->effects)) {
        return false;
    }
    // The lower bound is exclusive and the upper inclusive: 0.5 and 1 pass, 0 and 2 do not. Left
    // out, it is 1.
    layer->resolution = o.value(QLatin1String("resolution")).toDouble(1.0);
    if (!(layer->resolution > 0.01 && layer->resolution <= 1.0)) {
        return fail(
            here + QStringLiteral(".resolution"), QStringLiteral("expected a number above 0.01, at most 1"));
    }
    // Filled in a local and moved over once all keys have parsed. An empty object is enough for a
    // default shadow: 0.01 of the frame height downwards, as y points up, with a blur of 0.02. At
    // 1080 lines that is 10.8 and 21.6 pixels.
    if (o.contains(QLatin1String("shadow"))) {
        const QJsonObject s = o.value(QLatin1String("shadow")).toObject();
        const QString w = here + QStringLiteral(".shadow");
        ShadowDesc shadow;
        if (!checkKeys(s, w, {"offset", "blur", "color"})
            || !value(s, "offset", w, Kind::Point, AnimatedValue::constant({0.0, -0.01}), &shadow.offset)
            || !value(s, "blur", w, Kind::Scalar, AnimatedValue::constant({0.02}), &shadow.blur)
            || !value(s, "color", w, Kind::Color, AnimatedValue::constantColor(QColor(0, 0, 0, 140)),
                &shadow.color)) {
            return false;
        }
        layer->shadow = std::move(shadow);
    }
    // An empty object gives a white border 0.01 of the frame height wide, 10.8 pixels at 1080
    // lines.
    if (o.contains(QLatin1String("border"))) {
        const QJsonObject b = o.value(QLatin1String("border")).toObject();
        const QString w = here + QStringLiteral(".border");
        BorderDesc border;
        if (!checkKeys(b, w, {"width", "color"})
            || !value(b, "width", w, Kind::Scalar, AnimatedValue::constant({0.01}), &border.width)
            || !value(b, "color", w, Kind::Color, AnimatedValue::constantColor(Qt::white), &border.color)) {
            return false;
        }
        layer->border = std::move(border);
    }
    return true;
}

// Settles what the layer draws and checks the port it names against the table of the right type.
// The tests below run in turn, which works because exactly one source has been established first.
bool CompositionParser::parseSource(const QJsonObject& o, const QString& where, bool inRepeat, Layer* layer)
{
    int sources = 0;
    // A repeat with "layers" counts 2 and is reduced to 1, so it passes; a repeat with "image"
    // stays at 2 and is refused, and so is a layer with no source at all.
    for (const char* key : {"image", "color", "gradient", "text", "layers", "repeat"}) {
        sources += o.contains(QLatin1String(key)) ? 1 : 0;
    }
    const bool repeat = o.contains(QLatin1String("repeat"));
    if (repeat && o.contains(QLatin1String("layers"))) {
        --sources; // a repeat draws its "layers" once per slot
    }
    if (sources != 1) {
        return fail(where,
            QStringLiteral("a layer needs exactly one of image, color, gradient, text, layers, repeat"));
    }
    if (o.contains(QLatin1String("image"))) {
        const QString name = o.value(QLatin1String("image")).toString();
        // Image ports are named without "@", and a port name cannot contain one, so "@slot" cannot
        // clash with an input.
        if (name == QLatin1String("@slot")) {
            if (!inRepeat) {
                return fail(where + QStringLiteral(".image"),
                    QStringLiteral("\"@slot\" is only known inside a repeat"));
            }
            layer->source = Layer::Source::SlotImage;
            return true;
        }
        if (!imagePorts_.contains(name)) {
            return fail(
                where + QStringLiteral(".image"), QStringLiteral("\"%1\" is not an image input").arg(name));
        }
        layer->source = Layer::Source::Image;
        layer->imagePort = imagePorts_.value(name);
        return true;
    }
    if (o.contains(QLatin1String("color"))) {
        layer->source = Layer::Source::Color;
        // The key is known to be present, so the empty fallback is not reached.
        return value(o, "color", where, Kind::Color, {}, &layer->color);
    }
    if (o.contains(QLatin1String("gradient"))) {
        // The layer holds a pointer to const, while the local pointer to the same object stays
        // writable for filling it. The text branch does the same.
        auto gradient = std::make_shared<GradientDesc>();
        layer->source = Layer::Source::Gradient;
        layer->gradient = gradient;
        return parseGradient(
            o.value(QLatin1String("gradient")), where + QStringLiteral(".gradient"), gradient.get());
    }
    if (o.contains(QLatin1String("text"))) {
        auto text = std::make_shared<TextDesc>();
        layer->source = Layer::Source::Text;
        layer->text = text;
        return parseText(o.value(QLatin1String("text")), where + QStringLiteral(".text"), text.get());
    }
    if (repeat) {
        const QString name = o.value(QLatin1String("repeat")).toString();
        // `inRepeat` passes through groups, so a repeat in a group in a repeat is caught as well.
        if (inRepeat) {
            return fail(where, QStringLiteral("repeats do not nest"));
        }
        if (!imageListPorts_.contains(name)) {
            return fail(
                where + QStringLiteral(".repeat"), QStringLiteral("\"%1\" is not an images input").arg(name));
        }
        if (!out_->slotTiming_) {
            return fail(where + QStringLiteral(".repeat"),
                QStringLiteral("a repeat needs the composition's \"slots\""));
        }
        layer->source = Layer::Source::Repeat;
        // For a repeat this index counts "images" ports, not "image" ports; the two tables both
        // start at 0.
        layer->imagePort = imageListPorts_.value(name);
        layer->reverse = o.value(QLatin1String("reverse")).toBool(false);
        // The only place where `inRepeat` turns true; everything below this layer may use "@slot".
        return parseLayers(
            o.value(QLatin1String("layers")), where + QStringLiteral(".layers"), true, &layer->children);
    }
    // Only "layers" is left at this point. A group hands on `inRepeat` unchanged, so "@slot" works
    // in a group inside a repeat.
    layer->source = Layer::Source::Group;
    return parseLayers(
        o.value(QLatin1String("layers")), where + QStringLiteral(".layers"), inRepeat, &layer->children);
}

// Fills in placement and look, with defaults that leave a layer covering the whole frame,
// untransformed and opaque.
bool CompositionParser::parseGeometry(const QJsonObject& o, const QString& where, Layer* layer)
{
    if (o.contains(QLatin1String("fit"))) {
        static const std::array<std::pair<const char*, Fit>, 3> fits {
            {{"fill", Fit::Fill}, {"fit", Fit::Fit}, {"stretch", Fit::Stretch}}};
        const auto fit = enumNamed(o.value(QLatin1String("fit")).toString(), fits);
        if (!fit) {
            return fail(
                where + QStringLiteral(".fit"), QStringLiteral("expected one of %1").arg(namesOf(fits)));
        }
        layer->fit = *fit;
    }
    // The chain stops at the first bad value. crop and tint have no neutral default and stay
    // unset; a default crop would also make isStaticGradient() reject every gradient.
    return value(o, "visible", where, Kind::Scalar, AnimatedValue::constant({1.0}), &layer->visible)
        && value(o, "frame", where, Kind::Rect, AnimatedValue::constant({0, 0, 1, 1}), &layer->frame)
        && valueOrUnset(o, "crop", where, Kind::Rect, &layer->crop)
        && value(o, "anchor", where, Kind::Point, AnimatedValue::constant({0.5, 0.5}), &layer->anchor)
        && value(o, "position", where, Kind::Point, AnimatedValue::constant({0, 0}), &layer->position)
        && value(o, "scale", where, Kind::Point, AnimatedValue::constant({1, 1}), &layer->scale)
        && value(o, "rotation", where, Kind::Scalar, AnimatedValue::constant({0}), &layer->rotation)
        && value(o, "rotationX", where, Kind::Scalar, AnimatedValue::constant({0}), &layer->rotationX)
        && value(o, "rotationY", where, Kind::Scalar, AnimatedValue::constant({0}), &layer->rotationY)
        && value(o, "perspective", where, Kind::Scalar, AnimatedValue::constant({2.5}), &layer->perspective)
        && value(o, "opacity", where, Kind::Scalar, AnimatedValue::constant({1}), &layer->opacity)
        && value(o, "brightness", where, Kind::Scalar, AnimatedValue::constant({1}), &layer->brightness)
        && value(o, "saturation", where, Kind::Scalar, AnimatedValue::constant({1}), &layer->saturation)
        && valueOrUnset(o, "tint", where, Kind::Color, &layer->tint)
        && value(o, "cornerRadius", where, Kind::Scalar, AnimatedValue::constant({0}), &layer->cornerRadius);
}

// Only "type" is required. All other values are parsed whatever the type, so a broken "rows" fails
// even a wipe.
bool CompositionParser::parseMask(const QJsonValue& json, const QString& where, MaskDesc* mask)
{
    static const std::array<std::pair<const char*, MaskDesc::Type>, 8> types {{{"rect", MaskDesc::Type::Rect},
        {"ellipse", MaskDesc::Type::Ellipse}, {"wipe", MaskDesc::Type::Wipe},
        {"split", MaskDesc::Type::Split}, {"iris", MaskDesc::Type::Iris}, {"clock", MaskDesc::Type::Clock},
        {"blinds", MaskDesc::Type::Blinds}, {"checker", MaskDesc::Type::Checker}}};
    static const std::array<std::pair<const char*, MaskDesc::Shape>, 5> shapes {
        {{"circle", MaskDesc::Shape::Circle}, {"diamond", MaskDesc::Shape::Diamond},
            {"square", MaskDesc::Shape::Square}, {"star", MaskDesc::Shape::Star},
            {"heart", MaskDesc::Shape::Heart}}};
    const QJsonObject o = json.toObject();
    if (!checkKeys(o, where,
            {"type", "shape", "space", "invert", "direction", "rect", "center", "progress", "angle",
                "feather", "count", "columns", "rows", "cornerRadius"})) {
        return false;
    }
    const auto type = enumNamed(o.value(QLatin1String("type")).toString(), types);
    if (!type) {
        return fail(
            where + QStringLiteral(".type"), QStringLiteral("expected one of %1").arg(namesOf(types)));
    }
    mask->type = *type;
    // Without the key the shape stays a circle, as MaskDesc initialises it.
    if (o.contains(QLatin1String("shape"))) {
        const auto shape = enumNamed(o.value(QLatin1String("shape")).toString(), shapes);
        if (!shape) {
            return fail(
                where + QStringLiteral(".shape"), QStringLiteral("expected one of %1").arg(namesOf(shapes)));
        }
        mask->shape = *shape;
    }
    // Left out, the mask is placed in the frame and does not move with the layer.
    const QString space = o.value(QLatin1String("space")).toString(QStringLiteral("frame"));
    if (space != QLatin1String("frame") && space != QLatin1String("layer")) {
        return fail(where + QStringLiteral(".space"), QStringLiteral("expected frame or layer"));
    }
    mask->layerSpace = space == QLatin1String("layer");
    mask->invert = o.value(QLatin1String("invert")).toBool(false);
    const QString direction = o.value(QLatin1String("direction")).toString(QStringLiteral("cw"));
    if (direction != QLatin1String("cw") && direction != QLatin1String("ccw")) {
        return fail(where + QStringLiteral(".direction"), QStringLiteral("expected cw or ccw"));
    }
    mask->clockwise = direction == QLatin1String("cw");
    // mask->type must be set by now, as the default angle depends on it: 90 for a clock, 0 for the
    // others. The default progress of 1 shows everything, so a mask that only gives a rect or an
    // ellipse needs no "progress".
    return value(o, "rect", where, Kind::Rect, AnimatedValue::constant({0, 0, 1, 1}), &mask->rect)
        && value(o, "center", where, Kind::Point, AnimatedValue::constant({0.5, 0.5}), &mask->center)
        && value(o, "progress", where, Kind::Scalar, AnimatedValue::constant({1}), &mask->progress)
        && value(o, "angle", where, Kind::Scalar,
            AnimatedValue::constant({mask->type == MaskDesc::Type::Clock ? 90.0 : 0.0}), &mask->angle)
        && value(o, "feather", where, Kind::Scalar, AnimatedValue::constant({0}), &mask->feather)
        && value(o, "count", where, Kind::Scalar, AnimatedValue::constant({8}), &mask->count)
        && value(o, "columns", where, Kind::Scalar, AnimatedValue::constant({8}), &mask->columns)
        && value(o, "rows", where, Kind::Scalar, AnimatedValue::constant({6}), &mask->rows)
        && value(o, "cornerRadius", where, Kind::Scalar, AnimatedValue::constant({0}), &mask->cornerRadius);
}

// Keeps the filters in the order written. Unlike elsewhere, keys are not checked against a list:
// apart from "filter", each one becomes a named parameter of the filter.
bool CompositionParser::parseEffects(
    const QJsonValue& json, const QString& where, std::vector<EffectDesc>* effects)
{
    if (json.isUndefined()) {
        return true;
    }
    if (!json.isArray()) {
        return fail(where, QStringLiteral("expected an array of filters"));
    }
    const QJsonArray a = json.toArray();
    for (int i = 0; i < a.size(); ++i) {
        const QString here = QStringLiteral("%1[%2]").arg(where).arg(i);
        const QJsonObject o = a[i].toObject();
        EffectDesc effect;
        effect.filter = o.value(QLatin1String("filter")).toString();
        // An array element that is not an object reads as an empty one and is reported here too.
        if (effect.filter.isEmpty()) {
            return fail(here, QStringLiteral("needs \"filter\": the effect layer's filter name"));
        }
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == QLatin1String("filter")) {
                continue;
            }
            const QString text = it.value().toString();
            // Nothing in the file says which type a parameter has, so the text decides: "#ff0000"
            // and "@FontColor" are colours, while 0.5 and "Time * 2" are numbers.
            const bool isColor = it.value().isString() && (text.startsWith(u'#') || text.startsWith(u'@'));
            AnimatedValue v;
            QString error;
            auto parsed
                = AnimatedValue::parse(it.value(), isColor ? Kind::Color : Kind::Scalar, context_, &error);
            if (!parsed) {
                return fail(here + u'.' + it.key(), error);
            }
            (isColor ? effect.colors : effect.numbers).emplace_back(it.key(), std::move(*parsed));
        }
        effects->push_back(std::move(effect));
    }
    return true;
}

// Writes either `literal` or `port`, not both; the port stays at -1 for a literal, which is how
// TextDesc tells them apart. "@Title" is looked up as "Title". A literal therefore cannot begin
// with "@".
bool CompositionParser::parseStringSource(
    const QJsonValue& json, const QString& where, QString* literal, int* port)
{
    const QString text = json.toString();
    // A missing value is not a string either, so callers with a default put it in before calling.
    if (!json.isString()) {
        return fail(where, QStringLiteral("expected a string or @Port"));
    }
    if (text.startsWith(u'@')) {
        if (!stringPorts_.contains(text.mid(1))) {
            return fail(where, QStringLiteral("\"%1\" is not a string input").arg(text.mid(1)));
        }
        *port = stringPorts_.value(text.mid(1));
        return true;
    }
    *literal = text;
    return true;
}

// Beyond reading the keys, this connects the text to inputs with conventional names: Content,
// FontName, FontSize, FontColor, and X with Y. Each serves as the default when its key is left
// out, and an explicit key wins over it.
bool CompositionParser::parseText(const QJsonValue& json, const QString& where, TextDesc* text)
{
    const QJsonObject o = json.toObject();
    if (!checkKeys(o, where,
            {"content", "font", "size", "color", "at", "bold", "italic", "letterSpacing", "lineSpacing",
                "charOffset", "charOpacity", "charScale", "charRotation", "outline", "shadow"})) {
        return false;
    }
    const bool hasContent = stringPorts_.contains(QStringLiteral("Content"));
    const bool hasFont = stringPorts_.contains(QStringLiteral("FontName"));
    // The default is passed on as if it had been written in the file, so "@Content" becomes a port
    // index in the usual way. Without that input the literal "Text Here" is used.
    if (!parseStringSource(o.value(QLatin1String("content")).isUndefined()
                ? QJsonValue(hasContent ? QStringLiteral("@Content") : QStringLiteral("Text Here"))
                : o.value(QLatin1String("content")),
            where + QStringLiteral(".content"), &text->literal, &text->contentPort)
        || !parseStringSource(o.value(QLatin1String("font")).isUndefined()
                ? QJsonValue(hasFont ? QStringLiteral("@FontName") : QString())
                : o.value(QLatin1String("font")),
            where + QStringLiteral(".font"), &text->fontLiteral, &text->fontPort)) {
        return false;
    }
    // Comparing with kBuiltinVariableCount accepts only a number or integer port; both a missing
    // name and a built-in fall below it.
    const bool hasSize = context_.variables->indexOf(QStringLiteral("FontSize")) >= kBuiltinVariableCount;
    const bool hasColor = context_.colorPorts.contains(QStringLiteral("FontColor"));
    // Both are needed: with X alone the text stays at the centre of the frame.
    const bool hasXY = context_.variables->indexOf(QStringLiteral("X")) >= kBuiltinVariableCount
        && context_.variables->indexOf(QStringLiteral("Y")) >= kBuiltinVariableCount;
    text->bold = o.value(QLatin1String("bold")).toBool(false);
    text->italic = o.value(QLatin1String("italic")).toBool(false);
    AnimatedValue sizeDefault = AnimatedValue::constant({60});
    AnimatedValue colorDefault = AnimatedValue::constantColor(Qt::white);
    AnimatedValue atDefault = AnimatedValue::constant({0.5, 0.5});
    QString unused;
    // Dereferencing the result relies on the test just made: the name is known to exist, so the
    // parse is expected to succeed and its message is ignored. The same holds for the colour and
    // the position.
    if (hasSize) {
        sizeDefault
            = *AnimatedValue::parse(QJsonValue(QStringLiteral("FontSize")), Kind::Scalar, context_, &unused);
    }
    if (hasColor) {
        colorDefault
            = *AnimatedValue::parse(QJsonValue(QStringLiteral("@FontColor")), Kind::Color, context_, &unused);
    }
    if (hasXY) {
        atDefault = *AnimatedValue::parse(
            QJsonArray {QStringLiteral("X"), QStringLiteral("Y")}, Kind::Point, context_, &unused);
    }
    // The four per-character values stay unset when absent. Setting any one of them makes
    // perCharacter() true.
    if (!value(o, "size", where, Kind::Scalar, sizeDefault, &text->size)
        || !value(o, "color", where, Kind::Color, colorDefault, &text->color)
        || !value(o, "at", where, Kind::Point, atDefault, &text->at)
        || !value(o, "letterSpacing", where, Kind::Scalar, AnimatedValue::constant({0}), &text->letterSpacing)
        || !value(o, "lineSpacing", where, Kind::Scalar, AnimatedValue::constant({1}), &text->lineSpacing)
        || !valueOrUnset(o, "charOffset", where, Kind::Point, &text->charOffset)
        || !valueOrUnset(o, "charOpacity", where, Kind::Scalar, &text->charOpacity)
        || !valueOrUnset(o, "charScale", where, Kind::Point, &text->charScale)
        || !valueOrUnset(o, "charRotation", where, Kind::Scalar, &text->charRotation)) {
        return false;
    }
    // Without the key, width and colour both stay unset. An empty object gives a black outline of
    // 0.04 em, which is 2 pixels for a 50-pixel em.
    if (o.contains(QLatin1String("outline"))) {
        const QJsonObject b = o.value(QLatin1String("outline")).toObject();
        const QString w = where + QStringLiteral(".outline");
        if (!checkKeys(b, w, {"width", "color"})
            || !value(b, "width", w, Kind::Scalar, AnimatedValue::constant({0.04}), &text->outlineWidth)
            || !value(
                b, "color", w, Kind::Color, AnimatedValue::constantColor(Qt::black), &text->outlineColor)) {
            return false;
        }
    }
    // Measured in ems, unlike the layer's own shadow, so it grows with the font. The default of
    // (0.03, -0.03) lies 3 pixels right and 3 down for a 100-pixel em.
    if (o.contains(QLatin1String("shadow"))) {
        const QJsonObject s = o.value(QLatin1String("shadow")).toObject();
        const QString w = where + QStringLiteral(".shadow");
        if (!checkKeys(s, w, {"offset", "color"})
            || !value(
                s, "offset", w, Kind::Point, AnimatedValue::constant({0.03, -0.03}), &text->shadowOffset)
            || !value(s, "color", w, Kind::Color, AnimatedValue::constantColor(QColor(0, 0, 0, 150)),
                &text->shadowColor)) {
            return false;
        }
    }
    return true;
}

// Fills either kind of gradient. Stops are kept in the order written and are not sorted.
bool CompositionParser::parseGradient(const QJsonValue& json, const QString& where, GradientDesc* gradient)
{
    const QJsonObject o = json.toObject();
    if (!checkKeys(o, where, {"type", "from", "to", "center", "radius", "stops"})) {
        return false;
    }
    const QString type = o.value(QLatin1String("type")).toString(QStringLiteral("linear"));
    if (type != QLatin1String("linear") && type != QLatin1String("radial")) {
        return fail(where + QStringLiteral(".type"), QStringLiteral("expected linear or radial"));
    }
    gradient->radial = type == QLatin1String("radial");
    // `from` does double duty: it is read from "center" for a radial gradient, default (0.5, 0.5),
    // and from "from" for a linear one, default (0.5, 1). "to" and "radius" are parsed for both
    // kinds, so a bad value fails even where it plays no part.
    if (!value(o, gradient->radial ? "center" : "from", where, Kind::Point,
            AnimatedValue::constant({0.5, gradient->radial ? 0.5 : 1.0}), &gradient->from)
        || !value(o, "to", where, Kind::Point, AnimatedValue::constant({0.5, 0.0}), &gradient->to)
        || !value(o, "radius", where, Kind::Scalar, AnimatedValue::constant({0.75}), &gradient->radius)) {
        return false;
    }
    // A missing or non-array "stops" reads as an empty array and fails the same test.
    const QJsonArray stops = o.value(QLatin1String("stops")).toArray();
    if (stops.size() < 2) {
        return fail(where + QStringLiteral(".stops"),
            QStringLiteral("expected at least two [position, colour] stops"));
    }
    for (const QJsonValue& s : stops) {
        const QJsonArray stop = s.toArray();
        QString error;
        // A stop of the wrong length is not parsed and leaves `error` empty, which selects the
        // general message below; a bad colour brings its own. stop[0] is looked at only once
        // `color` exists, hence only for a pair.
        auto color
            = stop.size() == 2 ? AnimatedValue::parse(stop[1], Kind::Color, context_, &error) : std::nullopt;
        if (!color || !stop[0].isDouble()) {
            return fail(where + QStringLiteral(".stops"),
                error.isEmpty() ? QStringLiteral("a stop is [position, colour]") : error);
        }
        // Positions outside the range are pulled in, not refused: 1.4 becomes 1 and -0.2 becomes
        // 0.
        gradient->stops.emplace_back(std::clamp(stop[0].toDouble(), 0.0, 1.0), std::move(*color));
    }
    return true;
}

} // namespace fm::composition
