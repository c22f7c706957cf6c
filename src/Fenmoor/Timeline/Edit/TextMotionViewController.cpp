/*
 * Shows the state of logic_ in a pop-up and a set of timing rows, and passes the person's changes
 * back to it. After a start, a pick or a switch to custom, showValues refreshes the controls from
 * the logic, so they hold no state of their own that counts. Text typed in a timing field enters
 * the logic when that field's editing ends, which has to happen before the logic writes to the
 * motion.
 */
#include "TextMotionViewController.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Edit/MotionTimingControls.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace fm::panel;

TextMotionViewController::TextMotionViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::TextMotion, parent)
{
    QWidget* body = vBackgroundView();
    lblType_ = makeLabel(tr("Motion"), body);
    ppBtnMotionType_ = new QComboBox(body);
    fm::look::setVariant(ppBtnMotionType_, fm::look::SheerVariant::PopUp2);
    ppBtnMotionType_->setAccessibleName(tr("Motion type"));
    ppBtnMotionType_->setFocusPolicy(Qt::NoFocus);
    timing_ = new MotionTimingControls(logic_.timing(), body);
    for (QLineEdit* field : {timing_->edtDuraion(), timing_->edtFadeInDuration(),
             timing_->edtFadeOutDuration(), timing_->edtMotionEndAt()}) {
        watchNumericField(field);
    }
    // QComboBox emits activated for the person's picks and not for setCurrentIndex, so showValues
    // cannot set off a choice. A pick of the entry already shown does arrive; choose filters it
    // out.
    connect(ppBtnMotionType_, &QComboBox::activated, this, &TextMotionViewController::typeChosen);
    showValues();
    layoutControls();
}

void TextMotionViewController::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item)
{
    OptionPanel::startEdittingPhotoLineItem(item);
    if (isEditting()) {
        logic_.startEditting(item);
    }
    showValues();
}

void TextMotionViewController::endEditting()
{
    // Field text is ignored once the logic has let its motion go, so the fields end first, then
    // the logic writes the timing.
    endFieldEditing();
    logic_.endEditting();
    OptionPanel::endEditting();
}

void TextMotionViewController::becomeCustomMotion()
{
    logic_.becomeCustomMotion();
    showValues();
}

void TextMotionViewController::previewMotionInMotionCrop()
{
    // A number still being typed belongs in the preview, so it is taken in before the timing is
    // written.
    endFieldEditing();
    logic_.previewMotionInMotionCrop();
}

void TextMotionViewController::showValues()
{
    const QSignalBlocker quiet(ppBtnMotionType_);
    QStringList shown;
    for (int i = 0; i < ppBtnMotionType_->count(); ++i) {
        shown << ppBtnMotionType_->itemText(i);
    }
    // The list is rebuilt only when the titles differ. This must come before setCurrentIndex, as
    // position 2 exists only while the custom title is listed.
    if (shown != logic_.titles()) {
        ppBtnMotionType_->clear();
        ppBtnMotionType_->addItems(logic_.titles());
    }
    ppBtnMotionType_->setCurrentIndex(logic_.motionIndex());
    timing_->showValues();
}

void TextMotionViewController::typeChosen(int index)
{
    const std::optional<QString> title = logic_.choose(index);
    // Choosing may have removed the custom title, and a refused choice must put the pop-up back on
    // the held position. The delegate comes after, since it may start this panel again.
    showValues();
    if (title && oDelegate()) {
        oDelegate()->updateTextMotionName(*title);
    }
}

void TextMotionViewController::controlTextDidEndEditing(QLineEdit* field, const QString& savedText)
{
    MotionTimeField which;
    if (!logic_.isEditting() || !timing_->fieldOf(field, &which)) {
        return;
    }
    logic_.timing().textDidEndEditing(which, field->text(), savedText);
    timing_->showValues();
}

void TextMotionViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

void TextMotionViewController::layoutControls()
{
    const QRect area = bodyContentRect();
    lblType_->setGeometry(area.left(), area.top(), kLabelWidth, kRowHeight);
    // One pixel higher and two taller than the label, so both stay centred on the same row.
    ppBtnMotionType_->setGeometry(
        area.left() + kLabelWidth, area.top() - 1, std::min(150, area.width() - kLabelWidth), kRowHeight + 2);
    timing_->layoutRows(area.left(), area.top() + kRowHeight + kRowSpacing + 2, area.width(), 0);
}
