// The busy window over a main window: shown once for nested starts from another thread,
// window-modal over that window, hidden at the last end.
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "support/widgets/widget_test_support.h"

#include <QProgressBar>

#include <thread>

TEST(BusyWindowSheet, NestedStartsFromAnyThreadShowItOnceOverTheWindowUntilTheLastEnd)
{
    QWidget main;
    main.resize(800, 600);
    main.show();
    QWidget other;
    BusyWindowController busy;
    BusyWindowSheet sheet;
    busy.setPresenter(&sheet);

    std::thread([&] {
        busy.startShowingBusyWindow(&main);
        busy.startShowingBusyWindow(&main);
        busy.startShowingBusyWindow(&other); // counted, not shown
    }).join();
    QTRY_VERIFY(busy.iModal() == 3);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.parentWidget(), &main);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.exportProgressId()->minimum(), 0);
    EXPECT_EQ(sheet.exportProgressId()->maximum(), 0); // indeterminate
    const QImage pixels = fmtest::grabImage(sheet);
    EXPECT_NEAR(fmtest::greyAt(pixels, 3, 3), 64, 1);

    // Escape does not take it down while the work goes on.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());

    std::thread([&] {
        busy.endShowingBusyWindow();
        busy.endShowingBusyWindow();
    }).join();
    QTRY_VERIFY(busy.iModal() == 1);
    EXPECT_TRUE(sheet.isVisible());
    busy.endShowingBusyWindow();
    QTRY_VERIFY(!sheet.isVisible());
    EXPECT_EQ(busy.iModal(), 0);
}

// Work that can tell how far it has come (a save copying media) gives the bar a measure
// from any thread; the next time the sheet comes up it starts without one again, and a
// measure that arrives after the sheet went down is dropped.
TEST(BusyWindowSheet, ProgressFromAnyThreadFillsTheBarUntilTheSheetGoes)
{
    QWidget main;
    main.resize(800, 600);
    main.show();
    BusyWindowController busy;
    BusyWindowSheet sheet;
    busy.setPresenter(&sheet);
    QProgressBar* bar = sheet.exportProgressId();

    busy.startShowingBusyWindow(&main);
    std::thread([&] {
        busy.setProgress(0.25);
        busy.setProgress(1.5); // held to the whole
    }).join();
    QTRY_VERIFY(bar->value() == bar->maximum() && bar->maximum() > 0);
    busy.endShowingBusyWindow();
    QTRY_VERIFY(!sheet.isVisible());
    busy.setProgress(0.5);
    busy.startShowingBusyWindow(&main);
    QTRY_VERIFY(sheet.isVisible());
    EXPECT_EQ(bar->maximum(), 0) << "a new sheet starts without a measure";
    busy.setProgress(0.4);
    QTRY_COMPARE(bar->value(), 400);
    busy.endShowingBusyWindow();
    QTRY_VERIFY(!sheet.isVisible());
}
