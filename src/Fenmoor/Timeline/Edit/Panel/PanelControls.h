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

class PanelSlider : public QSlider {
    Q_OBJECT
public:
    // `steps` integer steps per unit of the double value.
    explicit PanelSlider(int steps, QWidget* parent = nullptr);

    void setRangeF(double min, double max);
    double minimumF() const { return minimum() / double(steps_); }
    double maximumF() const { return maximum() / double(steps_); }
    double valueF() const { return value() / double(steps_); }
    // Clamped to the range, to the nearest step.
    void setValueF(double value);
    // The integer position of a double value (to the nearest step).
    int positionOf(double value) const;

private:
    const int steps_;
};

class PanelField : public QLineEdit {
    Q_OBJECT
public:
    explicit PanelField(QWidget* parent = nullptr);
};

QLabel* panelLabel(const QString& text, QWidget* parent);
QCheckBox* panelCheckBox(const QString& text, QWidget* parent);
