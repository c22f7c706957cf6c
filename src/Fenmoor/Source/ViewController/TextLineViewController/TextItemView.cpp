/*
 * Keeps the title's render duration in step with the clip's times and screens the templates
 * dragged onto it. Both time setters store their value and then go through updateRenderDuration;
 * hovering and dropping both ask accepts, whose answer sets the red frame or lets the item be
 * updated. Without an item the clip shows the placeholder text, and durations and templates go
 * nowhere.
 */
#include "TextItemView.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>

namespace {

const QString kTextItemData = QStringLiteral("TextItemData");
const QString kTextItemStartTime = QStringLiteral("TextItemStartTime");
const QString kTextItemEndTime = QStringLiteral("TextItemEndTime");

} // namespace

TextItemView::TextItemView(const fm::YRect& frame)
    : ClipItemView(frame)
{ }

TextItemView::~TextItemView()
{
    removeChooseNotification();
}

// The new item does not get the clip's duration here; the next setStartTime_ or setEndTime_ gives
// it.
void TextItemView::setTextLineItem(std::shared_ptr<TextLineItem> item)
{
    textLineItem_.set(std::move(item));
    redraw();
}

void TextItemView::setStartTime_(float seconds)
{
    startTime_v.store(seconds);
    updateRenderDuration();
}

void TextItemView::setEndTime_(float seconds)
{
    endTime_v.store(seconds);
    updateRenderDuration();
}

// A clip from 2 to 5 gives its item 3. This runs after each single setter, so moving that clip to
// 6 and 9, start first, passes through -1 before it settles at 3.
void TextItemView::updateRenderDuration()
{
    if (const auto it = item()) {
        it->setRenderDuration(static_cast<double>(endTime_()) - static_cast<double>(startTime_()));
    }
}

QString TextItemView::strText_() const
{
    const auto it = item();
    return it ? it->textContent() : kAddTextHere;
}

void TextItemView::loadTextFromString(const QString& text)
{
    setTextLineItem(TextLineItem::itemWithText(text));
}

void TextItemView::setTextTemplateDicInfo(const QVariantMap& information)
{
    if (const auto it = item()) {
        it->updateTheInfoDic(information);
    }
}

QString TextItemView::dragType() const
{
    return fm::drag::kTextItemPasteboard;
}

ClipLook TextItemView::look() const
{
    return {QColor(60, 200, 100), QColor(32, 104, 37), QStringLiteral("TextLogo.png"), strText_(), false, {}};
}

// --- template drops ---

void TextItemView::setIsAccept_(bool accept)
{
    if (accept_ != accept) {
        accept_ = accept;
        redraw();
    }
}

// No payload, no item, or a template the item declines: each gives false.
bool TextItemView::accepts(const std::optional<QVariantMap>& information) const
{
    const auto it = item();
    return information && it && it->canAcceptInfoDic(*information);
}

bool TextItemView::draggingEntered(const std::optional<QVariantMap>& information)
{
    const bool take = accepts(information);
    setIsAccept_(take);
    return take;
}

bool TextItemView::performDragOperation(const std::optional<QVariantMap>& information)
{
    const bool take = accepts(information);
    if (take) {
        // accepts has just found both the payload and the item present, so neither is tested
        // again. The update comes before changeTheProject, so the delegate is told once the new
        // template is in place.
        item()->updateTheInfoDic(*information);
        if (delegate_) {
            delegate_->changeTheProject();
        }
    }
    // Clears the hover frame after a refused drop too.
    setIsAccept_(false);
    return take;
}

// --- archive ---

void TextItemView::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    encodeFrame(coder);
    coder.encodeObject(kTextItemData, item());
    coder.encodeDouble(kTextItemStartTime, startTime_());
    coder.encodeDouble(kTextItemEndTime, endTime_());
}

void TextItemView::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // The values brought back as the title and its clip are read wait on the title for
    // the opening to name it.
    fm::bounds::BoundsNotes own;
    decodeFrame(coder);
    textLineItem_.set(coder.decodeObjectOf<TextLineItem>(kTextItemData));
    // Stored as they were: the item's duration came with it.
    const auto time = [&coder](const QString& key) {
        return static_cast<float>(fm::bounds::decode(coder, key, fm::bounds::kSpan, 0.0, 0.0));
    };
    // Not through setStartTime_: on a new clip the end is still 0 here, so a start of 2 would set
    // the title's duration to -2.
    startTime_v.store(time(kTextItemStartTime));
    endTime_v.store(time(kTextItemEndTime));
    if (const auto title = textLineItem_.get()) {
        title->setValuesBroughtBackOnRead(own.notes());
    }
    accept_ = false;
    setIsChoose_(false);
}
