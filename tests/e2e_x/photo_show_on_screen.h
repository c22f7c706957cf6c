#pragma once
// The launched main window on the X server's screen, holding photos made here, for the
// scenarios that drive the mouse with xdotool.
//
// Threads: GUI thread only.

#include "support/widgets/show_window.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace fmtest {

struct PhotoShowOnScreen {
    QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QTemporaryDir scratch;
    std::unique_ptr<ShowWindow> show;

    // Launched in the scratch folder, shown, active, with `count` photos of `size`
    // imported; false (with the reason on stderr) when a step did not end well.
    bool open(int count, const QSize& size)
    {
        const QStringList photos = makePhotos(scratch.filePath(QStringLiteral("media")), count, size);
        if (!scratch.isValid() || photos.size() != count) {
            std::fprintf(stderr, "the photos could not be made\n");
            return false;
        }
        show = std::make_unique<ShowWindow>(scratch.path());
        if (!show->launch() || !QTest::qWaitForWindowExposed(&window())) {
            return false;
        }
        window().activateWindow();
        return show->importPhotos(photos);
    }
    MainWndController& window() const { return show->window(); }
};

} // namespace fmtest
