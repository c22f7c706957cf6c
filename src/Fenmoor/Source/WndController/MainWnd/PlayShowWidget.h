#pragma once
// PlayShowWidget: the preview picture in the play area (PlayShowView's drawing).
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Play/PlayShowView.h"

#include <QWidget>

class PlayShowWidget : public QWidget {
    Q_OBJECT
public:
    explicit PlayShowWidget(QWidget* parent = nullptr);
    void setImageShow(const QImage& image);
    const QImage& imageShow() const { return view_.imageShow(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayShowView view_;
};
