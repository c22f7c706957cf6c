/*
 * Connects the motion controls to logic_ and shows its state again after each action. A chosen,
 * saved or deleted motion ends in report(), which refreshes the controls and then hands the record
 * to the delegate. When the named motions change, updateKenBurns has to run before showValues,
 * which finds the selection by its text in the pop-up. Typed times live in the logic's timing
 * object, so field editing is ended before the steps that write them into the motion.
 */
#include "PhotoMotionViewController.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"
#include "Fenmoor/Timeline/Edit/MaxHelpViewController.h"
#include "Fenmoor/Timeline/Edit/MotionNameWindowController.h"
#include "Fenmoor/Timeline/Edit/MotionTimingControls.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

using namespace fm::panel;

namespace {

QPushButton* makeButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    fm::look::setVariant(button, fm::look::SheerVariant::Button2);
    // Without focus a click leaves the cursor in the text field, so it does not end that field's
    // editing; the actions that need the typed value call endFieldEditing themselves.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PhotoMotionViewController::PhotoMotionViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Motion, parent)
    , sheetAsker_(std::make_unique<SheetMotionNameAsker>())
{
    QWidget* body = vBackgroundView();
    // The controls work on the logic's own timing object, not on a copy, so both sides see the
    // same times.
    timing_ = new MotionTimingControls(logic_.timing(), body);
    for (QLineEdit* field : {timing_->edtDuraion(), timing_->edtFadeInDuration(),
             timing_->edtFadeOutDuration(), timing_->edtMotionEndAt()}) {
        watchNumericField(field);
    }
    lblMotion_ = makeLabel(tr("Motion"), body);
    ppBtnMotion_ = new QComboBox(body);
    fm::look::setVariant(ppBtnMotion_, fm::look::SheerVariant::PopUp2);
    ppBtnMotion_->setAccessibleName(tr("Motion"));
    ppBtnMotion_->setFocusPolicy(Qt::NoFocus);
    btnSave_ = makeButton(tr("Save"), body);
    btnDelete_ = makeButton(tr("Delete"), body);
    btnMax_ = new QCheckBox(tr("Max"), body);
    fm::look::setVariant(btnMax_, fm::look::SheerVariant::Checkbox);
    btnMax_->setFocusPolicy(Qt::NoFocus);
    btnMaxHelp_ = makeButton(QStringLiteral("?"), body);
    btnMaxHelp_->setAccessibleName(tr("What Max does"));
    btnApplyMotionToAll_ = makeAllButton(kAskApplyMotionToAll, body);
    btnApplyMotionDurationToAll_
        = makeAllButton(tr("Would you like to apply the motion duration to all?"), body);
    btnApplyMaxToAll_ = makeAllButton(kAskApplyMotionMaxToAll, body);
    vCtrlMaxHelper_ = new MaxHelpViewController(this);

    // activated comes only from the person's choice, not from setCurrentIndex, so showing a
    // selection does not choose it again.
    connect(ppBtnMotion_, &QComboBox::activated, this, &PhotoMotionViewController::motionChosen);
    connect(btnSave_, &QPushButton::clicked, this, &PhotoMotionViewController::saveMotion);
    connect(btnDelete_, &QPushButton::clicked, this, &PhotoMotionViewController::deleteMotion);
    connect(btnMax_, &QCheckBox::clicked, this, [this](bool on) {
        if (logic_.maxChange(on) && oDelegate()) {
            oDelegate()->updatePhotoMotionMax();
        }
        // Run even when nothing changed: the click has already flipped the box, and this sets it
        // back to what the clip holds.
        showValues();
    });
    connect(btnMaxHelp_, &QPushButton::clicked, this, &PhotoMotionViewController::maxHelp);
    connect(btnApplyMotionToAll_, &QPushButton::clicked, this, &PhotoMotionViewController::applyMotionToAll);
    connect(btnApplyMotionDurationToAll_, &QPushButton::clicked, this,
        &PhotoMotionViewController::applyMotionDurationToAll);
    connect(btnApplyMaxToAll_, &QPushButton::clicked, this, &PhotoMotionViewController::applyMaxToAll);
    // The pop-up is filled first, because showValues looks the selected title up in it.
    updateKenBurns();
    showValues();
    layoutControls();
}

PhotoMotionViewController::~PhotoMotionViewController() = default;

// Rebuilding loses the current selection, so a call to showValues or report has to follow.
void PhotoMotionViewController::updateKenBurns()
{
    const QSignalBlocker quiet(ppBtnMotion_);
    ppBtnMotion_->clear();
    ppBtnMotion_->addItems(kenBurns_.standardNames());
    // The separator takes an index of its own: with 3 standard and 2 user names, the standard ones
    // are 0 to 2, the separator 3, the user's 4 and 5, and "Custom" 6. This is why motions are
    // looked up by text and not by index.
    ppBtnMotion_->insertSeparator(ppBtnMotion_->count());
    ppBtnMotion_->addItems(kenBurns_.userNames());
    ppBtnMotion_->addItem(kMotionCustomName);
}

void PhotoMotionViewController::showValues()
{
    {
        const QSignalBlocker quiet(ppBtnMotion_);
        // A title that is not in the pop-up gives -1, which leaves it with no selection.
        ppBtnMotion_->setCurrentIndex(ppBtnMotion_->findText(logic_.selectedTitle()));
    }
    timing_->showValues();
    btnSave_->setEnabled(logic_.bIsSavable());
    btnDelete_->setEnabled(logic_.bIsDeletable());
    // setChecked does not emit clicked, so this does not run the Max action.
    btnMax_->setChecked(logic_.maxOn());
}

void PhotoMotionViewController::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item)
{
    OptionPanel::startEdittingPhotoLineItem(item);
    // The base class decides whether the item is taken; the logic gets it only then.
    if (isEditting()) {
        logic_.startEditting(item);
    }
    showValues();
}

void PhotoMotionViewController::endEditting()
{
    // First, while the logic still has its clip: controlTextDidEndEditing ignores a field once
    // editing is over, and logic_.endEditting writes the times into the motion.
    endFieldEditing();
    logic_.endEditting();
    OptionPanel::endEditting();
    showValues();
}

void PhotoMotionViewController::becomeCustomMotion()
{
    logic_.becomeCustomMotion();
    showValues();
}

void PhotoMotionViewController::previewMotionInMotionCrop()
{
    endFieldEditing();
    logic_.previewMotionInMotionCrop();
}

void PhotoMotionViewController::report(const std::optional<QVariantMap>& record)
{
    // The controls are refreshed before the delegate is called, and also when there is no record,
    // so that a pop-up choice that was not taken is put back.
    showValues();
    if (record && oDelegate()) {
        oDelegate()->updatePhotoMotionDic(*record);
    }
}

void PhotoMotionViewController::motionChosen(int index)
{
    report(logic_.motionChange(ppBtnMotion_->itemText(index)));
}

void PhotoMotionViewController::saveMotion()
{
    if (!logic_.isEditting()) {
        return;
    }
    // An asker that was set takes the place of the panel's own sheet.
    MotionNameAsker* asker = nameAsker_ ? nameAsker_ : sheetAsker_.get();
    const std::optional<QString> name = asker->askMotionName(this);
    // Tested again after the question, since editing may have ended while the name was being
    // asked.
    if (!name || !logic_.isEditting()) {
        return;
    }
    const std::optional<QVariantMap> record = logic_.saveMotion(*name);
    if (record) {
        // The new name has to be in the pop-up before report() selects it.
        updateKenBurns();
    } else {
        tellSettingsError(tr("The motion \u201c%1\u201d could not be saved.").arg(*name));
    }
    report(record);
}

void PhotoMotionViewController::deleteMotion()
{
    // Read before the deletion, which moves the selection to "Custom"; the message needs the old
    // name.
    const QString name = logic_.selectedTitle();
    const std::optional<QVariantMap> record = logic_.deleteMotion();
    if (record) {
        updateKenBurns();
    } else {
        tellSettingsError(tr("The motion \u201c%1\u201d could not be deleted.").arg(name));
    }
    report(record);
}

void PhotoMotionViewController::tellSettingsError(const QString& message)
{
    const QString why = kenBurns_.lastError();
    // No reason means there is no settings error to tell, as when the action did nothing for want
    // of a clip.
    if (why.isEmpty() || !services().asker) {
        return;
    }
    services().asker->alert(message, why + tr(" Your saved motions stay as they were."));
}

void PhotoMotionViewController::setServices(const EditorUiServices& services)
{
    OptionPanel::setServices(services);
    if (kenBurns_.readNotes().isEmpty() || toldReadNotes_ || !services.asker) {
        return;
    }
    // Set before the alert is queued, so a second setServices call does not queue another.
    toldReadNotes_ = true;
    // Once the window is up: the motions are read while it is being built.
    QTimer::singleShot(0, this, [this] {
        // The asker is fetched when the timer fires, as the services may have been replaced by
        // then. With the panel as the timer's context, nothing runs if it is destroyed first.
        if (fm::Asker* asker = this->services().asker) {
            asker->alert(tr("Some of your saved motions were changed."),
                tr("They held values the motion editor does not make:\n%1")
                    .arg(kenBurns_.readNotes().join(QLatin1Char('\n'))));
        }
    });
}

void PhotoMotionViewController::maxHelp()
{
    vCtrlMaxHelper_->showRelativeTo(btnMaxHelp_);
}

void PhotoMotionViewController::applyMotionToAll()
{
    logic_.applyMotionToAll(confirmation());
}

void PhotoMotionViewController::applyMotionDurationToAll()
{
    // Takes in a time still being typed, so that the logic writes it into the motion before
    // applying it to all.
    endFieldEditing();
    logic_.applyMotionDurationToAll(confirmation());
}

void PhotoMotionViewController::applyMaxToAll()
{
    endFieldEditing();
    logic_.applyMaxToAll(confirmation());
}

void PhotoMotionViewController::controlTextDidEndEditing(QLineEdit* field, const QString& savedText)
{
    MotionTimeField which;
    // A field that is not one of the timing fields is left alone, and so is any field once no clip
    // is edited.
    if (!logic_.isEditting() || !timing_->fieldOf(field, &which)) {
        return;
    }
    logic_.timing().textDidEndEditing(which, field->text(), savedText);
    // Shows the time as the logic took it, which may differ from the typed text.
    timing_->showValues();
}

void PhotoMotionViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutControls();
}

void PhotoMotionViewController::layoutControls()
{
    const QRect area = bodyContentRect();
    // QRect::right() is the last pixel inside, one less than the edge: with left 10 and width 220
    // it is 229, and the edge is 230.
    const int right = area.right() + 1;
    const int allLeft = right - kAllButtonWidth;
    // The rows are kept 6 pixels clear of the column of All buttons, and y goes on from the value
    // returned.
    int y = timing_->layoutRows(area.left(), area.top(), area.width(), kAllButtonWidth + 6);
    btnApplyMotionDurationToAll_->setGeometry(allLeft, area.top(), kAllButtonWidth, kRowHeight);
    // The named motions: the pop-up across the row, Save and Delete under it, then Max.
    y += kRowSpacing;
    lblMotion_->setGeometry(area.left(), y, kLabelWidth, kRowHeight);
    const int controlsLeft = area.left() + kLabelWidth;
    // One pixel taller than the row above and below, and ending 6 pixels before the All button.
    ppBtnMotion_->setGeometry(controlsLeft, y - 1, allLeft - 6 - controlsLeft, kRowHeight + 2);
    btnApplyMotionToAll_->setGeometry(allLeft, y, kAllButtonWidth, kRowHeight);
    y += kRowHeight + kRowSpacing;
    btnSave_->setGeometry(controlsLeft, y, 56, kRowHeight);
    // Save is 56 wide, so 60 leaves a gap of 4; the help button at 64 does the same after the 60
    // of Max.
    btnDelete_->setGeometry(controlsLeft + 60, y, 62, kRowHeight);
    y += kRowHeight + kRowSpacing;
    btnMax_->setGeometry(controlsLeft, y, 60, kRowHeight);
    btnMaxHelp_->setGeometry(controlsLeft + 64, y, 24, kRowHeight);
    btnApplyMaxToAll_->setGeometry(allLeft, y, kAllButtonWidth, kRowHeight);
}
