/*
 * Runs a window-modal colour dialog in a nested event loop; a cancelled one gives nullopt, which
 * no chosen colour can.
 */
#include "QtColorChooser.h"

#include <QColorDialog>

namespace fm {

std::optional<QColor> QtColorChooser::chooseColor(const QColor& initial, const QString& title)
{
    QColorDialog dialog(initial, parent_);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.selectedColor();
}

} // namespace fm
