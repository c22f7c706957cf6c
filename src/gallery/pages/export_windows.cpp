// The export menu, the export window per target (the DVD one with the menu on and off
// and in each disc state), the progress window (and a close's stop that waits) and the
// custom size sheet with an alert.

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/ExportController/CustomExportSizeWndController.h"
#include "Fenmoor/Source/ExportController/ExportMenuViewController.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ExportWndLogic.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "gallery/AlertShot.h"
#include "gallery/Gallery.h"
#include "support/widgets/ui_fakes.h"

#include <QLineEdit>

namespace {

// Stands in for the disc writer, with its devices and disc set by the page. Changing names tells
// nobody; set() is what notifies the listener.
class GalleryBurner : public ExportBurner {
public:
    QStringList names;
    Disc current;
    // Not owned, and null until something registers, so set() tests it before calling.
    ExportBurnerListener* listener = nullptr;
    QStringList deviceNames() const override { return names; }
    // Checks the range but stores nothing. With one name, index 0 is accepted and 1 refused, and
    // selectedDevice() goes on answering 0.
    bool selectDevice(int index) override { return index >= 0 && index < names.size(); }
    int selectedDevice() const override { return names.isEmpty() ? -1 : 0; }
    Disc disc() const override { return current; }
    void setEraseConfirmed(bool) override { }
    void setListener(ExportBurnerListener* l) override { listener = l; }
    void set(const Disc& disc)
    {
        // Stored before the listener is called, so a listener that asks for disc() during the call
        // gets the new one.
        current = disc;
        if (listener) {
            listener->devicesDidChanged();
        }
    }
};

void exportWindows(fm::gallery::Shots& shots)
{
    ExportMenuViewController menu;
    shots.shot(QStringLiteral("export-menu-idle"), &menu);
    // The hover is set directly, with no real pointer involved. The title has to match a tile's
    // exactly, as the result is used at once.
    menu.tileWithTitle(QStringLiteral("Movie..."))->setMouseEntered(true);
    shots.shot(QStringLiteral("export-menu-hover"), &menu);

    // The fakes are declared before the window that holds pointers to them, so they are destroyed
    // after it.
    GalleryBurner burner;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    ExportWndController::Services s;
    s.burner = &burner;
    s.asker = &asker;
    s.chooser = &chooser;
    s.desktop = &desktop;
    s.dataFolder = QStringLiteral("/home/person/Videos/Fenmoor");
    s.tempFolder = QStringLiteral("/tmp");
    s.territory = QLocale::UnitedStates;
    // The library is asked for its menus when this function is called, not while the services are
    // being filled in.
    s.menuPages = [] { return DVDLibraryResource::share().menus(); };
    ExportWndController window(std::move(s));
    // The position in this list is the target number passed to shareVideoFormat. The loop starts
    // at 1 because the DVD, number 0, is taken further down in several states.
    const char* targets[] = {"dvd", "itunes", "movie", "facebook", "youtube"};
    for (int t = 1; t <= 4; ++t) {
        window.shareVideoFormat(t, 95, QSizeF(1280, 720));
        shots.shot(QStringLiteral("export-window-%1").arg(QString::fromLatin1(targets[t])), &window);
    }
    // The loop left the window on target 4, so the movie target is set again before its format is
    // changed.
    window.shareVideoFormat(2, 95, QSizeF(1280, 720));
    window.chooseVideoFormat(1);
    shots.shot(QStringLiteral("export-window-movie-iphone"), &window);

    // The DVD: no writer, then a writer with each disc.
    window.shareVideoFormat(0, 600, QSizeF(1280, 720));
    // Taken while burner.names is still empty, which makes selectedDevice() answer -1.
    shots.shot(QStringLiteral("export-window-dvd-no-device"), &window);
    // The window hears of this device with the first burner.set() in the loop below.
    burner.names = {QStringLiteral("HL-DT-ST DVDRAM GH24NSD1")};
    // Uses the same 600 as the shareVideoFormat call above. The two must agree, or half the
    // estimate might no longer be too small for the window's own need.
    const int64_t needed = fm::exporting::ExportWndLogic::discEstimate(600);
    // Each state differs from "ready" in as little as it can: "not-blank" in the second flag
    // alone, "no-space" in the last number alone.
    const struct {
        const char* state;
        ExportBurner::Disc disc;
    } discs[] = {
        {"no-disc", {false, false, false, 0}},
        {"not-blank", {true, false, false, 4'700'000'000}},
        {"no-space", {true, true, false, needed / 2}},
        {"ready", {true, true, false, 4'700'000'000}},
    };
    for (const auto& d : discs) {
        burner.set(d.disc);
        shots.shot(QStringLiteral("export-window-dvd-%1").arg(QString::fromLatin1(d.state)), &window);
    }
    window.chooseHaveDVDMenu(false);
    shots.shot(QStringLiteral("export-window-dvd-without-menu"), &window);
    // The shot before turned the menu off, so it is turned on again before its mode is changed.
    window.chooseHaveDVDMenu(true);
    window.dvdMenuModeChanged(0);
    window.burnTypeChanged(fm::exporting::kISOImage);
    shots.shot(QStringLiteral("export-window-dvd-image-4x3"), &window);

    ProgressWndController progress;
    progress.startExport();
    // The used time is advanced by 83 direct calls, so the picture does not depend on how long the
    // run takes.
    for (int i = 0; i < 83; ++i) {
        progress.hadUsedTime();
    }
    progress.showConverteredProgress(0.5);
    // A timer left running could add to the used time while the later shots are taken.
    progress.timer().stop();
    shots.shot(QStringLiteral("export-progress-half"), &progress);
    // Share's check of the files before the first frame.
    progress.setChecking(true);
    progress.showConverteredProgress(0.0);
    shots.shot(QStringLiteral("export-progress-checking"), &progress);
    // Ends the checking state before the DVD shot, which reuses the same window.
    progress.setChecking(false);
    progress.setMakesDVD(true);
    progress.showConverteredProgress(0.75);
    shots.shot(QStringLiteral("export-progress-dvd"), &progress);
    // A close's stop that waits for a read that does not return.
    progress.cancelExport();
    // Built from the coordinator's own strings, with the item waited for put into the second, so
    // the picture follows any change to their wording.
    progress.showStopping(ExportCoordinator::kStopping + QLatin1Char(' ')
        + ExportCoordinator::kStillWaitingFor.arg(
            QStringLiteral("the sound of \u201cSummer by the Sea (long version).m4a\u201d to be read")));
    shots.shot(QStringLiteral("export-progress-stopping"), &progress);
    progress.hideStopping();

    CustomExportSizeWndController sheet(asker);
    sheet.initExportInterface(QSizeF(1280, 720));
    shots.shot(QStringLiteral("export-size-sheet"), &sheet);
    // The editing handlers are called by hand in the order of a real edit: begin, new text, end.
    // The width of 1282 is there to raise the alert.
    sheet.controlTextDidBeginEditing(sheet.edtWidth_());
    sheet.edtWidth_()->setText(QStringLiteral("1282"));
    sheet.controlTextDidEndEditing(sheet.edtWidth_());
    // back() on an empty list is undefined, so a missing alert is reported under the name of its
    // shot and the page ends here.
    if (asker.asked.empty()) {
        shots.fail(QStringLiteral("export-size-sheet-alert"), QStringLiteral("the sheet raised no alert"));
        return;
    }
    fm::gallery::shotAlert(
        shots, QStringLiteral("export-size-sheet-alert"), asker.asked.back(), QSize(380, 120));
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("export"), exportWindows);
