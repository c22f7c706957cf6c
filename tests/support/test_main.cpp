// The main of every test executable: a QGuiApplication on the offscreen platform, so
// that QImage, QPainter and fonts work without a display, and a temporary root of the
// process's own.
#include "support/process_temporary_root.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
