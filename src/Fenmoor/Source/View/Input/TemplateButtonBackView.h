#pragma once
// TemplateButtonBackView: the strip of three toggle buttons that slides the template
// library in and out (rules in TemplateStripLogic). The delegate hears the new state of
// the clicked button through slideQuartzShow, transQuartzShow or textQuartzShow. The
// buttons carry the tooltips "Slideshow Themes", "Transition" and "Text Themes".
//
// Threads: GUI thread only. The delegate is not owned.

#include "TemplateStripLogic.h"

#include <QWidget>

class TemplateButtonBackViewDelegate {
public:
    virtual ~TemplateButtonBackViewDelegate() = default;
    virtual void slideQuartzShow(bool show) = 0;
    virtual void transQuartzShow(bool show) = 0;
    virtual void textQuartzShow(bool show) = 0;
};

class TemplateButtonBackView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateButtonBackView(QWidget* parent = nullptr);

    void setDelegate(TemplateButtonBackViewDelegate* delegate) { delegate_ = delegate; }
    TemplateButtonBackViewDelegate* delegate() const { return delegate_; }

    bool isSlideDown_() const { return logic_.isSlideDown_(); }
    bool isTransDown_() const { return logic_.isTransDown_(); }
    bool isTextDown_() const { return logic_.isTextDown_(); }

    QSize sizeHint() const override { return QSize(120, 30); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    fm::look::TemplateStripLogic logic_;
    TemplateButtonBackViewDelegate* delegate_ = nullptr;
    QWidget* tips_[3] = {nullptr, nullptr, nullptr};
};
