#pragma once
// OutputSizeMenuLogic: the items of the output-size pop-up. Item 0 opens the custom
// size sheet; items 1 to 8 are the preset sizes, titled "%d*%d" (width, "*", height). A
// size that no item carries is inserted at index 1 the first time (ten items) and
// retitles item 1 afterwards, so at most one custom size is listed, right after the
// custom entry.
//
// A title is a size only when it splits at "*" into exactly two positive integers;
// anything else (a zero, a sign, a fraction, a word) leaves the output size as it was,
// since every aspect computation divides by it.
//
// Threads: any (plain values).

#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace fm {

class OutputSizeMenuLogic {
public:
    static inline const QString kCustomEntry = QStringLiteral("Custom Size...");
    static constexpr int kPresetMenuItems = 9;

    OutputSizeMenuLogic();

    // "%d*%d" of the size truncated to integers.
    static QString titleFor(const QSizeF& size);
    // The size a title names, or none.
    static std::optional<QSize> parseTitle(const QString& title);

    const QStringList& titles() const { return titles_; }
    int selectedIndex() const { return selected_; }
    // Puts the size's title in the menu (as above) and selects it; returns its index.
    int flushExportSize(const QSizeF& size);

private:
    QStringList titles_;
    int selected_ = 1;
};

} // namespace fm
