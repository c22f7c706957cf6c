#pragma once
// QtColorChooser: the colour chooser of the running application, over QColorDialog
// (window modal over its parent).
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/ColorChooser.h"

#include <QPointer>
#include <QWidget>

namespace fm {

class QtColorChooser : public ColorChooser {
public:
    explicit QtColorChooser(QWidget* parent = nullptr)
        : parent_(parent)
    { }
    std::optional<QColor> chooseColor(const QColor& initial, const QString& title) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace fm
