#pragma once
// The settings panel of each kind, as the host makes them when no factory is given.
//
// Threads: GUI thread only.

#include "Fenmoor/Editors/OptionStack.h"

class OptionPanel;
class QWidget;

namespace fm::editors {

// The panel of `kind` with `parent`; the plain skeleton while a kind has none of its own.
OptionPanel* makeOptionPanel(PanelKind kind, QWidget* parent);

} // namespace fm::editors
