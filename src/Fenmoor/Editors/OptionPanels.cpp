#include "Fenmoor/Editors/OptionPanels.h"

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "Fenmoor/Timeline/Edit/TextMotionViewController.h"
#include "Fenmoor/Timeline/Edit/TransitionViewController.h"

namespace fm::editors {

OptionPanel* makeOptionPanel(PanelKind kind, QWidget* parent)
{
    switch (kind) {
    case PanelKind::Motion:
        return new PhotoMotionViewController(parent);

    case PanelKind::Transition:
        return new TransitionViewController(parent);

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
        return new TextMotionViewController(parent);

    case PanelKind::NormalText:
        break;

    case PanelKind::Template:
        break;
    }
    return new OptionPanel(kind, parent);
}

} // namespace fm::editors
