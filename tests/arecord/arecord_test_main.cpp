// The recording tests' main: a QApplication (the camera preview and the window chooser
// are widgets) on the offscreen platform.
#include "platform/foundation/NumericLocale.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
