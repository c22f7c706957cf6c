#pragma once
// ColorChooser: the colour picker behind one interface, so that tests choose in the
// person's place (tests/support/widgets/ui_fakes.h). The real form is
// fm::QtColorChooser (Source/View), over QColorDialog.
//
// Threads: GUI thread only.

#include <QColor>
#include <QString>

#include <optional>

namespace fm {

class ColorChooser {
public:
    virtual ~ColorChooser() = default;
    // The chosen colour, or nothing when the person cancelled.
    virtual std::optional<QColor> chooseColor(const QColor& initial, const QString& title) = 0;
};

} // namespace fm
