#pragma once
// SingleWindowChooseController: the overlay with which a user picks the window to
// record. It stays on top of the front-most normal window (looked up again every
// 0.1 s), centred on it, and pulses: its opacity falls to 0.4 over 0.5 s and rises back
// over 0.5 s, with 0.2 s pauses between pulses. Start or Cancel closes it and reports
// the choice to its delegate.
//
// The overlay bypasses the window manager, so it is never itself on the list of normal
// windows it follows.
//
// Threads: the GUI thread; chooseWindow may be called from any thread and moves there.

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

class QPushButton;
class QSequentialAnimationGroup;

class SingleWindowChooseDelegate {
public:
    virtual ~SingleWindowChooseDelegate() = default;
    virtual void chooseFrontWindow() = 0;
    // The chosen window's screen rectangle (bottom-left origin, y up).
    virtual QRectF windowRect() const = 0;
    virtual void chooseWindowComplete(bool record) = 0;
};

class SingleWindowChooseController : public QWidget {
    Q_OBJECT
public:
    explicit SingleWindowChooseController(QWidget* parent = nullptr);
    ~SingleWindowChooseController() override;

    SingleWindowChooseDelegate* delegate() const { return delegate_; }
    void setDelegate(SingleWindowChooseDelegate* delegate) { delegate_ = delegate; }
    bool isGlint() const { return isGlint_; }
    void setIsGlint(bool glint) { isGlint_ = glint; }

    void chooseWindow();
    void updateWindowFrame();
    void showInRect(const QRectF& screenRect);
    void windowBeginGlint();
    void windowEndGlint();
    void windowGlint();
    void startRecord();
    void cancelRecord();
    void chooseWindowComplete(bool record);

    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SingleWindowChooseDelegate* delegate_ = nullptr;
    bool isGlint_ = false;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer updateTimer_;
    QTimer beginGlintTimer_;
    QTimer glintTimer_;
    QPointer<QSequentialAnimationGroup> pulse_;
};
