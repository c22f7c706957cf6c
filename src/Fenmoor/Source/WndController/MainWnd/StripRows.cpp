/*
 * Arranges two groups of widgets in a strip as one row or two, whichever its width allows. An
 * event filter on the strip leads each resize or layout request to fit(), which compares the width
 * with oneRowWidth(). Only when the answer changes does place() empty both box layouts and fill
 * them again.
 */
#include "StripRows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QWidget>

namespace {

constexpr int kSideMargin = 8;
constexpr int kRowMargin = 3;
constexpr int kSpacing = 6;

// The width a control is drawn for: its fixed width, else the one it asks for.
int drawnWidth(const QWidget* widget)
{
    return widget->minimumWidth() > 0 && widget->minimumWidth() == widget->maximumWidth()
        ? widget->minimumWidth()
        : widget->sizeHint().width();
}

} // namespace

StripRows::StripRows(
    QWidget* strip, const QList<QWidget*>& first, const QList<QWidget*>& second, int rowHeight)
    : QObject(strip)
    , strip_(strip)
    , first_(first)
    , second_(second)
    , rowHeight_(rowHeight)
{
    auto* rows = new QVBoxLayout(strip);
    rows->setContentsMargins(kSideMargin, kRowMargin, kSideMargin, kRowMargin);
    rows->setSpacing(2 * kRowMargin);
    top_ = new QHBoxLayout();
    top_->setSpacing(kSpacing);
    bottom_ = new QHBoxLayout();
    bottom_->setSpacing(kSpacing);
    rows->addLayout(top_);
    rows->addLayout(bottom_);
    // Called directly, since twoRows_ starts out false and fit() would see no change and leave the
    // strip empty.
    place(false);
    strip->installEventFilter(this);
}

int StripRows::oneRowWidth() const
{
    // For example, ten visible controls of 600 pixels together need 16 + 600 + 12 * 6 = 688.
    int width = 2 * kSideMargin;
    int count = 0;
    for (const QList<QWidget*>* group : {&first_, &second_}) {
        for (QWidget* widget : *group) {
            // A hidden control takes no place in the row, so neither its width nor its gap counts.
            if (!widget->isHidden()) {
                width += drawnWidth(widget);
                ++count;
            }
        }
    }
    // Two stretches in the first group, one more between the groups.
    return width + (count + 2) * kSpacing;
}

bool StripRows::eventFilter(QObject* watched, QEvent* event)
{
    // LayoutRequest also covers a control that is shown, hidden or changes its size hint while the
    // strip's width stays the same.
    if (watched == strip_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        fit();
    }
    return QObject::eventFilter(watched, event);
}

void StripRows::fit()
{
    // A strip exactly as wide as the row needs keeps one row.
    const bool twoRows = strip_->width() < oneRowWidth();
    if (twoRows != twoRows_) {
        place(twoRows);
    }
}

void StripRows::place(bool twoRows)
{
    // Set first, because the new height below can send a Resize back into fit(), which must then
    // find nothing to change.
    twoRows_ = twoRows;
    for (QBoxLayout* row : {static_cast<QBoxLayout*>(top_), static_cast<QBoxLayout*>(bottom_)}) {
        while (QLayoutItem* item = row->takeAt(0)) {
            delete item; // the widgets stay in the strip; only their places go
        }
    }
    // The first group: its buttons, Play and the clock between two stretches.
    const int clockAt = first_.size() - 2;
    // With five widgets clockAt is 3, so the first stretch comes before the fourth and the last
    // two stand between the stretches.
    for (int i = 0; i < first_.size(); ++i) {
        if (i == clockAt) {
            top_->addStretch(1);
        }
        top_->addWidget(first_[i]);
    }
    top_->addStretch(1);
    QHBoxLayout* second = twoRows ? bottom_ : top_;
    if (twoRows) {
        second->addStretch(1);
    }
    for (QWidget* widget : second_) {
        second->addWidget(widget);
    }
    strip_->setFixedHeight(twoRows ? 2 * rowHeight_ : rowHeight_);
    strip_->layout()->activate();
}
