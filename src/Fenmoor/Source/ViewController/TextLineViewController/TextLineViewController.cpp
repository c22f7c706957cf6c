/*
 * Adds text clips, publishes them for lookup by time, and moves them to and from the project
 * dictionary, on top of the base class's list and layout. Both ways of adding meet in addText.
 * Lookups by time read published_ and not items(), so the work thread stays off the list that the
 * GUI thread edits.
 */
#include "TextLineViewController.h"

#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/SharedState.h"

TextLineViewController::TextLineViewController() = default;

TextLineViewController::~TextLineViewController() = default;

std::vector<std::shared_ptr<TextItemView>> TextLineViewController::textItems() const
{
    std::vector<std::shared_ptr<TextItemView>> clips;
    clips.reserve(items().size());
    for (const auto& clip : items()) {
        // The static cast relies on the track holding only TextItemView clips: addText makes no
        // other kind and readAllDateFromDic filters what it restores.
        clips.push_back(std::static_pointer_cast<TextItemView>(clip));
    }
    return clips;
}

void TextLineViewController::addTextHere()
{
    QVariantMap information;
    if (const auto catalogue = fm::SharedState::instance().g_renderController.get()) {
        information = catalogue->informationOfQuartzType(kTextTemplateType, kDefaultTemplateIndex);
    }
    // Without a catalogue the map stays empty, and addText then sets no template.
    addText(getCurrentPointx(), information);
}

void TextLineViewController::addTextItemInPoint(float x, const QVariantMap& textTemplateInfo)
{
    addText(x, textTemplateInfo);
}

void TextLineViewController::addText(float x, const QVariantMap& textTemplateInfo)
{
    const int n = getInsertNumFromPointX(x);
    auto clip
        = std::make_shared<TextItemView>(fm::YRect {x, clipY(), kNewTextWidth, ClipItemView::kClipHeight});
    clip->setDelegate(this);
    // The item has to exist before the template is set, since setTextTemplateDicInfo does nothing
    // on a clip without one.
    clip->loadTextFromString(kAddTextHere);
    if (!textTemplateInfo.isEmpty()) {
        clip->setTextTemplateDicInfo(textTemplateInfo);
    }
    insertItem(clip, n);
    // Its times are those of its laid-out edges.
    refreshTextItemPoint();
}

std::shared_ptr<TextLineItem> TextLineViewController::chooseTextItemData() const
{
    if (chosenItems().size() != 1) {
        return nullptr;
    }
    return std::static_pointer_cast<TextItemView>(chosenItems().front())->item();
}

float TextLineViewController::getChooseTextItemMiddleTime() const
{
    if (chosenItems().size() != 1) {
        return 0.0f;
    }
    const auto& clip = chosenItems().front();
    // A clip from 2 to 5 gives 3.5.
    return (clip->clipStartTime() + clip->clipEndTime()) / 2;
}

std::shared_ptr<TextItemView> TextLineViewController::getTextItemForAtTime(float seconds) const
{
    return std::dynamic_pointer_cast<TextItemView>(published_->getTextItemForAtTime(seconds));
}

void TextLineViewController::itemsOrTimesDidChange()
{
    std::vector<TextTrackItems::Item> published;
    published.reserve(items().size());
    for (const auto& clip : items()) {
        published.push_back(
            {std::static_pointer_cast<TextItemView>(clip), clip->clipStartTime(), clip->clipEndTime()});
    }
    // The list is built whole and handed over in one call, to the same TextTrackItems that
    // textTrackItems() gives out, so holders of that pointer need not fetch it again.
    published_->publish(std::move(published));
}

void TextLineViewController::saveAllDateIntoDic(QVariantMap& dictionary) const
{
    dictionary.insert(kTextAryTextViewItemsKey, archivedItems());
}

void TextLineViewController::readAllDateFromDic(const QVariantMap& dictionary)
{
    Items clips;
    // A missing key gives an empty list; entries that are not text clips are skipped, which makes
    // the static cast below valid.
    for (const QVariant& value : dictionary.value(kTextAryTextViewItemsKey).toList()) {
        if (auto clip = std::dynamic_pointer_cast<TextItemView>(value.value<fm::ArchivablePtr>())) {
            clips.push_back(clip);
        }
    }
    // The archive holds no delegate, so each restored clip is given this track here.
    restoreItems(
        std::move(clips), [this](ClipItemView& clip) { static_cast<TextItemView&>(clip).setDelegate(this); });
}
