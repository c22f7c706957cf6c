#pragma once
// AudioTrimEditView: the audio editor's trim strip. It paints the five strip images
// ("ProcessBack.png" the track, "TrimArea.png" the trimmed part, "TrimLeft.png" and
// "TrimRight.png" the handles, "TrimPlaybtn.png" the play head), each scaled into the
// rectangle its rules (AudioTrimStripLogic) give, and hands the mouse to those rules.
// While the strip cannot be edited (no file loaded) it shows the empty track only.
//
// Threads: GUI thread only. The rules are the editor's and must outlive the view.

#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioTrimStripLogic.h"

#include <QWidget>

class AudioTrimEditView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kLeftTrimImage = QStringLiteral("TrimLeft.png");
    static inline const QString kRightTrimImage = QStringLiteral("TrimRight.png");
    static inline const QString kPlayHeadImage = QStringLiteral("TrimPlaybtn.png");
    static inline const QString kTrackImage = QStringLiteral("ProcessBack.png");
    static inline const QString kTrimAreaImage = QStringLiteral("TrimArea.png");
    // Room for the handle row, the track and the play head.
    static constexpr int kStripHeight = 42;

    explicit AudioTrimEditView(AudioTrimStripLogic& logic, QWidget* parent = nullptr);

    AudioTrimStripLogic& logic() { return logic_; }
    QSize sizeHint() const override { return QSize(400, kStripHeight); }
    QSize minimumSizeHint() const override { return QSize(60, kStripHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateSizes();

    AudioTrimStripLogic& logic_;
};
