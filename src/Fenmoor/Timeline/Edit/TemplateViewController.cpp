/*
 * Keeps a slider, a text field and a duration in the logic in step for each of two rows. A slider
 * move or an ended field writes through the row's value pointer into logic_, and showValue puts a
 * number back into both controls. The saved text of a row is the last one accepted and tells
 * whether its field holds anything new. Ending settles both fields before the logic writes the
 * item.
 */
#include "Fenmoor/Timeline/Edit/TemplateViewController.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

using fm::panel::TemplatePanelLogic;

namespace {

constexpr int kMargin = 12;
constexpr int kChooserHeight = 75;
constexpr int kRow = 22;
constexpr int kRowGap = 6;
constexpr int kLabelWidth = 58;
constexpr int kFieldWidth = 52;

// Clamps to the slider's range, then rounds to the nearest step: within the range, 1.26 seconds
// gives 12.6 and so 13 steps.
int sliderValue(double seconds)
{
    return static_cast<int>(
        std::lround(std::clamp(seconds, TemplatePanelLogic::kMinMove, TemplatePanelLogic::kMaxMove)
            * TemplateViewController::kSliderSteps));
}

} // namespace

TemplateViewController::TemplateViewController(QWidget* parent)
    : OptionPanel(fm::editors::PanelKind::Template, parent)
{
    buildRow(moveIn_, tr("Move in:"), &logic_.dMoveInDuration);
    buildRow(moveOut_, tr("Move out:"), &logic_.dMoveOutDuration);
    moveIn_.slider->setAccessibleName(QStringLiteral("Move in"));
    moveOut_.slider->setAccessibleName(QStringLiteral("Move out"));
    layoutBody();
}

void TemplateViewController::buildRow(Row& row, const QString& title, double* value)
{
    QWidget* body = vBackgroundView();
    row.value = value;
    row.label = new QLabel(title, body);
    row.label->setFont(fm::look::uiFont(11));
    QPalette pal = row.label->palette();
    pal.setColor(QPalette::WindowText, fm::look::grey(0.75));
    row.label->setPalette(pal);
    row.slider = new QSlider(Qt::Horizontal, body);
    row.slider->setRange(
        sliderValue(TemplatePanelLogic::kMinMove), sliderValue(TemplatePanelLogic::kMaxMove));
    row.field = new QLineEdit(body);
    row.field->setAccessibleName(title);
    row.field->installEventFilter(this);
    // Rows are members of the controller, so this address stays the same for both handlers.
    Row* r = &row;
    // A slider move shows its value; the item waits for the end of editing.
    connect(row.slider, &QSlider::valueChanged, this, [r](int steps) {
        *r->value = static_cast<double>(steps) / kSliderSteps;
        r->field->setText(TemplatePanelLogic::fieldText(*r->value));
        r->saved = r->field->text();
    });
    connect(row.field, &QLineEdit::editingFinished, this, [this, r] { fieldEnded(*r); });
    showValue(row, 0);
}

void TemplateViewController::showValue(Row& row, double seconds)
{
    // Without the blocker, valueChanged would write the rounded step back into the logic: a stored
    // 1.26 would turn into 1.3 just by being shown.
    const QSignalBlocker quiet(row.slider);
    row.slider->setValue(sliderValue(seconds));
    row.field->setText(TemplatePanelLogic::fieldText(seconds));
    row.saved = row.field->text();
}

void TemplateViewController::fieldEnded(Row& row)
{
    const TemplatePanelLogic::FieldEnd end = TemplatePanelLogic::endField(row.field->text(), row.saved);
    // The field shows a rounded value, so unchanged text must not replace the number behind it: a
    // stored 1.26 shown as 1.3S stays 1.26.
    if (end.text == row.saved) {
        row.field->setText(end.text);
        return; // refused, or nothing new: the value stays as it is
    }
    *row.value = end.value;
    showValue(row, end.value);
}

bool TemplateViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Editing begins: what the field holds now is what a refused text brings back.
    if (event->type() == QEvent::FocusIn) {
        for (Row* row : {&moveIn_, &moveOut_}) {
            if (watched == row->field) {
                row->saved = row->field->text();
            }
        }
    }
    // The focus change is only noted here; the base class still gets the event.
    return OptionPanel::eventFilter(watched, event);
}

void TemplateViewController::startEdittingTemplateItem(const std::shared_ptr<TemplateItem>& item)
{
    OptionPanel::startEdittingTemplateItem(item);
    // When the base class did not begin editing, the logic takes no item and the rows stay as they
    // were.
    if (!isEditting()) {
        return;
    }
    logic_.start(item);
    showValue(moveIn_, logic_.dMoveInDuration);
    showValue(moveOut_, logic_.dMoveOutDuration);
}

void TemplateViewController::endEditting()
{
    // A field still being typed in counts as ended.
    for (Row* row : {&moveIn_, &moveOut_}) {
        if (row->field->text() != row->saved) {
            fieldEnded(*row);
        }
    }
    // Writes the durations and drops the item, so both fields have to be settled first; a value
    // accepted later would not reach it.
    logic_.end();
    OptionPanel::endEditting();
}

void TemplateViewController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutBody();
}

void TemplateViewController::layoutBody()
{
    const int w = std::max(160, width() - 2 * kMargin);
    // Leaves room for the chooser: the first row starts at 12 + 75 + 8 = 95, the second at 95 + 22
    // + 6 = 123.
    int y = kMargin + kChooserHeight + 8;
    for (Row* row : {&moveIn_, &moveOut_}) {
        row->label->setGeometry(kMargin, y, kLabelWidth, kRow);
        row->slider->setGeometry(kMargin + kLabelWidth, y, w - kLabelWidth - kFieldWidth - 6, kRow);
        row->field->setGeometry(kMargin + w - kFieldWidth, y, kFieldWidth, kRow);
        y += kRow + kRowGap;
    }
}
