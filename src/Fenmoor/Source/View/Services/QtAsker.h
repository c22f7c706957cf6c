#pragma once
// QtAsker: the asker of the running application, over QMessageBox. Alerts are modal to
// their parent window (a sheet-like window-modal box when a parent is given).
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/Asker.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QMessageBox;

namespace fm {

class QtAsker : public Asker {
public:
    explicit QtAsker(QWidget* parent = nullptr)
        : parent_(parent)
    { }
    int ask(const AskRequest& request) override;
    // The message box ask() shows, with its buttons in the request's order (the
    // gallery shows it as it is).
    static std::unique_ptr<QMessageBox> makeBox(
        const AskRequest& request, QWidget* parent, QList<QAbstractButton*>* buttons = nullptr);

private:
    QPointer<QWidget> parent_;
};

} // namespace fm
