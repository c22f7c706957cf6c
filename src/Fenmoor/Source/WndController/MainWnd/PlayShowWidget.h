#pragma once
// PlayShowWidget: the preview picture in the play area (PlayShowView's drawing), and the
// time display beside the Play button (TimeShowView: "mm:ss.t").
//
// Threads: GUI thread only.

#include "Fenmoor/Source/Play/PlayShowView.h"

#include <QLabel>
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

class TimeShowView : public QLabel {
    Q_OBJECT
public:
    explicit TimeShowView(QWidget* parent = nullptr);
    void setShowTime(float seconds);
    float showTime() const { return showTime_; }
    // "mm:ss.t" with the minutes counted past the hour; a negative time shows 00:00.0.
    static QString textForTime(float seconds);

private:
    float showTime_ = -1.0f;
};
