#pragma once
// LookFonts: the fonts of the look. The stored font names that windows, templates and
// projects carry ("Lucida Grande", the platform's system font) are data values; they are
// mapped once to a family this system installs (DejaVu Sans, from fonts-dejavu-core)
// with QFont::insertSubstitution, so a stored name keeps working unchanged.
//
// Sizes are given as the look measures them, in points of its layouts (one point = one
// device-independent pixel); uiFont converts them to Qt point sizes for the screen, so
// text keeps its size against the fixed layout whatever the desktop's DPI setting.
//
// Threads: installFontSubstitutions on the GUI thread before windows are made;
// uiFont on the GUI thread.

#include <QFont>
#include <QString>

namespace fm::look {

inline const QString kLookFamily = QStringLiteral("DejaVu Sans");
inline const QString kStoredTitleFamily = QStringLiteral("Lucida Grande");

void installFontSubstitutions();

// The system font of the look at `points` layout points.
QFont uiFont(double points, bool bold = false);
// A stored family name at `points` layout points (substituted as installed).
QFont uiFont(const QString& family, double points, bool bold = false);

} // namespace fm::look
