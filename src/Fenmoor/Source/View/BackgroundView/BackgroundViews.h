#pragma once
// The window background views: each paints the background of one area of the main
// window or the media panel (BackgroundPainting) and takes no input, except that a click
// on the control strip ends text editing elsewhere in the window.
//
//   WndTitleBackView     the title strip: a gradient and the window's title centred in
//                        the top 25 points (grey 0.9, 13.5 points, soft black shadow)
//   MediaSourceBackView, PlayAreaBackView, TimeLineBackView, MidControlBackView,
//   BottomBackView, TopMediaBackView   the areas' backgrounds
//   TopItemBackView      behind a tab button: a rounded 16/255 plate while chosen
//
// Threads: GUI thread only.

#include "BackgroundPainting.h"

#include <QString>
#include <QWidget>

namespace fm::look {

// The common base: paints its kind over the whole bounds.
class BackgroundView : public QWidget {
    Q_OBJECT
public:
    BackgroundView(BackgroundKind kind, QWidget* parent);
    BackgroundKind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackgroundKind kind_;
};

} // namespace fm::look

class WndTitleBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit WndTitleBackView(QWidget* parent = nullptr);
    // Setting the title does not redraw; the caller asks for it (update()).
    void setWndTitle(const QString& title) { wndTitle_ = title; }
    const QString& wndTitle() const { return wndTitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString wndTitle_; // a null string draws no title
};

class MediaSourceBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit MediaSourceBackView(QWidget* parent = nullptr)
        : BackgroundView(fm::look::BackgroundKind::MediaSource, parent)
    { }
};

class PlayAreaBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit PlayAreaBackView(QWidget* parent = nullptr)
        : BackgroundView(fm::look::BackgroundKind::PlayArea, parent)
    { }
};

class TimeLineBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit TimeLineBackView(QWidget* parent = nullptr)
        : BackgroundView(fm::look::BackgroundKind::TimeLine, parent)
    { }
};

// A click on the control strip takes the keyboard focus, so that text editing elsewhere
// in the window ends.
class MidControlBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit MidControlBackView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class BottomBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit BottomBackView(QWidget* parent = nullptr)
        : BackgroundView(fm::look::BackgroundKind::Bottom, parent)
    { }
};

class TopMediaBackView : public fm::look::BackgroundView {
    Q_OBJECT
public:
    explicit TopMediaBackView(QWidget* parent = nullptr)
        : BackgroundView(fm::look::BackgroundKind::TopMedia, parent)
    { }
};

class TopItemBackView : public QWidget {
    Q_OBJECT
public:
    explicit TopItemBackView(QWidget* parent = nullptr);
    // Always redraws, even when the value is unchanged.
    void setIsChoose_(bool chosen);
    bool isChoose_() const { return isChoose__; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isChoose__ = false;
};
