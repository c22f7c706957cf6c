/*
 * Draws a strip of three toggle buttons and tells a delegate about clicks on them. The icons are
 * painted by functions registered under image names during static initialisation, and paintEvent
 * fetches them by name, plain or lit. The pressed flags live in logic_, which mousePressEvent
 * updates before it repaints and calls the delegate. Painting, tooltips and hit testing all rest
 * on columns 40 points wide, so a change of that width has to reach each of them.
 */
#include "TemplateButtonBackView.h"

#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

using fm::look::grey;
using fm::look::TemplateStripButton;

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The button images, 24 x 24: "...1" plain, "...2" pressed (lit).
void drawSlideIcon(QPainter& p, const QColor& c)
{
    // Two photos, one behind the other, with hills and a sun on the front one.
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7.5, 4.5, 13, 10), 1.5, 1.5);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    QPainterPath front;
    front.addRoundedRect(QRectF(3, 8, 15, 12), 1.5, 1.5);
    QPainterPath hills;
    hills.moveTo(4.5, 18.5);
    hills.lineTo(8.5, 13.5);
    hills.lineTo(11.5, 16.5);
    hills.lineTo(13.5, 14.5);
    hills.lineTo(16.5, 18.5);
    hills.closeSubpath();
    QPainterPath sun;
    sun.addEllipse(QPointF(13.5, 11.5), 1.5, 1.5);
    // The hills and the sun are cut out as holes rather than painted, so the icon needs just one
    // colour and works on a plain or a pressed background.
    p.fillPath(front.subtracted(hills).subtracted(sun), c);
}

void drawTransIcon(QPainter& p, const QColor& c)
{
    // Two overlapping frames crossing over, with an arrow from one to the other.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 1.4));
    p.drawRoundedRect(QRectF(3.5, 6.5, 10, 10), 1.5, 1.5);
    QPainterPath back;
    back.addRoundedRect(QRectF(10.5, 7.5, 10, 10), 1.5, 1.5);
    QColor half = c;
    // Scales the alpha the colour already has, so the back frame stays fainter than the front
    // outline: an opaque colour ends at 0.55.
    half.setAlphaF(c.alphaF() * 0.55);
    p.fillPath(back, half);
    QPainterPath arrow;
    arrow.moveTo(6, 20.5);
    arrow.lineTo(17, 20.5);
    p.drawPath(arrow);
    QPainterPath head;
    head.moveTo(19.5, 20.5);
    head.lineTo(16, 18.2);
    head.lineTo(16, 22.8);
    head.closeSubpath();
    p.fillPath(head, c);
}

void drawTextIcon(QPainter& p, const QColor& c)
{
    // A capital T and two lines of text beside it.
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(3, 4, 11, 2.4), c);
    // The stem is centred under the bar: 7.3 + 1.2 and 3 + 5.5 both give 8.5.
    p.fillRect(QRectF(7.3, 4, 2.4, 15), c);
    p.fillRect(QRectF(15, 12, 6, 1.6), c);
    p.fillRect(QRectF(15, 16, 6, 1.6), c);
    p.fillRect(QRectF(3, 19.5, 18, 1.6), c);
}

// Initialising this constant runs the lambda once, which registers six images: three stems, each
// in states 1 and 2.
const bool kImagesRegistered = [] {
    struct Icon {
        const char* stem;
        void (*draw)(QPainter&, const QColor&);
    };
    for (const Icon& icon : {Icon {"SlideImage", drawSlideIcon}, Icon {"TransImage", drawTransIcon},
             Icon {"TextImage", drawTextIcon}}) {
        for (int state : {1, 2}) {
            const QColor c = state == 2 ? grey(1.0) : grey(0.62);
            // The painter captures icon and c by value because it can run long after these loop
            // variables are gone.
            fm::look::registerImage(
                QString::fromLatin1(icon.stem) + QString::number(state) + QStringLiteral(".png"),
                QSizeF(24, 24), [icon, c](QPainter& p, const QSizeF&) { icon.draw(p, c); });
        }
    }
    return true;
}();

// Both arrays follow the order of the TemplateStripButton values 0 to 2, since paintEvent uses one
// index for the stem and the enum.
const char* kTips[3] = {"Slideshow Themes", "Transition", "Text Themes"};
const char* kStems[3] = {"SlideImage", "TransImage", "TextImage"};

} // namespace

TemplateButtonBackView::TemplateButtonBackView(QWidget* parent)
    : QWidget(parent)
{
    (void)kImagesRegistered;
    setAccessibleName(QStringLiteral("Template library"));
    // Qt holds back the resize event of a widget that is not yet shown, so resizeEvent does not
    // run while tips_ still holds null pointers.
    resize(sizeHint());
    // Child views that only carry the buttons' tooltips; they let clicks through.
    for (int i = 0; i < 3; ++i) {
        // A plain QWidget ignores mouse presses, so Qt hands them on to this strip with the
        // position mapped to it.
        tips_[i] = new QWidget(this);
        tips_[i]->setToolTip(QString::fromLatin1(kTips[i]));
        tips_[i]->setAccessibleName(QString::fromLatin1(kTips[i]));
        tips_[i]->setGeometry(40 * i, 0, 40, height());
    }
}

void TemplateButtonBackView::resizeEvent(QResizeEvent*)
{
    for (int i = 0; i < 3; ++i) {
        tips_[i]->setGeometry(40 * i, 0, 40, height());
    }
}

void TemplateButtonBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    const QPainterPath background = rounded(QRectF(0.5, 0.5, 119, h - 1), 5);
    p.fillPath(background, grey(0.2));
    // Pressed areas in 0.11, with only the strip's outer corners round.
    if (logic_.isSlideDown_()) {
        // The rounded shape runs on to x = 50, ten points past the button. Restoring the
        // background from 40 to 50 hides its right-hand corners and leaves a straight edge at 40.
        p.fillPath(rounded(QRectF(0.5, 0.5, 49.5, h - 1), 5), grey(0.11));
        p.fillRect(QRectF(40, 0.5, 10, h - 1), grey(0.2));
    }
    if (logic_.isTransDown_()) {
        p.fillRect(QRectF(40, 0.5, 40, h - 1), grey(0.11));
    }
    if (logic_.isTextDown_()) {
        // The mirror case: the shape starts at 70 and the background is restored up to 80. That
        // would wipe part of a pressed middle button, but at most one flag is set at a time.
        p.fillPath(rounded(QRectF(70, 0.5, 49.5, h - 1), 5), grey(0.11));
        p.fillRect(QRectF(70, 0.5, 10, h - 1), grey(0.2));
    }
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < 3; ++i) {
        const bool down = logic_.isDown(static_cast<TemplateStripButton>(i));
        const QImage img = fm::look::image(
            QString::fromLatin1(kStems[i]) + (down ? QStringLiteral("2.png") : QStringLiteral("1.png")), dpr);
        if (!img.isNull()) {
            // 24 x 24 centred in the 40-point button (the y-up centring is symmetric).
            const QRectF r = ToolControl::sizeInMidSourceRect(QRectF(40.0 * i, 0, 40, h), QSizeF(24, 24));
            // Turns the y-up rectangle into Qt's y-down one: at a height of 30, a bottom edge at 3
            // gives a top of 30 - 3 - 24 = 3.
            p.drawImage(QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height()), img);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (double x : {40.5, 80.5}) {
        fm::look::lineYUp(p, h, fm::YPoint {x, 0}, fm::YPoint {x, h}, fm::look::grey255(15));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::NoBrush);
    // The outline is stroked last so that the pressed areas and separators do not cover it.
    p.drawPath(background);
}

void TemplateButtonBackView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The flags change before the delegate is called, so a delegate that asks for them sees the
    // new state. With Text pressed, a click on Slide calls slideQuartzShow(true) alone; the
    // release of Text is not reported separately.
    const auto report = logic_.click(fm::fromQt(event->position(), height()), height());
    update();
    if (!report || !delegate_) {
        return;
    }
    switch (report->button) {
    case TemplateStripButton::Slide:
        delegate_->slideQuartzShow(report->state);
        break;
    case TemplateStripButton::Trans:
        delegate_->transQuartzShow(report->state);
        break;
    case TemplateStripButton::Text:
        delegate_->textQuartzShow(report->state);
        break;
    }
}
