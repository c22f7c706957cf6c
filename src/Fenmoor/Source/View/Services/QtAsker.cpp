#include "QtAsker.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace fm {

namespace {

constexpr int kInformativeMinWidth = 340;

} // namespace

int QtAsker::ask(const AskRequest& request)
{
    QList<QAbstractButton*> buttons;
    const std::unique_ptr<QMessageBox> box
        = makeBox(request, parent_ ? parent_.data() : QApplication::activeWindow(), &buttons);
    box->exec();
    return static_cast<int>(buttons.indexOf(box->clickedButton()));
}

std::unique_ptr<QMessageBox> QtAsker::makeBox(
    const AskRequest& request, QWidget* parent, QList<QAbstractButton*>* buttonsOut)
{
    auto owned = std::make_unique<QMessageBox>(parent);
    QMessageBox& box = *owned;
    box.setIcon(request.style == AskStyle::Critical    ? QMessageBox::Critical
            : request.style == AskStyle::Informational ? QMessageBox::Information
                                                       : QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(request.message);
    box.setInformativeText(request.informative);
    // A short message would make the box as narrow as its first line, and the smaller
    // text (a file's name, a folder) would then break every few words.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setMinimumWidth(kInformativeMinWidth);
    }
    const QStringList titles
        = request.buttons.isEmpty() ? QStringList {QStringLiteral("OK")} : request.buttons;
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first button accepts; a "Cancel" rejects (and answers Escape); the rest are
        // the other choices.
        const bool cancel = titles[i] == QStringLiteral("Cancel");
        const auto role = i == 0 ? QMessageBox::AcceptRole
            : cancel             ? QMessageBox::RejectRole
                                 : QMessageBox::NoRole;
        QPushButton* b = box.addButton(titles[i], role);
        b->setAccessibleName(titles[i]);
        buttons.push_back(b);
        if (cancel) {
            box.setEscapeButton(b);
        }
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    if (!box.escapeButton()) {
        box.setEscapeButton(buttons.back());
    }
    if (buttonsOut) {
        *buttonsOut = buttons;
    }
    return owned;
}

} // namespace fm
