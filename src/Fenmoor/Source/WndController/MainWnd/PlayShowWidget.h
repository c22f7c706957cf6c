#pragma once
// PlayShowWidget: the preview picture in the play area (PlayShowView's drawing). A frame
// of another size than the area is fitted to it on the global queue and painted when
// that picture is back, so the GUI thread only lays it down.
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
    const PlayShowView& showView() const { return view_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fittedFrameArrived(uint64_t number, const QImage& fitted);

    PlayShowView view_;
};
