/*
 * Asks one question at a time in a window-modal message box and reports the pressed button's index
 * to a callback. begin() opens the box without blocking; its finished signal leads to end(), which
 * forgets the box and then calls back.
 */
#include "QtAlertSheet.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace fm {

QtAlertSheet::~QtAlertSheet()
{
    // A destroyed sheet reports no answer. The box outlives it until the deferred deletion, so its
    // connections, which hold this sheet, are cut first.
    ended_ = nullptr;
    if (box_) {
        box_->disconnect();
        box_->deleteLater();
    }
}

void QtAlertSheet::end(int index)
{
    if (box_) {
        box_->deleteLater();
    }
    box_.clear();
    buttons_.clear();
    // State is cleared and the callback moved out before the call, so it runs once and may itself
    // call begin().
    if (auto ended = std::move(ended_)) {
        ended_ = nullptr;
        ended(index);
    }
}

void QtAlertSheet::begin(const AskRequest& request, std::function<void(int)> ended)
{
    // A question still open is answered with -1 before its callback is replaced.
    end(-1);
    ended_ = std::move(ended);
    auto* box = new QMessageBox(parent_ ? parent_.data() : QApplication::activeWindow());
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(request.style == AskStyle::Critical   ? QMessageBox::Critical
            : request.style == AskStyle::Informational ? QMessageBox::Information
                                                       : QMessageBox::Warning);
    box->setWindowTitle(QApplication::applicationDisplayName());
    box->setText(request.message);
    box->setInformativeText(request.informative);
    const QStringList titles
        = request.buttons.isEmpty() ? QStringList {QStringLiteral("OK")} : request.buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const bool cancel = titles[i] == QStringLiteral("Cancel");
        QPushButton* b = box->addButton(titles[i],
            i == 0       ? QMessageBox::AcceptRole
                : cancel ? QMessageBox::RejectRole
                         : QMessageBox::NoRole);
        b->setAccessibleName(titles[i]);
        buttons_.push_back(b);
        if (cancel) {
            box->setEscapeButton(b);
        }
    }
    box_ = box;
    QObject::connect(box, &QMessageBox::finished, box, [this, box](int) {
        // Ignores a box that has since been replaced or ended.
        if (box_ != box) {
            return;
        }
        int index = -1;
        for (qsizetype i = 0; i < buttons_.size(); ++i) {
            if (buttons_[i] && buttons_[i] == box->clickedButton()) {
                index = static_cast<int>(i);
            }
        }
        end(index);
    });
    box->open();
}

void QtAlertSheet::setButtonEnabled(int index, bool enabled)
{
    // The list is empty while no box is open, so such calls do nothing.
    if (index >= 0 && index < buttons_.size() && buttons_[index]) {
        buttons_[index]->setEnabled(enabled);
    }
}

} // namespace fm
