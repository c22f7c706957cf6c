#include "TopTitleView.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

TopTitleView::TopTitleView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Panel header"));
}

void TopTitleView::updateTitle(const QString& title)
{
    title_ = title;
    setAccessibleName(title);
    update();
}

int64_t TopTitleView::currentBackViewHeight() const
{
    // Hidden on purpose (a top-level panel never shown yet does not count).
    const QWidget* panel = parentWidget();
    return logic_.currentBackViewHeight(
        panel && panel->isHidden() && panel->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void TopTitleView::flushDisplayFrameWithAnimation(bool animate)
{
    if (oDelegate_) {
        oDelegate_->flushDisplayFrameWithAnimation(animate);
    }
}

void TopTitleView::setBIsExpansion(bool open)
{
    if (logic_.bIsExpansion != open) {
        logic_.bIsExpansion = open;
        update();
        emit expansionChanged(open);
    }
}

void TopTitleView::paintEvent(QPaintEvent*)
{
    using namespace fm::look;
    QPainter p(this);
    const double w = width(), h = height();
    // The bar: y-up (0, 0.5, w, h - 1), gradient 0.2 at the top to 0.12 at the bottom,
    // stroked 0.05.
    const QRectF bar(0, 0.5, w, h - 1);
    fillVerticalGradient(p, bar, grey(0.2), grey(0.12));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(grey(0.05), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(bar);
    // The arrow into the y-up rectangle (1, -1, 22, 22).
    const QImage arrow = image(QString::fromLatin1(logic_.arrowImageName()), devicePixelRatioF());
    if (!arrow.isNull()) {
        p.drawImage(toQt(fm::YRect {1, -1, 22, 22}, h), arrow);
    }
    if (!title_.isEmpty()) {
        const QFont font = uiFont(kStoredTitleFamily, 14);
        const double th = QFontMetricsF(font).height();
        // At x 25, centred vertically; the shadow (0.5, 0.5) y-up, blur 5.
        drawShadowedText(p, QPointF(25, (h - th) / 2), title_, font, Qt::white, QPointF(0.5, -0.5), 5.0);
    }
}

void TopTitleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    logic_.mouseDown();
    update();
}

void TopTitleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The release need not be over the header.
    if (const auto animate = logic_.mouseUp()) {
        emit expansionChanged(logic_.bIsExpansion);
        flushDisplayFrameWithAnimation(*animate);
    }
    update();
}
