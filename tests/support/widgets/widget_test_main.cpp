// The main of the window test executables: a QApplication with the look installed.
// Plain window tests run on the offscreen platform. The X-server tests (built with
// FENMOOR_XSERVER_TESTS) run on xcb when a DISPLAY is there (./test.sh starts them under
// xvfb-run); without one they fall back to offscreen and skip (xserverAvailable()). Each
// process has a temporary root of its own.
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "platform/foundation/NumericLocale.h"
#include "support/run_tests.h"
#include "support/widgets/widget_test_support.h"

#include <QApplication>
#include <QStandardPaths>

namespace fmtest {

namespace {
bool g_xserver = false;
}

bool xserverAvailable()
{
    return g_xserver;
}

} // namespace fmtest

int main(int argc, char** argv)
{
#ifdef FENMOOR_XSERVER_TESTS
    fmtest::g_xserver = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", fmtest::g_xserver ? "xcb" : "offscreen");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    fm::look::install(app);
    return fmtest::runTests(&argc, argv);
}
