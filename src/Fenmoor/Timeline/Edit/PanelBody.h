#pragma once
// The body of an option panel that brings its own controls: the skeleton's body with
// the "settings to come" text it shows until then put away, and the controls let go of
// the panel before it is destroyed.
//
// Threads: GUI thread only.

#include "Fenmoor/Editors/OptionPanel.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QLabel>

namespace fm::editors {

// Call before adding the panel's own labels to the body.
inline QWidget* clearPanelBody(OptionPanel* panel)
{
    QWidget* body = panel->vBackgroundView();
    for (QLabel* label : body->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        label->hide();
    }
    return body;
}

// Called first in a panel's destructor: its controls' signals no longer reach it. A
// field that has the focus when its window goes ends its editing during the base
// class's destruction, when the panel's own state is already gone.
inline void detachPanelControls(OptionPanel* panel)
{
    for (QObject* child : panel->findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, panel, nullptr);
    }
}

} // namespace fm::editors
