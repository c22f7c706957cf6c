#include "Fenmoor/Source/View/ElidedPathLabel.h"

#include <QFontMetrics>

#include <algorithm>

ElidedPathLabel::ElidedPathLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedPathLabel::setPath(const QString& path)
{
    path_ = path;
    setToolTip(path);
    refit();
}

QSize ElidedPathLabel::minimumSizeHint() const
{
    // Any width: the text is elided to fit whatever the layout gives.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedPathLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedPathLabel::refit()
{
    const int room = contentsRect().width();
    const QFontMetrics metrics = fontMetrics();
    if (room <= 0 || metrics.horizontalAdvance(path_) <= room) {
        setText(path_);
        return;
    }
    // The last folder's name stays whole while it takes at most two thirds of the room;
    // the start is cut before it.
    const qsizetype slash
        = std::max(path_.lastIndexOf(QLatin1Char('/')), path_.lastIndexOf(QLatin1Char('\\')));
    const QString tail = slash > 0 ? path_.mid(slash) : QString();
    const int tailWidth = metrics.horizontalAdvance(tail);
    if (!tail.isEmpty() && tailWidth <= room * 2 / 3) {
        setText(metrics.elidedText(path_.left(slash), Qt::ElideRight, room - tailWidth) + tail);
        return;
    }
    setText(metrics.elidedText(path_, Qt::ElideMiddle, room));
}
