/*
 * Runs both size fields through one cycle: gaining focus stores the text as the fallback, and
 * ending the edit checks it and, on failure, puts the fallback back. Apply runs the same check on
 * both fields and learns of a failure through inputError_, since the check returns nothing.
 * initExportInterface gives the fields their first texts and fallbacks, so it comes before the
 * sheet is opened.
 */
#include "Fenmoor/Source/ExportController/CustomExportSizeWndController.h"

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/ExportController/CustomExportSizeRules.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using fm::exporting::CustomExportSizeRules;

CustomExportSizeWndController::CustomExportSizeWndController(fm::Asker& asker, QWidget* parent)
    : QDialog(parent)
    , asker_(asker)
{
    setWindowTitle(kWindowTitle);
    setWindowModality(Qt::WindowModal);
    setFixedSize(300, 150);
    // Over its owner at every opening, at the same place.
    fm::keepOverOwner(this);

    width_ = new QLineEdit(this);
    width_->setAccessibleName(QStringLiteral("Width"));
    height_ = new QLineEdit(this);
    height_->setAccessibleName(QStringLiteral("Height"));
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    apply_->setAccessibleName(QStringLiteral("Apply the size"));
    // Return in a field therefore presses Apply, besides ending that field's edit.
    apply_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Width:"), width_);
    form->addRow(QStringLiteral("Height:"), height_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setTabOrder(width_, height_);
    setTabOrder(height_, cancel_);
    setTabOrder(cancel_, apply_);

    for (QLineEdit* field : {width_, height_}) {
        // QLineEdit has a signal for the end of an edit but none for gaining focus, so the start
        // is caught by the event filter.
        field->installEventFilter(this);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
    }
    connect(apply_, &QPushButton::clicked, this, &CustomExportSizeWndController::exportSizeSetApply);
    connect(cancel_, &QPushButton::clicked, this, &CustomExportSizeWndController::exportSizeSetCancel);
}

CustomExportSizeWndController::Field& CustomExportSizeWndController::fieldOf(QLineEdit* field)
{
    // Whatever is not the width field is taken for the height field, so pass only these two.
    return field == width_ ? widthField_ : heightField_;
}

void CustomExportSizeWndController::initExportInterface(const QSizeF& size)
{
    // The cast cuts off fractions: 719.6 is shown as 719.
    const QString w = QString::asprintf("%d", static_cast<int>(size.width()));
    const QString h = QString::asprintf("%d", static_cast<int>(size.height()));
    width_->setText(w);
    height_->setText(h);
    // The given text is both the fallback and the text already found good, so a field left
    // untouched is not put through the rules.
    widthField_ = {w, w};
    heightField_ = {h, h};
    inputError_ = false;
}

QSizeF CustomExportSizeWndController::getExportSize() const
{
    // Reads the texts as they stand; toInt gives 0 for one that is not a number. After Apply has
    // closed the sheet both have passed the check or were left as given.
    return QSizeF(width_->text().toInt(), height_->text().toInt());
}

void CustomExportSizeWndController::controlTextDidBeginEditing(QLineEdit* field)
{
    fieldOf(field).strTemp_ = field->text();
}

void CustomExportSizeWndController::controlTextDidEndEditing(QLineEdit* field)
{
    Field& f = fieldOf(field);
    const QString text = field->text();
    if (text == f.checked) {
        return; // already found good (editingFinished and focus-out both end an edit)
    }
    const CustomExportSizeRules::Check check = CustomExportSizeRules::check(text);
    if (check.result == CustomExportSizeRules::Result::Valid) {
        f.checked = text;
        return;
    }
    asker_.alert(check.alertTitle, CustomExportSizeRules::kMessage);
    // Tells exportSizeSetApply, which may be the caller, to stay open.
    inputError_ = true;
    field->setText(f.strTemp_);
    // The restored text counts as good, so the next end of this edit raises no second alert. For
    // example, 640 changed to 641 fails as no multiple of 4, and 640 returns as both text and
    // checked.
    f.checked = f.strTemp_;
}

void CustomExportSizeWndController::exportSizeSetApply()
{
    // A failure left from an earlier edit would otherwise keep the sheet open even with good
    // values.
    inputError_ = false;
    // A field still being edited ends its editing here and is checked.
    controlTextDidEndEditing(width_);
    // Runs even when the width failed, so one Apply can report both fields.
    controlTextDidEndEditing(height_);
    if (!inputError_) {
        hide();
        done(kApplied);
    }
}

void CustomExportSizeWndController::exportSizeSetCancel()
{
    hide();
    done(kCancelled);
}

// Escape and the window's close button arrive here. QDialog's own reject would finish with 0,
// which is kApplied, and the caller would take a dismissed sheet for an applied size.
void CustomExportSizeWndController::reject()
{
    exportSizeSetCancel();
}

bool CustomExportSizeWndController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && (watched == width_ || watched == height_)) {
        controlTextDidBeginEditing(static_cast<QLineEdit*>(watched));
    }
    // The focus event is only observed: it is passed on, so the field still handles it.
    return QDialog::eventFilter(watched, event);
}
