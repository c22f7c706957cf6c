#pragma once
// TextLineBackLogic: the rules of the text track's drop target (TextLineBackView), apart
// from its widget. The track takes its own text clips dragged within this process
// ("DragViewTextItemPasteboard", read strictly) and text templates from the template
// library; anything else (another kind of template, files, other tracks' clips) is
// refused and shows no insert line. A clip drag carries the grab offset
// "MouseDownXValue" (taken only when it is a finite number, else 0): the dragged clips
// land with their left edge at the drop x minus that offset. A template lands at the
// drop x.
//
// Threads: GUI thread only.

#include <QVariantMap>

#include <optional>

class QMimeData;

// What the text track's drop target asks of its track (TextLineViewController).
class TextLineBackViewDelegate {
public:
    virtual ~TextLineBackViewDelegate() = default;
    // A text from the dropped text template, at x.
    virtual void addTextItemInPoint(float x, const QVariantMap& textTemplateInfo) = 0;
    // The chosen clips, dragged, land with their left edge at x.
    virtual void dragTextItemsInsrtPointX(float x) = 0;
};

// What a drag over the text track carries, read once.
struct TextDragContents {
    std::optional<QVariantMap> clips; // this process's text clip payload
    std::optional<QVariantMap> textTemplate; // a text template

    static TextDragContents from(const QMimeData& data);
    bool acceptable() const { return clips || textTemplate; }
    // The grab offset of a clip drag; 0 for a template.
    float grabOffset() const;
};

class TextLineBackLogic {
public:
    // Performs a drop at x (the drop location, before the grab offset): the clips move, or
    // a text is added. False when the drag carries nothing the track takes.
    static bool performDrop(
        const TextDragContents& drag, float locationX, TextLineBackViewDelegate* delegate);
};
