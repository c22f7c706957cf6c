#pragma once
// QuartzBackView: the drawn ground of the template library: a 0.15 grey fill, a 4-point
// 0.13 strip down its left edge, and black lines at x 0.5 and 4.5 (pixel columns 0 and
// 4 at 1x).
//
// Threads: GUI thread only.

#include <QColor>
#include <QWidget>

class QuartzBackView : public QWidget {
    Q_OBJECT
public:
    explicit QuartzBackView(QWidget* parent = nullptr);

    QColor clLineColor;
    QColor clLightBackColor;
    QColor clDeepBackColor;

protected:
    void paintEvent(QPaintEvent* event) override;
};
