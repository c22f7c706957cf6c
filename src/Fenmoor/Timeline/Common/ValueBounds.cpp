/*
 * Holds numbers to a range and reports what it had to change twice: as a warning in the log and as
 * a line in the thread's innermost BoundsNotes. The checks compare the held value with the given
 * one and call broughtBack only when the two differ, so a value already in bounds passes silently.
 * While no BoundsNotes lives on the thread, the report goes to the log alone.
 */
#include "Fenmoor/Timeline/Common/ValueBounds.h"

#include <QDebug>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace fm::bounds {

namespace {

// Head of a chain of collectors linked through outer_; being thread_local, it needs no lock.
thread_local BoundsNotes* current = nullptr;

QString shown(double v)
{
    // Twelve digits, because at the default of six 262144.25 would print as 262144.
    return QString::number(v, 'g', 12);
}

void broughtBack(const QString& what, const QString& was, const QString& now)
{
    const QString line = QStringLiteral("%1: %2 \u2192 %3").arg(what, was, now);
    qWarning().noquote() << QStringLiteral("Project value brought back within bounds: %1").arg(line);
    BoundsNotes::note(line);
}

double clamped(double v, Range range)
{
    return std::clamp(v, range.lo, range.hi);
}

} // namespace

double within(double value, Range range, double fallback, const QString& what)
{
    // The finite test must come first: std::clamp hands a NaN back unchanged. The fallback is
    // clamped too. A NaN differs from every number, so the test below reports it as well.
    const double v = std::isfinite(value) ? clamped(value, range) : clamped(fallback, range);
    if (v != value) {
        broughtBack(what, shown(value), shown(v));
    }
    return v;
}

double decode(fm::KeyedUnarchiver& coder, const QString& key, Range range, double missing, double fallback)
{
    const QVariant raw = coder.decodeValue(key);
    if (!raw.isValid()) {
        return missing;
    }
    switch (raw.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        return within(raw.toDouble(), range, fallback, key);
    default: {
        const double v = clamped(fallback, range);
        broughtBack(
            key, QStringLiteral("a value of type %1").arg(QString::fromLatin1(raw.typeName())), shown(v));
        return v;
    }
    }
}

double decodeWithSlack(fm::KeyedUnarchiver& coder, const QString& key, Range range, double missing,
    double fallback, double slack)
{
    const QVariant raw = coder.decodeValue(key);
    bool number = false;
    const double v = raw.toDouble(&number);
    const bool numeric = raw.typeId() == QMetaType::Double || raw.typeId() == QMetaType::LongLong
        || raw.typeId() == QMetaType::Int || raw.typeId() == QMetaType::Bool;
    // With a range of 0 to 1 and a slack of 1e-6, 1.0000005 is returned as it stands, while
    // 1.00001 goes on to decode() and becomes 1. A NaN fails both comparisons and so gets
    // decode()'s fallback.
    if (raw.isValid() && numeric && number && v >= range.lo - slack && v <= range.hi + slack) {
        return v;
    }
    return decode(coder, key, range, missing, fallback);
}

int32_t choice(int32_t value, int32_t count, const QString& what)
{
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow; a
    // count of 0 gives choice 0.
    const int32_t v = std::clamp(value, int32_t {0}, std::max(int32_t {0}, count - 1));
    if (v != value) {
        broughtBack(what, QString::number(value), QString::number(v));
    }
    return v;
}

void noteBroughtBack(const QString& what, const QString& was, const QString& now)
{
    broughtBack(what, was, now);
}

void noteShorterFile(const QString& line)
{
    qWarning().noquote() << QStringLiteral("Project clip held to a file now shorter on disk: %1").arg(line);
    if (current) {
        current->shorterFiles_.append(line);
    }
}

int quarterTurns(int turns, const QString& what)
{
    // The remainder of a negative number is negative in C++, hence the added 4: -1 gives -1, then
    // 3, and 5 gives 1.
    const int v = ((turns % 4) + 4) % 4;
    if (v != turns) {
        broughtBack(what, QString::number(turns), QString::number(v));
    }
    return v;
}

QSizeF outputSize(const QSizeF& size, const QSizeF& fallback, const QString& what)
{
    const auto side = [](double v, double fallbackSide) {
        const double finite = std::isfinite(v) ? v : fallbackSide;
        const double even = 2.0 * std::floor(std::clamp(finite, 0.0, 1e6) / 2.0);
        return std::clamp(even, double(kSmallestSide), double(kLargestSide));
    };
    const QSizeF result(side(size.width(), fallback.width()), side(size.height(), fallback.height()));
    if (result != size) {
        broughtBack(what, QStringLiteral("%1 x %2").arg(shown(size.width()), shown(size.height())),
            QStringLiteral("%1 x %2").arg(shown(result.width()), shown(result.height())));
    }
    return result;
}

BoundsNotes::BoundsNotes()
    : outer_(current)
{
    current = this;
}

BoundsNotes::~BoundsNotes()
{
    // Collectors must end in the reverse order of their making, on the thread that made them.
    current = outer_;
}

void BoundsNotes::note(const QString& line)
{
    if (current) {
        current->notes_.append(line);
    }
}

} // namespace fm::bounds
