// The main of every test executable: a QGuiApplication on the offscreen platform, so
// that QImage, QPainter and fonts work without a display, and a temporary root of the
// process's own.
#include "platform/foundation/WorkUnderWay.h"
#include "support/process_temporary_root.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("SDL_AUDIODRIVER").isEmpty()) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QGuiApplication app(argc, argv);
    // Static, so that a child that ends with exit() (a death test's) removes it too.
    static const fmtest::ProcessTemporaryRoot temporaryRoot;
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Work a test left under way (a cancelled import's photo still being read) ends before
    // the application object goes, as at the program's end; work that never ends fails the
    // run instead of crashing it.
    if (!fm::waitForWorkUnderWay(std::chrono::seconds(60))) {
        std::fprintf(stderr, "%d pieces of work are still under way after the tests\n", fm::workUnderWay());
        fm::leaveWithWorkUnderWay(1);
    }
    return status;
}
