/*
 * Keeps the inputs of one composition and paints frames from them. Values set by port name are
 * checked, converted and stored in one RenderState: numbers in a flat variable array, other types
 * in an array of their own. renderInto() adds the variables that depend on the frame size and
 * hands the state to a LayerPainter, so inputs and clock must be set before it, and they stay in
 * force for later frames. output() works out the visible slots from the same variables, without
 * painting.
 */
#include "platform/composition/CompositionRenderer.h"

#include "platform/composition/LayerPainter.h"
#include "platform/composition/RenderState.h"
#include "platform/composition/SlotTimeline.h"
#include "platform/image/LayerPool.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace fm {

using composition::Port;
using composition::PortType;

namespace {

// Font sizes and effect sizes are written for a frame of this many lines.
constexpr double kReferenceLines = 720.0;

// Text counts as a number if the whole string parses, so "1.5" gives 1.5 and "1.5px" gives
// nothing. NaN, infinity and types outside the list give nothing as well.
std::optional<double> numberOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok && std::isfinite(d)) {
            return d;
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

CompositionRenderer::CompositionRenderer(std::shared_ptr<const Composition> composition)
    : composition_(std::move(composition))
    , state_(std::make_unique<composition::RenderState>())
{
    auto& s = *state_;
    s.variables.assign(static_cast<size_t>(composition_->variables().size()), 0.0);
    s.colors.resize(static_cast<size_t>(composition_->portCount(PortType::Color)));
    s.strings.resize(static_cast<size_t>(composition_->portCount(PortType::String)));
    s.images.resize(static_cast<size_t>(composition_->portCount(PortType::Image)));
    s.imageLists.resize(static_cast<size_t>(composition_->portCount(PortType::Images)));
    s.inputValues.resize(composition_->ports().size());
    // Has to come last: setInput() indexes the arrays above without a bounds check.
    resetInputs();
}

// Deleting state_ needs the full RenderState type, which is included here.
CompositionRenderer::~CompositionRenderer() = default;

std::unique_ptr<CompositionRenderer> CompositionRenderer::load(const QString& path, QString* error)
{
    auto composition = Composition::load(path, error);
    return composition ? std::make_unique<CompositionRenderer>(std::move(composition)) : nullptr;
}

void CompositionRenderer::resetInputs()
{
    for (const Port& port : composition_->ports()) {
        setInput(port.name, QVariant());
    }
}

// An invalid or null value resets the port to its default. A rejected value returns false and
// leaves the previous one in force, because each case stores only after its checks have passed.
bool CompositionRenderer::setInput(const QString& name, const QVariant& value)
{
    auto& s = *state_;
    const Port* port = composition_->port(name);
    if (!port) {
        const QString problem = QStringLiteral("port/") + name;
        // An unknown name is warned about once, so setting it every frame does not flood the log;
        // a bad value for a known port is logged each time.
        if (!s.reportedProblems.contains(problem)) {
            s.reportedProblems.insert(problem);
            qWarning().noquote() << composition_->sourceName() << ": no input port" << name;
        }
        return false;
    }
    const bool reset = !value.isValid() || value.isNull();
    const auto index = static_cast<size_t>(port->index);
    QString error;
    switch (port->type) {
    case PortType::Number:
    case PortType::Integer: {
        const auto d = reset ? numberOf(port->defaultValue) : numberOf(value);
        if (!d) {
            error = QStringLiteral("expected a number");
            break;
        }
        // Halves round away from zero: 2.5 is stored as 3, while input() still returns the 2.5
        // that was passed in.
        s.variables[index] = port->type == PortType::Integer ? std::round(*d) : *d;
        break;
    }
    case PortType::String:
        if (!reset && value.metaType().id() != QMetaType::QString
            && value.metaType().id() != QMetaType::QByteArray) {
            error = QStringLiteral("expected a string");
            break;
        }
        s.strings[index] = reset ? port->defaultValue.toString() : value.toString();
        break;
    case PortType::Color: {
        // Starts out invalid unless resetting, so an unsupported type reaches the validity check
        // below and is refused there.
        QColor c = reset ? port->defaultValue.value<QColor>() : QColor();
        if (!reset && value.metaType().id() == QMetaType::QColor) {
            c = value.value<QColor>();
        } else if (!reset && value.metaType().id() == QMetaType::QString) {
            c = composition::parseHexColor(value.toString());
        }
        if (!c.isValid()) {
            error = QStringLiteral("expected a colour");
            break;
        }
        s.colors[index] = c;
        break;
    }
    case PortType::Image: {
        auto source = reset ? nullptr : composition::ImageSource::fromVariant(value, &error);
        // Success is judged by the error text, not the pointer, since a reset stores null on
        // purpose.
        if (error.isEmpty()) {
            s.images[index] = std::move(source);
        }
        break;
    }
    case PortType::Images: {
        std::vector<std::shared_ptr<composition::ImageSource>> list;
        if (!reset && value.metaType().id() != QMetaType::QVariantList) {
            error = QStringLiteral("expected a list of {\"Image\": picture} entries");
            break;
        }
        // The list is built aside, so one bad entry keeps the whole old list. On a reset the loop
        // has nothing to walk and an empty list is stored.
        for (const QVariant& entry : value.toList()) {
            const int type = entry.metaType().id();
            // An invalid entry is let through and handed on as an empty picture, so that it can
            // keep its place and later entries their positions.
            if (entry.isValid() && type != QMetaType::QVariantMap && type != QMetaType::QVariantHash) {
                error = QStringLiteral("expected a list of {\"Image\": picture} entries");
                break;
            }
            const QVariant picture = type == QMetaType::QVariantHash
                ? entry.toHash().value(QStringLiteral("Image"))
                : entry.toMap().value(QStringLiteral("Image"));
            list.push_back(composition::ImageSource::fromVariant(picture, &error));
            if (!error.isEmpty()) {
                break;
            }
        }
        if (error.isEmpty()) {
            s.imageLists[index] = std::move(list);
        }
        break;
    }
    }
    if (!error.isEmpty()) {
        qWarning().noquote() << composition_->sourceName() << ": input" << name << ":" << error;
        return false;
    }
    // Indexed by the port's place among all ports, unlike port->index, which counts within the
    // storage for its type. A reset stores an invalid value, which input() takes as a sign to
    // return the default.
    s.inputValues[static_cast<size_t>(port - composition_->ports().data())] = reset ? QVariant() : value;
    return true;
}

QVariant CompositionRenderer::input(const QString& name) const
{
    const Port* port = composition_->port(name);
    if (!port) {
        return {};
    }
    const QVariant& set = state_->inputValues[static_cast<size_t>(port - composition_->ports().data())];
    return set.isValid() ? set : port->defaultValue;
}

void CompositionRenderer::setClock(double seconds)
{
    state_->variables[composition::kVarClock] = std::isfinite(seconds) ? seconds : 0.0;
}

QImage CompositionRenderer::render(const QSize& size)
{
    QImage out;
    renderInto(out, size);
    return out;
}

// Reuses the caller's buffer when size and format match and nobody else holds it. An empty size
// returns false with the image untouched; a failed allocation leaves it null.
bool CompositionRenderer::renderInto(QImage& out, const QSize& size)
{
    if (size.isEmpty()) {
        return false;
    }
    // A frame still held by a snapshot gets a buffer of its own: drawing over the shared one
    // would copy it first, only for every pixel to be painted again.
    if (out.size() != size || out.format() != QImage::Format_ARGB32_Premultiplied
        || !fm::detail::LayerPool::unshared(out)) {
        out = fm::detail::LayerPool::shared().scratchLayer(size);
        if (out.isNull()) {
            qWarning().noquote() << composition_->sourceName() << ": no memory for a frame of" << size.width()
                                 << "x" << size.height();
            return false;
        }
    }
    // Written before painting on every call, as the size may change. A 1920x1080 frame gets an
    // aspect of about 1.78 and a px of 1.5, so a size written as 20 covers 30 lines.
    double* v = state_->variables.data();
    v[composition::kVarWidth] = size.width();
    v[composition::kVarHeight] = size.height();
    v[composition::kVarAspect] = static_cast<double>(size.width()) / size.height();
    v[composition::kVarPx] = size.height() / kReferenceLines;
    composition::LayerPainter(*composition_, *state_, size).paint(out);
    return true;
}

QImage CompositionRenderer::renderAtTime(double time, const QSize& size)
{
    // The result is ignored: if the port is missing or the time is not finite, the frame is still
    // painted with the state as it stands. The clock is not touched.
    setInput(QStringLiteral("Time"), time);
    return render(size);
}

QVariant CompositionRenderer::output(const QString& name) const
{
    if (name != QLatin1String("Indexs") || !composition_->publishesVisibleSlots()) {
        return {};
    }
    const auto& vars = composition_->variables();
    // Rounded and clamped before use: 2.6 becomes 3 and -3 becomes 0.
    const double count = state_->variables[static_cast<size_t>(vars.indexOf(QStringLiteral("Count")))];
    const int time = vars.indexOf(QStringLiteral("Time"));
    // A composition without a Time variable is evaluated at 0.
    const double t = time >= 0 ? state_->variables[static_cast<size_t>(time)] : 0.0;
    // A count past any real block would only make the walk long.
    const int slotCount = static_cast<int>(std::clamp(std::round(count), 0.0, 1e7));
    const composition::SlotTimeline timeline(*composition_->slotTiming(), slotCount);
    QVariantMap indexs;
    for (int slot : timeline.visibleSlots(t)) {
        // The map orders its keys as text, so "10" comes before "2"; read the values when numeric
        // order matters.
        indexs.insert(QString::number(slot), static_cast<qint64>(slot));
    }
    return indexs;
}

// Returns a reference into the live state, so copy the list if it must outlast this renderer.
const std::vector<int>& CompositionRenderer::lastDrawnSlots() const
{
    return state_->drawnSlots;
}

} // namespace fm
