#pragma once
// InsertLineBackView: a track's background view that shows the red insert line while a
// drag moves over it (when, in InsertLineLogic). The line is a child view two points
// wide and as high as the view; the track's own drag handling calls drawInsertLine, and a
// drag that leaves the view takes the line away.
//
// Threads: GUI thread only.

#include "Fenmoor/Source/View/BackgroundView/InsertLineLogic.h"

#include <QWidget>

class InsertLineDrawView;

class InsertLineBackView : public QWidget {
public:
    // How the line's left edge (x - 1), when it falls between pixels, becomes a pixel.
    enum class EdgeRounding { Nearest, Down };

    explicit InsertLineBackView(EdgeRounding rounding, QWidget* parent = nullptr);

    // Puts the insert line at x (its left edge at x - 1); x below -0.5 takes it away.
    void drawInsertLine(float x);
    InsertLineDrawView* insertLineDrawView() const { return insertLineDrawView_; }
    float lastInsertLineX() const { return line_.lastInsertLineX(); }

protected:
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    InsertLineLogic line_;
    EdgeRounding rounding_;
    InsertLineDrawView* insertLineDrawView_;
};
