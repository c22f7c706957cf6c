#pragma once
// TextItemView: one clip of the text track: a title (TextLineItem: the text and its
// template) and its span on the timeline. Setting the start or the end also sets the
// item's render duration to end - start. A text template dropped from the template
// library on the clip becomes its template (any other template is refused); while one
// hovers over it, the clip is framed in red.
//
// Drawn as a green bar ("TextLogo.png") titled with the item's text, or "Add Text Here"
// without an item; its reorder drag is "DragViewTextItemPasteboard".
//
// Archive: "Frame", "TextItemData" (the TextLineItem, by its own coding),
// "TextItemStartTime", "TextItemEndTime". Read back, the times are stored as they were
// (the render duration is left alone); nothing is chosen or accepting.
//
// Threads: made and changed on the GUI thread; the item and the times (ITextItemView)
// are Guarded or atomics, read by the text preview on the work thread.
// Ownership: held by its track (std::shared_ptr); shares its TextLineItem with the
// preview; the delegate is not owned.

#include "Fenmoor/Source/ViewController/TimelineCommon/ClipItemView.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/Guarded.h"

#include <QVariantMap>

#include <atomic>
#include <optional>

inline const QString kTextItemMenuTitle = QStringLiteral("Text Item Menu");
inline const QString kAddTextHere = QStringLiteral("Add Text Here");

class TextItemView final : public ClipItemView, public ITextItemView {
    FM_ARCHIVABLE_CLASS(TextItemView)
public:
    // The least width of a resize.
    static constexpr double kLeastWidth = 20;

    explicit TextItemView(const fm::YRect& frame = {0, 0, 0, kClipHeight});
    ~TextItemView() override;

    // --- the clip's data ---
    fm::ArchivablePtr textLineItem() const override { return textLineItem_.get(); }
    std::shared_ptr<TextLineItem> item() const { return textLineItem_.get(); }
    void setTextLineItem(std::shared_ptr<TextLineItem> item);
    float startTime_() const override { return startTime_v.load(); }
    void setStartTime_(float seconds);
    float endTime_() const override { return endTime_v.load(); }
    void setEndTime_(float seconds);
    // The text shown: the item's, or "Add Text Here" without an item.
    QString strText_() const;
    // A new item showing the text.
    void loadTextFromString(const QString& text);
    // The template for the item (when there is one).
    void setTextTemplateDicInfo(const QVariantMap& information);

    // --- template drops ---
    bool isAccept_() const override { return accept_; }
    void setIsAccept_(bool accept);
    bool takesTemplateDrops() const override { return true; }
    // A template over the clip: accepted (and the clip framed) when the item takes it.
    bool draggingEntered(const std::optional<QVariantMap>& information) override;
    void draggingExited() override { setIsAccept_(false); }
    // The dropped template becomes the item's; the project is reported changed.
    bool performDragOperation(const std::optional<QVariantMap>& information) override;

    ClipItemDelegate* delegate() const { return delegate_; }
    void setDelegate(ClipItemDelegate* delegate) { delegate_ = delegate; }

    // --- ClipItemView ---
    ClipItemDelegate* clipDelegate() const override { return delegate_; }
    double leastWidth() const override { return kLeastWidth; }
    QString dragType() const override;
    QString menuTitle() const override { return kTextItemMenuTitle; }
    ClipLook look() const override;
    float clipStartTime() const override { return startTime_(); }
    float clipEndTime() const override { return endTime_(); }
    void setClipStartTime(float seconds) override { setStartTime_(seconds); }
    void setClipEndTime(float seconds) override { setEndTime_(seconds); }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    bool accepts(const std::optional<QVariantMap>& information) const;
    void updateRenderDuration();

    fm::Guarded<std::shared_ptr<TextLineItem>> textLineItem_;
    std::atomic<float> startTime_v {0.0f};
    std::atomic<float> endTime_v {0.0f};
    bool accept_ = false;
    ClipItemDelegate* delegate_ = nullptr;
};
FM_REGISTER_ARCHIVABLE(TextItemView)
