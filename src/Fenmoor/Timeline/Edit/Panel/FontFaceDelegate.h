#pragma once
// FontFaceDelegate: draws each entry of a font pop-up's open list in the font it names
// (at 11 points), so a person sees the faces while choosing; the pop-up itself keeps
// showing the chosen name in the normal face. A name the system does not have draws in
// the look's font.
//
// Threads: GUI thread only.

#include <QFont>
#include <QStyledItemDelegate>

class FontFaceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr double kEntryPoints = 11;
    // The face an entry is drawn in.
    static QFont entryFont(const QString& family);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
