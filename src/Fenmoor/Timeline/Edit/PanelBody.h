#pragma once
// The body of an option panel that brings its own controls: the skeleton's body with
// the "settings to come" text it shows until then put away.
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

} // namespace fm::editors
