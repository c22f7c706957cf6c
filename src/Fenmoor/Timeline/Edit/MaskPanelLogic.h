#pragma once
// MaskPanelLogic: the mask panel's four pixel fields (x, y, width, height) over the
// output frame W x H, without widgets. The fields count from the top-left, as every
// coordinate field of this desktop does, while the item keeps its fractions measured
// from the bottom-left (the renderer's and the stored projects' convention): y is the
// distance of the rectangle's top from the frame's top, H x (1 - dY - dHeight). The
// fields show the values with no decimals. When a field's editing ends its number is cut
// to the frame, and its partner gives way so the rectangle stays inside: a position
// shrinks the size (x with width, y with height), a size moves the position. The
// numbers are compared as the fields print them, in whole pixels. A text the numeric
// rules refuse comes back as it was and its partner is left alone.
//
// Threads: GUI thread (plain functions).

#include <QSizeF>
#include <QString>

#include <array>

class MaskItem;

namespace fm::panel {

class MaskPanelLogic {
public:
    enum Field { X = 0, Y = 1, Width = 2, Height = 3 };
    using Texts = std::array<QString, 4>;

    // The fields of the item at `size`; a null item counts as the whole frame.
    static Texts textsOf(const MaskItem* item, const QSizeF& size);
    // The fields after `field` ended editing with the text it holds in `texts`;
    // `saved` is the text it held when editing began.
    static Texts endField(Field field, Texts texts, const QString& saved, const QSizeF& size);
    // Writes the fields as fractions of `size`; nothing (false) while a side is not
    // above 0.
    static bool write(MaskItem& item, const Texts& texts, const QSizeF& size);
    // "W x H", cut to whole numbers.
    static QString sizeText(const QSizeF& size);
};

} // namespace fm::panel
