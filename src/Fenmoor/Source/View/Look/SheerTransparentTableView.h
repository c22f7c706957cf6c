#pragma once
// SheerTransparentTableView: the look's table: rows in translucent dark greys (white
// levels 0.13 and 0.16 at alpha 0.855, alternating while alternating rows are on, the
// stripes continuing below the last row), nothing at all behind the rows while they are
// off, and a chosen row filled with a gradient from white level 1/3 at its top to 70/255
// at its bottom (alpha 0.855) in place of the row colour, one point short of the next
// row. Its cells are drawn by SheerTransparentTableViewCell: light 11-point text,
// vertically centred. Check boxes in it use the look's box images and a plain font.
//
// Threads: GUI thread only.

#include <QStyledItemDelegate>
#include <QTableView>

namespace fm::look {

class SheerTransparentTableView : public QTableView {
    Q_OBJECT
public:
    explicit SheerTransparentTableView(QWidget* parent = nullptr);

    static QColor rowColor();
    static QColor altRowColor();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The cell of the transparent table: white text while its row is chosen, else white
// level 198/255, in the 11-point system font, one point in from the left and centred
// vertically; the editor is laid exactly over the centred text, so it does not jump.
class SheerTransparentTableViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The rectangle of the text in a cell rectangle: centred vertically when the cell is
    // taller than the text needs.
    static QRect textRect(const QRect& cell, const QFont& font);
};

} // namespace fm::look
