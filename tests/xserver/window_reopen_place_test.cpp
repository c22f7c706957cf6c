// Windows opened again and again under a window manager (openbox on the virtual X server):
// each opens over the window it belongs to, at the same place every time. They used to
// come back a title bar's height lower than the first time (the place was given for the
// frame, which the manager adds only once the window was shown), so a click on Done where
// it had been missed.
#include "xserver/managed_screen.h"

#include "Fenmoor/Source/ExportController/CustomExportSizeWndController.h"
#include "Fenmoor/Source/ExportController/ExportBurner.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"
#include "Fenmoor/Source/WndController/PreferenceWndController.h"
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "arecord/audio_input_fakes.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

namespace {

using fmtest::text;

class WindowReopenPlace : public fmtest::OwnedScreen {
protected:
    WindowReopenPlace()
        : OwnedScreen({150, 100, 900, 620})
    { }
};

} // namespace

TEST_F(WindowReopenPlace, EachWindowOpensAtTheSamePlaceOverItsOwnerEveryTime)
{
    QWidget* ownerWindow = owner.get();
    fmtest::TempDir folder;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    NoExportBurner burner;

    PreferenceWndController preferences(desktop, ownerWindow);
    ExportWndController::Services services;
    services.burner = &burner;
    services.asker = &asker;
    services.chooser = &chooser;
    services.desktop = &desktop;
    services.dataFolder = folder.path();
    services.tempFolder = folder.path();
    services.menuPages = [] { return DVDLibraryResource::share().menus(); };
    // One window for each target, each opening as the first time.
    ExportWndController dvd(services, ownerWindow);
    ExportWndController movie(services, ownerWindow);
    CustomExportSizeWndController customSize(asker, ownerWindow);
    RecordAudioWndController recording(asker,
        std::make_shared<recordtest::FakeAudioInputBackend>(
            std::vector<recordtest::FakeAudioInputBackend::Device> {
                {QStringLiteral("Mic"), {44100, 2, 1024}}}),
        ownerWindow);
    AudioLengthWindow repeatCount([](const QString&) { return true; }, ownerWindow);

    const struct {
        const char* name;
        QDialog* window;
        std::function<void()> open;
    } cases[] = {
        // As the Preferences menu item opens it: application-modal, without a nested loop.
        {"preferences", &preferences,
            [&] {
                preferences.initAutoCropMode();
                preferences.setWindowModality(Qt::ApplicationModal);
                preferences.show();
                preferences.raise();
                preferences.activateWindow();
            }},
        // As the export menu opens them: the target set up, then open().
        {"the DVD window", &dvd,
            [&] {
                dvd.shareVideoFormat(0, 30, QSizeF(1280, 720));
                dvd.open();
            }},
        {"the movie window", &movie,
            [&] {
                movie.shareVideoFormat(2, 30, QSizeF(1280, 720));
                movie.open();
            }},
        {"the custom size sheet", &customSize,
            [&] {
                customSize.initExportInterface(QSizeF(1280, 720));
                customSize.open();
            }},
        {"the voice-over window", &recording, [&] { recording.open(); }},
        {"the repeat count window", &repeatCount, [&] { repeatCount.open(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRect first;
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            c.open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return fmtest::onScreen(*c.window); }, 10000))
                << "the window was not shown";
            if (round == 0) {
                first = c.window->geometry();
                EXPECT_TRUE(ownerWindow->geometry().contains(c.window->geometry()))
                    << text(c.window->geometry()) << " not over " << text(ownerWindow->geometry());
            } else {
                // Where the manager put it (a window it moves after showing it shows that
                // here too).
                EXPECT_TRUE(QTest::qWaitFor([&] { return c.window->geometry() == first; }, 1000))
                    << text(c.window->geometry()) << " where it first opened at " << text(first);
            }
            c.window->reject();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !c.window->isVisible(); }, 5000));
        }
    }
}
