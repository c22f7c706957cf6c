/*
 * Turns a panel kind into a new widget of the class that builds its settings. The panel belongs to
 * the given parent in the usual Qt way; with a null parent the caller must delete it.
 */
#include "Fenmoor/Editors/OptionPanels.h"

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/FilterViewController.h"
#include "Fenmoor/Timeline/Edit/MaskViewController.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowViewController.h"
#include "Fenmoor/Timeline/Edit/TemplateViewController.h"
#include "Fenmoor/Timeline/Edit/TextMotionViewController.h"
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"
#include "Fenmoor/Timeline/Edit/TransitionViewController.h"

namespace fm::editors {

OptionPanel* makeOptionPanel(PanelKind kind, QWidget* parent)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added without a case.
    switch (kind) {
    case PanelKind::Motion:
        return new PhotoMotionViewController(parent);

    case PanelKind::Transition:
        return new TransitionViewController(parent);

    case PanelKind::Filter:
        return new FilterViewController(parent);

    case PanelKind::Mask:
        return new MaskViewController(parent);

    case PanelKind::Slideshow:
        return new SlideshowViewController(parent);

    case PanelKind::Background:
        return new SlideshowBGViewController(parent);

    case PanelKind::PhotoText:
        return new PhotoTextViewController(parent);

    case PanelKind::TextMotion:
        return new TextMotionViewController(parent);

    case PanelKind::NormalText:
        return new NormalTextViewController(parent);

    case PanelKind::Template:
        return new TemplateViewController(parent);
    }
    // The plain panel still reads its title and height from panelInfo, so a new kind needs an
    // entry there too.
    return new OptionPanel(kind, parent);
}

} // namespace fm::editors
