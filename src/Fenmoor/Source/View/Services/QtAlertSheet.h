#pragma once
// QtAlertSheet: the alert sheet of the running application: a window-modal QMessageBox
// opened on its parent (the export progress window) without a nested event loop, so the
// caller goes on at once and hears the answer later.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Control/AlertSheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QMessageBox;
class QAbstractButton;

namespace fm {

class QtAlertSheet : public AlertSheet {
public:
    explicit QtAlertSheet(QWidget* parent = nullptr)
        : parent_(parent)
    { }
    ~QtAlertSheet() override;
    void begin(const AskRequest& request, std::function<void(int)> ended) override;
    void setButtonEnabled(int index, bool enabled) override;

private:
    void end(int index);

    QPointer<QWidget> parent_;
    QPointer<QMessageBox> box_;
    QList<QPointer<QAbstractButton>> buttons_;
    std::function<void(int)> ended_;
};

} // namespace fm
