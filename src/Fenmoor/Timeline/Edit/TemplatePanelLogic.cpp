/*
 * Copies a title's two move durations out of the shared item when editing starts and back into it
 * when editing ends; in between, changes stay in the two public members.
 */
#include "Fenmoor/Timeline/Edit/TemplatePanelLogic.h"

#include "Fenmoor/Timeline/Edit/TemplateItem.h"

namespace fm::panel {

void TemplatePanelLogic::start(std::shared_ptr<TemplateItem> item)
{
    item_ = std::move(item);
    // Without an item, both durations keep what the last editing left.
    if (item_) {
        dMoveInDuration = item_->dMoveInDuration();
        dMoveOutDuration = item_->dMoveOutDuration();
    }
}

void TemplatePanelLogic::end()
{
    if (item_) {
        item_->setDMoveInDuration(dMoveInDuration);
        item_->setDMoveOutDuration(dMoveOutDuration);
    }
    item_.reset();
}

QString TemplatePanelLogic::fieldText(double seconds)
{
    return secondsText(seconds);
}

TemplatePanelLogic::FieldEnd TemplatePanelLogic::endField(const QString& text, const QString& saved)
{
    const SecondsFieldEnd ended = endSecondsField(text, {true, kMinMove, kMaxMove}, saved);
    return {ended.text, ended.seconds};
}

} // namespace fm::panel
