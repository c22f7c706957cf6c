/*
 * Builds a fixed-width window, centred on the primary screen, that asks for a rating, and keeps
 * the person's choice in the application's settings. The check box saves its state as soon as it
 * changes, so the choice holds whichever button then closes the window. Both buttons close it, one
 * of them opening the store page first. The settings functions are static and make a QSettings for
 * each call, so they work without a window.
 */
#include "TipWndCtr.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

QUrl TipWndCtr::storePage()
{
    return QUrl(QStringLiteral("https://fenmoor.org/review"));
}

TipWndCtr::TipWndCtr(fm::DesktopServices& desktop, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , desktop_(desktop)
{
    using fm::look::grey;
    setObjectName(QStringLiteral("TipWndCtr"));
    setWindowTitle(QStringLiteral("Rate Fenmoor"));
    // Closing only hides the window: the same object can be shown again, and its parent or creator
    // still has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A light window: grey 0.7 behind dark text, its own palette over the dark look's.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, grey(0.7));
    pal.setColor(QPalette::WindowText, grey(0.05));
    pal.setColor(QPalette::Button, grey(0.82));
    pal.setColor(QPalette::ButtonText, grey(0.05));
    pal.setColor(QPalette::Base, grey(0.95));
    pal.setColor(QPalette::Text, grey(0.05));
    pal.setColor(QPalette::Light, grey(0.95));
    pal.setColor(QPalette::Mid, grey(0.55));
    pal.setColor(QPalette::Dark, grey(0.4));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* title = new QLabel(QStringLiteral("Enjoying Fenmoor?"), this);
    title->setFont(fm::look::uiFont(15, true));
    auto* text = new QLabel(
        QStringLiteral("If Fenmoor helps you make your slideshows, would you take a moment to rate it? "
                       "It helps other people find it. Thank you for your support!"),
        this);
    text->setWordWrap(true);
    text->setFont(fm::look::uiFont(12.5));
    doNotAsk_ = new QCheckBox(QStringLiteral("Don't ask me again"), this);
    doNotAsk_->setFont(fm::look::uiFont(12));
    // The saved choice goes in before stateChanged is connected, so building the window does not
    // write the setting back.
    doNotAsk_->setChecked(nonotShowRate() != 0);
    doNotAsk_->setAccessibleName(QStringLiteral("Don't ask me again"));
    auto* no = new QPushButton(QStringLiteral("No, Thanks"), this);
    auto* yes = new QPushButton(QStringLiteral("Rate It Now"), this);
    no->setAccessibleName(no->text());
    yes->setAccessibleName(yes->text());
    yes->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(doNotAsk_);
    buttons->addStretch();
    buttons->addWidget(no);
    buttons->addWidget(yes);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setFixedWidth(420);
    setTabOrder(doNotAsk_, no);
    setTabOrder(no, yes);

    // Qt::Unchecked is 0, so any other state is stored as 1.
    connect(doNotAsk_, &QCheckBox::stateChanged, this,
        [this](int state) { donotShowRateWindow(state != 0 ? 1 : 0); });
    connect(yes, &QPushButton::clicked, this, &TipWndCtr::yesRateIt);
    connect(no, &QPushButton::clicked, this, &TipWndCtr::noThanks);

    // With the width already fixed, this settles the height that the wrapped text needs; the
    // centring below depends on that final size.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Taking the window's own centre from the screen's gives the top-left corner: a 420 × 160
        // window on a 1920 × 1080 area at 0, 0 goes to 750, 460.
        move(screen->availableGeometry().center() - rect().center());
    }
}

int TipWndCtr::usedCount()
{
    // A key that was never written reads as 0.
    return preferenceValueForKey(kUsedCountKey, 0).toInt();
}

void TipWndCtr::setUsedCount(int count)
{
    setPreferenceValue(count, kUsedCountKey);
}

int TipWndCtr::nonotShowRate()
{
    return preferenceValueForKey(kDoNotShowKey, 0).toInt();
}

QVariant TipWndCtr::preferenceValueForKey(const QString& key, const QVariant& fallback)
{
    // The default constructor finds the store by the organisation and application names set on
    // QCoreApplication, so those must be in place before the first call.
    return QSettings().value(key, fallback);
}

void TipWndCtr::setPreferenceValue(const QVariant& value, const QString& key)
{
    QSettings settings;
    settings.setValue(key, value);
}

void TipWndCtr::donotShowRateWindow(int checked)
{
    setPreferenceValue(checked, kDoNotShowKey);
}

void TipWndCtr::yesRateIt()
{
    desktop_.openUrl(storePage());
    close();
}

void TipWndCtr::noThanks()
{
    close();
}
