/*
 * Builds one alert from an AskRequest, using plain labels and buttons in nested layouts, and
 * passes it to Shots::shot for its picture. The widgets live only for the call: the alert is on
 * the stack and owns its children, and shot has grabbed its image before it returns.
 */
#include "gallery/AlertShot.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace fm::gallery {

void shotAlert(Shots& shots, const QString& name, const AskRequest& request, QSize size)
{
    QWidget alert;
    alert.setFixedSize(size);
    // Any style other than Critical and Informational gets the warning icon.
    const QStyle::StandardPixmap kind = request.style == AskStyle::Critical ? QStyle::SP_MessageBoxCritical
        : request.style == AskStyle::Informational                          ? QStyle::SP_MessageBoxInformation
                                                                            : QStyle::SP_MessageBoxWarning;
    auto* icon = new QLabel(&alert);
    icon->setPixmap(alert.style()->standardIcon(kind).pixmap(40, 40));
    auto* message = new QLabel(request.message, &alert);
    message->setFont(look::uiFont(13, true));
    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    if (!request.informative.isEmpty()) {
        auto* informative = new QLabel(request.informative, &alert);
        informative->setWordWrap(true);
        texts->addWidget(informative);
    }
    texts->addStretch(1);
    // The buttons in the asker's order, the first (the default) rightmost.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QStringList titles
        = request.buttons.isEmpty() ? QStringList {QStringLiteral("OK")} : request.buttons;
    // The row fills from left to right, so titles go in last to first: {OK, Copy} shows Copy, then
    // OK at the right edge.
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        buttons->addWidget(new QPushButton(titles[i], &alert));
    }
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(&alert);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    shots.shot(name, &alert);
}

} // namespace fm::gallery
