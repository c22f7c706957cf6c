#pragma once
// The small controls the option panels are built of, in the panels' dark look:
//   PanelSlider  a horizontal slider over a range of doubles (integer steps underneath)
//   PanelField   a numeric text field (the panel watches its editing through
//                OptionPanel::watchNumericField)
//   panelLabel   a small white label
//   panelCheckBox a check box with a white title
//
// Threads: GUI thread only.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <optional>

class PanelSlider : public QSlider {
    Q_OBJECT
public:
    // `steps` integer steps per unit of the double value.
    explicit PanelSlider(int steps, QWidget* parent = nullptr);

    void setRangeF(double min, double max);
    double minimumF() const { return minimum() / double(steps_); }
    double maximumF() const { return maximum() / double(steps_); }
    // The value of the slider's step; the value last given to setValueF, exactly, while
    // the slider stays on that value's step, so that a slider nobody moved gives back
    // what it was given (and a panel that writes it back changes nothing).
    double valueF() const;
    // Clamped to the range, to the nearest step.
    void setValueF(double value);
    // The integer position of a double value (to the nearest step).
    int positionOf(double value) const;

private:
    const int steps_;
    double given_ = 0.0;
    std::optional<int> givenPosition_; // none once the given value was outside the range
};

class PanelField : public QLineEdit {
    Q_OBJECT
public:
    explicit PanelField(QWidget* parent = nullptr);
};

QLabel* panelLabel(const QString& text, QWidget* parent);
QCheckBox* panelCheckBox(const QString& text, QWidget* parent);
