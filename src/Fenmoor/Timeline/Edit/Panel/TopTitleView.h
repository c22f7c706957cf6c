#pragma once
// TopTitleView: the header of an option panel: a dark gradient bar with an arrow that
// shows whether the panel is open, and the panel's title ("Motion:") in 14-point white
// with a soft black shadow. A click (press, then release anywhere) opens or closes the
// panel: expansionChanged is emitted and the delegate's flushDisplayFrameWithAnimation
// restacks the panels, animating only an opening. While bEnable is off (during the
// host's animation) clicks change nothing and the arrow never shows the held state.
//
// Threads: GUI thread only. The delegate is not owned.

#include "TopTitleLogic.h"

#include <QString>
#include <QWidget>

class TopTitleViewDelegate {
public:
    virtual ~TopTitleViewDelegate() = default;
    virtual void flushDisplayFrameWithAnimation(bool animate) = 0;
};

class TopTitleView : public QWidget {
    Q_OBJECT
public:
    explicit TopTitleView(QWidget* parent = nullptr);

    void updateTitle(const QString& title);
    const QString& title() const { return title_; }

    // 0 when the panel (this header's parent) is hidden, 20 when closed, else the open height.
    int64_t currentBackViewHeight() const;

    void setDelegate(TopTitleViewDelegate* delegate) { oDelegate_ = delegate; }
    void flushDisplayFrameWithAnimation(bool animate);

    bool bIsExpansion() const { return logic_.bIsExpansion; }
    void setBIsExpansion(bool open);
    bool bIsMouseDown() const { return logic_.bIsMouseDown; }
    bool bEnable() const { return logic_.bEnable; }
    void setBEnable(bool enable) { logic_.bEnable = enable; }
    int64_t iBackViewHight() const { return logic_.iBackViewHight; }
    void setIBackViewHight(int64_t h) { logic_.iBackViewHight = h; }

    QSize sizeHint() const override { return QSize(240, 20); }

signals:
    void expansionChanged(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    fm::panel::TopTitleLogic logic_;
    QString title_;
    TopTitleViewDelegate* oDelegate_ = nullptr;
};
