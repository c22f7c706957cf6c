/*
 * Loads a composition from disk or from bytes by starting a parser at reference depth 0, and
 * answers queries on the finished object by scanning its ports in order.
 */
#include "platform/composition/Composition.h"

#include "platform/composition/CompositionParser.h"

#include <QFile>
#include <QFileInfo>

namespace fm {

using composition::PortType;

std::shared_ptr<const Composition> Composition::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("%1: cannot read the file (%2)").arg(path, file.errorString());
        }
        return nullptr;
    }
    const QFileInfo info(path);
    // The path as given leads every error message, while the absolute folder is what a "from" in
    // "slots" is looked up in.
    return fromJson(file.readAll(), info.filePath(), info.absolutePath(), error);
}

std::shared_ptr<const Composition> Composition::fromJson(
    const QByteArray& json, const QString& sourceName, const QString& baseDirectory, QString* error)
{
    return composition::CompositionParser(sourceName, baseDirectory, 0).parse(json, error);
}

const composition::Port* Composition::port(const QString& name) const
{
    // The result points into ports_, so it lasts no longer than the composition. parseOutputs()
    // also calls this while the composition is still being built, once the ports are in.
    for (const auto& p : ports_) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

QStringList Composition::inputNames() const
{
    QStringList names;
    for (const auto& p : ports_) {
        names << p.name;
    }
    return names;
}

int Composition::portCount(PortType type) const
{
    int n = 0;
    for (const auto& p : ports_) {
        n += p.type == type ? 1 : 0;
    }
    return n;
}

QStringList Composition::outputNames() const
{
    return publishesVisibleSlots_ ? QStringList {QStringLiteral("Indexs")} : QStringList {};
}

} // namespace fm
