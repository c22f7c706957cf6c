#pragma once
// ColorView: a view with nothing of its own to draw, for panel layouts that need a plain
// holder.
//
// Threads: GUI thread only.

#include <QWidget>

class ColorView : public QWidget {
    Q_OBJECT
public:
    explicit ColorView(QWidget* parent = nullptr)
        : QWidget(parent)
    { }
};
