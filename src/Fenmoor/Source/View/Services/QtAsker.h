#pragma once
// QtAsker: the asker of the running application, over QMessageBox. Alerts are modal to
// their parent window (a sheet-like window-modal box when a parent is given).
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/Asker.h"

#include <QPointer>
#include <QWidget>

namespace fm {

class QtAsker : public Asker {
public:
    explicit QtAsker(QWidget* parent = nullptr)
        : parent_(parent)
    { }
    int ask(const AskRequest& request) override;

private:
    QPointer<QWidget> parent_;
};

} // namespace fm
