#pragma once
// Composition: one template's drawing, loaded from a composition file (JSON; see
// docs/compositions.md): its typed input ports with defaults, its outputs ("Indexs"), the
// slot timing of a slideshow theme and the ordered layer tree.
//
// A composition is immutable once loaded and is shared (std::shared_ptr<const ...>) by the
// template catalogue and every renderer made from it, on any thread.
//
// Failure: load() and fromJson() return null and set *error to a message that names the
// file and the place in it ("Fold.qtz: layers[1].mask.type: unknown mask \"wip\"").

#include "platform/composition/CompositionModel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace fm {

namespace composition {
class CompositionParser;
}

class Composition {
public:
    static std::shared_ptr<const Composition> load(const QString& path, QString* error = nullptr);
    // baseDirectory resolves a slot timing taken from another file ("slots": {"from": ...}).
    static std::shared_ptr<const Composition> fromJson(const QByteArray& json, const QString& sourceName,
        const QString& baseDirectory, QString* error = nullptr);

    const QString& sourceName() const { return sourceName_; }
    const QString& description() const { return description_; }

    const std::vector<composition::Port>& ports() const { return ports_; }
    const composition::Port* port(const QString& name) const;
    QStringList inputNames() const;
    int portCount(composition::PortType type) const;

    // "Indexs" when the composition publishes the visible slots.
    QStringList outputNames() const;
    bool publishesVisibleSlots() const { return publishesVisibleSlots_; }
    const std::optional<composition::SlotTiming>& slotTiming() const { return slotTiming_; }

    const composition::VariableTable& variables() const { return variables_; }
    const std::vector<composition::Layer>& layers() const { return layers_; }
    const std::optional<QColor>& background() const { return background_; }

private:
    friend class composition::CompositionParser;
    Composition() = default;

    QString sourceName_;
    QString description_;
    std::vector<composition::Port> ports_;
    composition::VariableTable variables_;
    std::vector<composition::Layer> layers_;
    std::optional<composition::SlotTiming> slotTiming_;
    bool publishesVisibleSlots_ = false;
    std::optional<QColor> background_;
};

} // namespace fm
