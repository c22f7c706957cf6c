#pragma once
// GradientDisplayView: the background panel's swatch: a linear gradient from
// clColorFrom to clColorTo over the whole view, across it in the direction
// enumGradientDirection (0 left to right, 1 right to left, 2 top down, 3 bottom up).
// Setting a property does not redraw; the owner calls update().
//
// Threads: GUI thread only.

#include <QColor>
#include <QWidget>

#include <cstdint>

class GradientDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit GradientDisplayView(QWidget* parent = nullptr);

    QColor clColorFrom = Qt::transparent;
    QColor clColorTo = Qt::transparent;
    int32_t enumGradientDirection = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
