/*
 * Builds a fixed-size pop-up around one wrapped text and places it next to a widget. The
 * constructor settles the size from the text. showRelativeTo relies on that size to centre, flip
 * and clamp the frame before showing it.
 */
#include "MaxHelpViewController.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 260;
constexpr int kMargin = 12;
} // namespace

MaxHelpViewController::MaxHelpViewController(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fm::look::grey(0.1, 1.0));
    pal.setColor(QPalette::WindowText, fm::look::grey(0.9));
    setPalette(pal);
    auto* label = new QLabel(helpText(), this);
    label->setWordWrap(true);
    label->setFont(fm::look::uiFont(11));
    label->setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(label);
    // The wrapped text's own height at the pop-up's width.
    const int textWidth = kWidth - 2 * kMargin;
    label->setFixedWidth(textWidth);
    setFixedSize(kWidth, label->heightForWidth(textWidth) + 2 * kMargin + 4);
}

QString MaxHelpViewController::helpText()
{
    return tr("Max on: the motion's frames start from the whole picture, so the movie may show "
              "bars where the picture's shape differs from the movie's.\n\n"
              "Max off: the frames start from the largest part of the picture that fills the "
              "movie, so there are no bars and the edges are cut.");
}

void MaxHelpViewController::showRelativeTo(QWidget* anchor)
{
    // Centred under the anchor with a gap of 2: for an anchor 20 wide, the 260 wide pop-up starts
    // 10 - 130 = -120 from the anchor's left edge. A null anchor gives the global origin.
    QPoint at = anchor ? anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 2))
                       : QPoint();
    if (anchor && anchor->screen()) {
        const QRect screen = anchor->screen()->availableGeometry();
        if (at.y() + height() > screen.bottom()) {
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 2);
        }
        // The inner max keeps the upper limit from falling below the lower one on a screen
        // narrower than the pop-up, where std::clamp would be undefined.
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - width())));
    }
    move(at);
    show();
}
