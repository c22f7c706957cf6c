#pragma once
// TipWndCtr: the small floating window that asks the person to rate the application,
// with "don't ask again". Nothing shows it: its entry point showRateApplicationWindow
// does nothing, and the window exists to be built and tested. Its settings keys are
// "UsedTheAppCount3" (count of uses) and "DonotShowRateApp3" (non-zero: never ask).
// "Rate It" opens the application's page in the browser through desktop services.
//
// Threads: GUI thread only. The desktop services are not owned.

#include "Fenmoor/Source/Control/DesktopServices.h"

#include <QUrl>
#include <QVariant>
#include <QWidget>

class QCheckBox;

class TipWndCtr : public QWidget {
    Q_OBJECT
public:
    static inline const QString kUsedCountKey = QStringLiteral("UsedTheAppCount3");
    static inline const QString kDoNotShowKey = QStringLiteral("DonotShowRateApp3");
    static QUrl storePage();

    explicit TipWndCtr(fm::DesktopServices& desktop, QWidget* parent = nullptr);

    // Does nothing: the application never asks to be rated.
    static void showRateApplicationWindow() { }

    static int usedCount();
    static void setUsedCount(int count);
    static int nonotShowRate();
    static QVariant preferenceValueForKey(const QString& key, const QVariant& fallback);
    static void setPreferenceValue(const QVariant& value, const QString& key);

    // The window's actions.
    void donotShowRateWindow(int checked);
    void yesRateIt();
    void noThanks();

    QCheckBox* doNotAskBox() const { return doNotAsk_; }

private:
    fm::DesktopServices& desktop_;
    QCheckBox* doNotAsk_ = nullptr;
};
