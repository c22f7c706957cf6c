/*
 * Feeds Qt's drag events to the drop rules and moves the insert line along. Entering reads the
 * payload into drag_, and moves reuse it instead of parsing it again. The drop reads its own event
 * afresh and leaves the choice of delegate call to TextLineBackLogic.
 */
#include "TextLineBackView.h"

#include "TextLineViewController.h"

#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

TextLineBackView::TextLineBackView(TextLineViewController& track, QWidget* parent)
    : InsertLineBackView(EdgeRounding::Nearest, parent)
    , delegate_(&track)
{
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Text track"));
    setFocusPolicy(Qt::ClickFocus);
    clips_ = new ClipTrackView(track, *this);
}

TextLineBackView::~TextLineBackView() = default;

void TextLineBackView::addTextItemInPoint(float x, const QVariantMap& textTemplateInfo)
{
    if (delegate_) {
        delegate_->addTextItemInPoint(x, textTemplateInfo);
    }
}

void TextLineBackView::dragTextItemsInsrtPointX(float x)
{
    if (delegate_) {
        delegate_->dragTextItemsInsrtPointX(x);
    }
}

void TextLineBackView::dragEnterEvent(QDragEnterEvent* event)
{
    // Replaced on each entry, so nothing of an earlier drag remains; an event without data gives
    // empty contents, which are refused.
    drag_ = event->mimeData() ? TextDragContents::from(*event->mimeData()) : TextDragContents {};
    if (!drag_.acceptable()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The same subtraction as in performDrop, so the line stands where the clips' left edge will
    // land: pointer at 200, offset 30, line at 170.
    drawInsertLine(static_cast<float>(event->position().x()) - drag_.grabOffset());
}

void TextLineBackView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!drag_.acceptable()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    drawInsertLine(static_cast<float>(event->position().x()) - drag_.grabOffset());
}

void TextLineBackView::dropEvent(QDropEvent* event)
{
    const TextDragContents drag
        = event->mimeData() ? TextDragContents::from(*event->mimeData()) : TextDragContents {};
    if (TextLineBackLogic::performDrop(drag, static_cast<float>(event->position().x()), delegate_)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
    // Reached after taken and refused drops alike.
    drawInsertLine(-1);
}
