#include "TextLineBackView.h"

#include "TextLineViewController.h"

#include "Fenmoor/Source/View/InsertLineDrawView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QResizeEvent>

TextLineBackView::TextLineBackView(TextLineViewController& track, QWidget* parent)
    : QWidget(parent)
    , delegate_(&track)
{
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("Text track"));
    setFocusPolicy(Qt::ClickFocus);
    insertLineDrawView_ = new InsertLineDrawView(this);
    insertLineDrawView_->setGeometry(0, 0, 2, height());
    insertLineDrawView_->hide();
    clips_ = new ClipTrackView(track, *this);
}

TextLineBackView::~TextLineBackView() = default;

void TextLineBackView::drawInsertLine(float x)
{
    const TextLineBackLogic::LineChange change = logic_.drawInsertLine(x);
    insertLineDrawView_->move(qRound(change.originX), 0);
    if (change.add) {
        insertLineDrawView_->show();
        insertLineDrawView_->raise();
    }
    if (change.remove) {
        insertLineDrawView_->hide();
    }
}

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
    drag_ = event->mimeData() ? TextDragContents::from(*event->mimeData()) : TextDragContents {};
    if (!drag_.acceptable()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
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

void TextLineBackView::dragLeaveEvent(QDragLeaveEvent*)
{
    drawInsertLine(-1);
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
    drawInsertLine(-1);
}

void TextLineBackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    insertLineDrawView_->resize(2, height());
}
