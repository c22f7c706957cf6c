#pragma once
// RecordingBackView: the region that grows on the voice-over track from where a
// recording began to the play head: a rounded rectangle (corner radius 4) in red at
// 0.7 opacity.
//
// Threads: GUI thread only.

#include <QWidget>

class RecordingBackView : public QWidget {
public:
    static inline const QColor kColour = QColor::fromRgbF(1.0, 0.0, 0.0, 0.7);

    explicit RecordingBackView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
