#pragma once
// InsertLineDrawView: the red insert line that shows, during a drag over a track, where
// the dropped items will go: a view two points wide that fills its bounds with red.
// The track's background view places, shows and hides it.
//
// Threads: GUI thread only.

#include <QWidget>

class InsertLineDrawView : public QWidget {
public:
    explicit InsertLineDrawView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
