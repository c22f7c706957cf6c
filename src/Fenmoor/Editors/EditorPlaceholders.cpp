/*
 * A flat dark widget with one centred label, visible exactly while it holds an item: it starts
 * hidden, and setEdited alone switches it.
 */
#include "Fenmoor/Editors/EditorPlaceholders.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QLabel>
#include <QPainter>

EditorPlaceholder::EditorPlaceholder(const QString& name, const QString& comingEditor, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(name);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setFont(fm::look::uiFont(12));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, fm::look::grey(0.67));
    label_->setPalette(pal);
    label_->setText(tr("%1 to come: %2.").arg(name, comingEditor));
    hide();
}

void EditorPlaceholder::setEdited(std::shared_ptr<void> item)
{
    // Holding the untyped pointer shares ownership of the item, so it outlives its track's
    // reference; passing null lets go of it and hides the view.
    edited_ = std::move(item);
    setVisible(edited_ != nullptr);
}

void EditorPlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the label: in a 300 x 200 view it gets 276 x 176.
    label_->setGeometry(rect().adjusted(12, 12, -12, -12));
}

void EditorPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fm::look::grey(0.16));
}
