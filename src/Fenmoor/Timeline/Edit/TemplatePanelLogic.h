#pragma once
// TemplatePanelLogic: the rules of the text template panel, without widgets. The panel
// shows how long the title takes to move in and to move out (seconds, one decimal, "S");
// its sliders and fields change only the shown values, which reach the TemplateItem when
// editing ends. A typed value is clamped to the slider's range; a refused text brings
// back the text the field held.
//
// Threads: GUI thread only. Ownership: the item is shared with its clip, from start()
// to end().

#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/Panel/NumericFieldRules.h"

#include <QString>

#include <memory>

class TemplateItem;

namespace fm::panel {

class TemplatePanelLogic {
public:
    // The sliders' range, seconds (a project's titles are read within it).
    static constexpr double kMinMove = fm::bounds::kTitleMove.lo;
    static constexpr double kMaxMove = fm::bounds::kTitleMove.hi;

    void start(std::shared_ptr<TemplateItem> item);
    // Writes both durations into the item (nothing while none is edited) and lets it go.
    void end();

    double dMoveInDuration = 0;
    double dMoveOutDuration = 0;

    // What a field shows for a value.
    static QString fieldText(double seconds);
    // A field's editing ended on `text` (the field held `saved` before): what it shows
    // now, and the value it stands for (the old value when the text is refused).
    struct FieldEnd {
        QString text;
        double value = 0;
    };
    static FieldEnd endField(const QString& text, const QString& saved);

    const std::shared_ptr<TemplateItem>& item() const { return item_; }

private:
    std::shared_ptr<TemplateItem> item_;
};

} // namespace fm::panel
