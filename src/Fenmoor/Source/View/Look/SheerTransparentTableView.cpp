/*
 * Paints a table in layers: paintEvent() lays down the translucent stripes and the gradient of
 * chosen rows, then the base class runs the delegate, which adds only check boxes and text. For
 * this to show, the view's own backgrounds are transparent and SheerStyle leaves out Fusion's row
 * panel for this class. The delegate's painting and its editor share textRect() and the 11-point
 * font, so a text being edited keeps its vertical place.
 */
#include "SheerTransparentTableView.h"

#include "LookFonts.h"
#include "LookPaint.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>

namespace fm::look {

SheerTransparentTableView::SheerTransparentTableView(QWidget* parent)
    : QTableView(parent)
{
    setItemDelegate(new SheerTransparentTableViewCell(this));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    // paintEvent() marks a row only if all of it is selected, so selection has to go by whole
    // rows.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    QPalette pal = palette();
    // An opaque base colour would hide what lies behind the window's translucent rows.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::AlternateBase, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    setPalette(pal);
    verticalHeader()->hide();
    // Also the height of the empty stripes below the last row.
    verticalHeader()->setDefaultSectionSize(19);
    horizontalHeader()->setHighlightSections(false);
    setFont(uiFont(11));
}

QColor SheerTransparentTableView::rowColor()
{
    return grey(0.13, 0.855);
}

QColor SheerTransparentTableView::altRowColor()
{
    return grey(0.16, 0.855);
}

void SheerTransparentTableView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    // At least 1, because the empty stripes move down by this height: with 0 the loop below would
    // never reach the bottom.
    const int stripeHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const int width = viewport()->width();
    const bool stripes = alternatingRowColors();
    int y = 0;
    // The model's rows, then (with stripes) rows of the default height to the bottom.
    for (int row = 0; row < rows || (stripes && y < viewport()->height()); ++row) {
        int top = y, height = stripeHeight;
        bool chosen = false;
        if (row < rows) {
            top = rowViewportPosition(row);
            height = rowHeight(row);
            chosen = selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
        }
        // Kept up to date before the row can be skipped, so that the empty stripes start right
        // under the last row. Three rows of 19 points, not scrolled, put the first of them at 57.
        y = top + height;
        if (y < 0 || height <= 0) {
            continue;
        }
        if (top > viewport()->height()) {
            break;
        }
        // The colour follows the row's index, not its place on screen, so scrolling does not swap
        // the stripes, and the empty ones continue the pattern.
        const QColor c = (row % 2 == 0) ? rowColor() : altRowColor();
        // Both layers are translucent, so the gradient is painted instead of the stripe and not
        // over it: two layers of 0.855 would add up to about 0.98 and the row would lose its
        // transparency.
        if (chosen) {
            // The gradient replaces the row's colour across the whole row but its last point.
            fillVerticalGradient(
                p, QRectF(0, top, width, height - 1), grey(1.0 / 3.0, 0.855), grey255(70, 0.855));
            if (stripes) {
                p.fillRect(QRect(0, top + height - 1, width, 1), c);
            }
        } else if (stripes) {
            p.fillRect(QRect(0, top, width, height), c);
        }
    }
    // The base class opens its own painter on the viewport, and only one may be active there at a
    // time.
    p.end();
    QTableView::paintEvent(event);
}

// Centres one line of text in the cell, one point in from the left. A 19-point cell and a 14-point
// font leave 5, so the text starts 2 down. A cell lower than the font keeps its full height.
QRect SheerTransparentTableViewCell::textRect(const QRect& cell, const QFont& font)
{
    const int needed = QFontMetrics(font).height();
    QRect r = cell.adjusted(1, 0, 0, 0);
    const int d = r.height() - needed;
    if (d > 0) {
        r.setTop(r.top() + d / 2);
        r.setHeight(needed);
    }
    return r;
}

void SheerTransparentTableViewCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's colour and the selection's gradient are the table's (paintEvent).
    const bool chosen = option.state & QStyle::State_Selected;
    painter->save();
    QRect content = option.rect;
    const QVariant check = index.data(Qt::CheckStateRole);
    if (check.isValid()) {
        QStyleOptionViewItem box = option;
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        const int size = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
        box.rect = QRect(content.x() + 4, content.y() + (content.height() - size) / 2, size, size);
        // The copied state may carry any of the three marks, so all are cleared before exactly one
        // is set.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        const auto state = static_cast<Qt::CheckState>(check.toInt());
        box.state |= state == Qt::Checked   ? QStyle::State_On
            : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                            : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
        // For a cell at x 0 the 14-point box covers 4 to 17 and the content goes on at 22;
        // textRect() adds one more point.
        content.setLeft(box.rect.right() + 5);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QFont font = uiFont(11);
        painter->setFont(font);
        painter->setPen(chosen ? QColor(Qt::white) : grey255(198));
        const QRect r = textRect(content, font);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width()));
    }
    painter->restore();
}

QSize SheerTransparentTableViewCell::sizeHint(
    const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Keeps a row at least two points higher than the font the cells are drawn in, whatever font
    // the option carries.
    s.setHeight(std::max(s.height(), QFontMetrics(uiFont(11)).height() + 2));
    return s;
}

void SheerTransparentTableViewCell::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The frame and margins would push the text inward, away from where paint() puts it.
        line->setFrame(false);
        line->setFont(uiFont(11));
        line->setTextMargins(0, 0, 0, 0);
        line->setContentsMargins(0, 0, 0, 0);
    }
    editor->setGeometry(textRect(option.rect, uiFont(11)));
}

} // namespace fm::look
