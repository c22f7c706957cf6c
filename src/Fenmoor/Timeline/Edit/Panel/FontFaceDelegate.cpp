/*
 * Gives each list entry the font named by its display text, and every row the same height.
 */
#include "Fenmoor/Timeline/Edit/Panel/FontFaceDelegate.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"

QFont FontFaceDelegate::entryFont(const QString& family)
{
    return fm::look::uiFont(family, kEntryPoints);
}

void FontFaceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->font = entryFont(index.data(Qt::DisplayRole).toString());
    // The option keeps its metrics apart from its font, so without this the text would be measured
    // in the old face.
    option->fontMetrics = QFontMetrics(option->font);
}

QSize FontFaceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kEntryHeight);
}
