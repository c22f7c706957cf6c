#include "PlayShowWidget.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"

#include <QPainter>

#include <cmath>
#include <cstdio>

PlayShowWidget::PlayShowWidget(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayShowWidget::setImageShow(const QImage& image)
{
    view_.setImageShow(image);
    update();
}

void PlayShowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    view_.drawRect(painter, QRectF(rect()));
}

TimeShowView::TimeShowView(QWidget* parent)
    : QLabel(parent)
{
    setAccessibleName(QStringLiteral("Play time"));
    setAlignment(Qt::AlignCenter);
    setFont(fm::look::uiFont(13));
    setStyleSheet(QStringLiteral("color: rgb(230, 230, 230);"));
    setFocusPolicy(Qt::ClickFocus);
    setShowTime(0.0f);
}

QString TimeShowView::textForTime(float seconds)
{
    if (!(seconds > 0.0f)) {
        seconds = 0.0f;
    }
    const long tenths = std::lround(std::floor(static_cast<double>(seconds) * 10.0));
    const long whole = tenths / 10;
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld.%ld", whole / 60, whole % 60, tenths % 10);
    return QString::fromLatin1(text);
}

void TimeShowView::setShowTime(float seconds)
{
    if (seconds == showTime_) {
        return;
    }
    showTime_ = seconds;
    setText(textForTime(seconds));
}
