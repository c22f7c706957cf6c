/*
 * Applies the decisions of InsertLineLogic to a child widget: each call passes x in, moves the
 * line, then shows or hides it as the returned change says.
 */
#include "Fenmoor/Source/View/BackgroundView/InsertLineBackView.h"

#include "Fenmoor/Source/View/InsertLineDrawView.h"

#include <QDragLeaveEvent>
#include <QResizeEvent>

#include <cmath>

InsertLineBackView::InsertLineBackView(EdgeRounding rounding, QWidget* parent)
    : QWidget(parent)
    , rounding_(rounding)
    , insertLineDrawView_(new InsertLineDrawView(this))
{
    insertLineDrawView_->setGeometry(0, 0, 2, height());
    insertLineDrawView_->hide();
}

void InsertLineBackView::drawInsertLine(float x)
{
    const InsertLineLogic::LineChange change = line_.drawInsertLine(x);
    // For a left edge of 9.5, Nearest gives 10 and Down gives 9.
    const int left = rounding_ == EdgeRounding::Nearest ? qRound(change.originX)
                                                        : static_cast<int>(std::floor(change.originX));
    // Placed before it is shown, so the line never appears at its previous position.
    insertLineDrawView_->setGeometry(left, 0, 2, height());
    if (change.add) {
        insertLineDrawView_->show();
        insertLineDrawView_->raise();
    }
    if (change.remove) {
        insertLineDrawView_->hide();
    }
}

void InsertLineBackView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Any x below -0.5 removes the line.
    drawInsertLine(-1.0f);
    event->accept();
}

void InsertLineBackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    insertLineDrawView_->resize(2, height());
}
