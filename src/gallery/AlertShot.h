#pragma once
// An alert as the application's asker lays it out: icon, message, informative text (when
// there is one) and its buttons, the first (the default) rightmost. A real message box sizes itself apart at
// each scale, so the gallery lays the same parts out by hand at one fixed size.

#include "Fenmoor/Source/Control/Asker.h"
#include "gallery/Gallery.h"

#include <QSize>

namespace fm::gallery {

void shotAlert(Shots& shots, const QString& name, const AskRequest& request, QSize size);

} // namespace fm::gallery
