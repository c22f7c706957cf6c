#pragma once
// FontFaceDelegate: draws each entry of a font pop-up's open list in the font it names
// (at 11 points), so a person sees the faces while choosing; the pop-up itself keeps
// showing the chosen name in the normal face. A name the system does not have draws in
// the look's font. Every entry is one row of kEntryHeight, whatever its face's own
// height, so the list is as high on every machine.
//
// Threads: GUI thread only.

#include <QFont>
#include <QStyledItemDelegate>

class FontFaceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr double kEntryPoints = 11;
    // A row, in device-independent pixels.
    static constexpr int kEntryHeight = 20;
    // The face an entry is drawn in.
    static QFont entryFont(const QString& family);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
