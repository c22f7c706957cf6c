/*
 * Runs a modal question for a name and hands back the answer as an optional. Each edit copies the
 * text to strName_ and decides whether Done can be pressed. The buttons record the outcome in
 * bDone_ and end exec(), after which SheetMotionNameAsker reads both.
 */
#include "MotionNameWindowController.h"

#include "Fenmoor/Source/View/Look/SheerStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

MotionNameWindowController::MotionNameWindowController(QWidget* parent)
    : QDialog(parent)
    , edtName_(new QLineEdit(this))
    , btnDone_(new QPushButton(tr("Done"), this))
{
    setWindowTitle(tr("Save Motion"));
    setWindowModality(Qt::WindowModal);
    auto* label = new QLabel(tr("Name of the motion:"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    edtName_->setAccessibleName(tr("Motion name"));
    btnDone_->setDefault(true);
    btnDone_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(btnDone_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edtName_);
    layout->addLayout(buttons);
    setFixedWidth(300);
    connect(edtName_, &QLineEdit::textChanged, this, [this](const QString& text) {
        strName_ = text;
        btnDone_->setEnabled(!text.isEmpty());
    });
    connect(btnDone_, &QPushButton::clicked, this, [this] {
        bDone_ = true;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        bDone_ = false;
        reject();
    });
}

void MotionNameWindowController::startRunningSheetOn(QWidget* window)
{
    edtName_->clear();
    // Set by hand because clear() on an already empty field emits no textChanged.
    btnDone_->setEnabled(false);
    strName_.clear();
    // Starts as not confirmed, so leaving with Escape, which bypasses the Cancel handler, also
    // counts as cancelled.
    bDone_ = false;
    if (window && window->window() != this) {
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget.
        setParent(window->window(), windowFlags());
    }
    edtName_->setFocus();
    exec();
    hide();
}

std::optional<QString> SheetMotionNameAsker::askMotionName(QWidget* parent)
{
    MotionNameWindowController sheet(parent ? parent->window() : nullptr);
    sheet.startRunningSheetOn(parent);
    if (!sheet.bDone() || sheet.strName().isEmpty()) {
        return std::nullopt;
    }
    return sheet.strName();
}
