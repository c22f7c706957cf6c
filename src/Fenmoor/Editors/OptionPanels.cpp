#include "Fenmoor/Editors/OptionPanels.h"

#include "Fenmoor/Editors/OptionPanel.h"

namespace fm::editors {

OptionPanel* makeOptionPanel(PanelKind kind, QWidget* parent)
{
    switch (kind) {
    case PanelKind::Motion:
        break;

    case PanelKind::Transition:
        break;

    case PanelKind::Filter:
        break;

    case PanelKind::Mask:
        break;

    case PanelKind::Slideshow:
        break;

    case PanelKind::Background:
        break;

    case PanelKind::PhotoText:
        break;

    case PanelKind::TextMotion:
        break;

    case PanelKind::NormalText:
        break;

    case PanelKind::Template:
        break;
    }
    return new OptionPanel(kind, parent);
}

} // namespace fm::editors
