// The main of every test executable: a QGuiApplication on the offscreen platform, so
// that QImage, QPainter and fonts work without a display, and a temporary root of the
// process's own.
#include "platform/foundation/NumericLocale.h"
#include "support/run_tests.h"

#include <QGuiApplication>

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    return fmtest::runTests(&argc, argv);
}
