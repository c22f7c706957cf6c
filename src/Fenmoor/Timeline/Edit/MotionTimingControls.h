#pragma once
// MotionTimingControls: the widgets of the motion panels' timing (MotionTimingLogic):
// a duration slider and field, fade-in and fade-out fields, and a motion-end slider and
// field, in three rows. A slider's move and a field's end of editing go to the logic, and
// the widgets then show the logic's values again. Also the small parts every panel of
// this folder builds its rows from (labels, fields, the "All" buttons).
//
// Threads: GUI thread only. The widgets belong to the parent given; the logic is not
// owned.

#include "Fenmoor/Timeline/Edit/MotionTimingLogic.h"

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SecondsSlider;

namespace fm::panel {

inline constexpr int kRowHeight = 22;
inline constexpr int kRowSpacing = 5;
inline constexpr int kLabelWidth = 66;
inline constexpr int kFieldWidth = 50;
inline constexpr int kAllButtonWidth = 38;

QLabel* makeLabel(const QString& text, QWidget* parent);
QLineEdit* makeField(QWidget* parent, const QString& name);
// The small apply-to-all button: "All", with the question it asks as its tip.
QPushButton* makeAllButton(const QString& tip, QWidget* parent);

} // namespace fm::panel

class MotionTimingControls : public QObject {
    Q_OBJECT
public:
    MotionTimingControls(MotionTimingLogic& logic, QWidget* parent);

    SecondsSlider* sldDuration() const { return sldDuration_; }
    QLineEdit* edtDuraion() const { return edtDuraion_; }
    QLineEdit* edtFadeInDuration() const { return edtFadeInDuration_; }
    QLineEdit* edtFadeOutDuration() const { return edtFadeOutDuration_; }
    SecondsSlider* sldMotionEndAt() const { return sldMotionEndAt_; }
    QLineEdit* edtMotionEndAt() const { return edtMotionEndAt_; }
    // Which field of the logic a widget is, when it is one of the four.
    bool fieldOf(const QLineEdit* edit, MotionTimeField* field) const;

    // Shows the logic's values (quietly).
    void showValues();
    // The three rows from `top` across `left`..`left + width`, with `trailing` pixels
    // kept free at the right end of the two slider rows; the bottom of the last row.
    int layoutRows(int left, int top, int width, int trailing);
    void setEnabled(bool enabled);

signals:
    // The person moved the duration slider (after the logic and the widgets followed).
    void durationMoved();

private:
    MotionTimingLogic& logic_;
    QLabel* lblDuration_;
    SecondsSlider* sldDuration_;
    QLineEdit* edtDuraion_;
    QLabel* lblFadeIn_;
    QLineEdit* edtFadeInDuration_;
    QLabel* lblFadeOut_;
    QLineEdit* edtFadeOutDuration_;
    QLabel* lblMotionEnd_;
    SecondsSlider* sldMotionEndAt_;
    QLineEdit* edtMotionEndAt_;
};
