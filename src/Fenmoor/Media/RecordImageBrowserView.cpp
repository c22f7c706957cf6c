#include "RecordImageBrowserView.h"

#include "RecordDragRule.h"

#include <QApplication>
#include <QDrag>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Tiles laid out at a time: a batch takes a few milliseconds.
constexpr int kLayoutBatch = 2000;

// A tile of the grid's size whatever its picture: the picture is fitted into the icon
// size (a thumbnail larger than it would cover the name and reach past the tile).
class TileDelegate : public QStyledItemDelegate {
public:
    explicit TileDelegate(QListView* view)
        : QStyledItemDelegate(view)
        , view_(view)
    { }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize grid = view_->gridSize();
        if (!grid.isValid()) {
            return QStyledItemDelegate::sizeHint(option, index);
        }
        // A small gap between tiles, where a press starts the rubber band.
        return grid - QSize(4, 4);
    }

    // A tile without a picture that says why (kNoteRole) has the words in its picture's
    // place, in a frame of the picture's size.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QString note = index.data(RecordImageBrowserView::kNoteRole).toString();
        if (note.isEmpty()) {
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect area
            = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget).adjusted(2, 2, -2, -2);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor frame = opt.palette.color(QPalette::Text);
        frame.setAlphaF(0.35);
        painter->setPen(QPen(frame, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->setPen(opt.palette.color(QPalette::PlaceholderText));
        painter->drawText(area.adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap, note);
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationSize = view_->iconSize();
        option->textElideMode = Qt::ElideMiddle;
        // Laid out as a tile with a picture, whose place the words take.
        if (!option->features.testFlag(QStyleOptionViewItem::HasDecoration)
            && !index.data(RecordImageBrowserView::kNoteRole).toString().isEmpty()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }

private:
    QListView* view_;
};

} // namespace

RecordImageBrowserView::RecordImageBrowserView(QWidget* parent)
    : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(fm::media::RecordDragRule::defaultAction());
    setAccessibleName(QStringLiteral("Recordings"));
    setItemDelegate(new TileDelegate(this));
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
}

void RecordImageBrowserView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    reckonShownRows();
}

void RecordImageBrowserView::reckonShownRows()
{
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    std::pair<int, int> shown {0, -1};
    if (count > 0) {
        // Rows are laid out in their order, so the shown ones are a run: the first whose
        // tile reaches into the viewport, to the last that starts inside it. A row not
        // laid out yet counts as below.
        const QRect area = viewport()->rect();
        const auto rectOf = [&](int row) { return visualRect(model()->index(row, 0, rootIndex())); };
        int low = 0;
        int high = count;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            const QRect r = rectOf(mid);
            if (r.isValid() && r.bottom() < area.top()) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        const int first = low;
        high = count;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            const QRect r = rectOf(mid);
            if (r.isValid() && r.top() <= area.bottom()) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        shown = {first, low - 1};
    }
    if (shown != shown_) {
        shown_ = shown;
        emit shownRowsChanged(shown.first, shown.second);
    }
}

QStringList RecordImageBrowserView::selectedPaths() const
{
    QModelIndexList indexes = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList {};
    std::sort(indexes.begin(), indexes.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& i : indexes) {
        const QString p = i.data(kPathRole).toString();
        if (!p.isEmpty()) {
            paths.push_back(p);
        }
    }
    return paths;
}

void RecordImageBrowserView::startDrag(Qt::DropActions)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty()) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(fm::media::RecordDragRule::mimeDataForFiles(paths));
    const QModelIndex first = selectionModel()->selectedIndexes().value(0);
    const QIcon icon = first.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        drag->setPixmap(icon.pixmap(iconSize(), devicePixelRatioF()));
    }
    // Unlike QListView's own drag, a move removes nothing here.
    const Qt::DropAction action = drag->exec(
        fm::media::RecordDragRule::supportedActions(), fm::media::RecordDragRule::defaultAction());
    emit dragFinished(action);
}
