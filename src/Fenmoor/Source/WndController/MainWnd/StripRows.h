#pragma once
// StripRows: the control strip's controls in one row, or, when the strip is narrower than
// that row needs, in two: the first group on top, the second beneath it at the right. No
// control is ever squeezed below its own size (the zoom slider and the template buttons
// are drawn for theirs) nor cut off by the window's edge on a small screen.
//
// Threads: GUI thread only.

#include <QList>
#include <QObject>

class QBoxLayout;
class QHBoxLayout;
class QWidget;

class StripRows : public QObject {
public:
    // Lays `first` and `second` out in `strip` (which it watches for its width), with the
    // margins and spacing given; `rowHeight` is one row's height, margins included.
    StripRows(QWidget* strip, const QList<QWidget*>& first, const QList<QWidget*>& second, int rowHeight);

    // Whether the second group stands on a row of its own.
    bool isTwoRows() const { return twoRows_; }
    // The width one row needs, no control squeezed.
    int oneRowWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    void place(bool twoRows);

    QWidget* strip_;
    QList<QWidget*> first_;
    QList<QWidget*> second_;
    QHBoxLayout* top_;
    QHBoxLayout* bottom_;
    int rowHeight_;
    bool twoRows_ = false;
};
