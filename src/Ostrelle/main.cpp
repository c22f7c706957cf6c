// The camera companion: started by the application's recording library with the
// action "cameraRecorderClient:" and the library's path, it records the camera for the
// application over a private connection and shows only a small preview window.
#include "QuorvinARecord/camera/VideoRecorderTaskSupport.h"
#include "platform/foundation/NumericLocale.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    IsAppClientTask client;
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    app.setQuitOnLastWindowClosed(false);
    if (argc < 3 || std::strcmp(argv[1], VideoRecorderTaskSupport::kClientAction) != 0) {
        std::fprintf(
            stderr, "usage: %s %s <recording library>\n", argv[0], VideoRecorderTaskSupport::kClientAction);
        return 2;
    }
    // The library is linked in already; the path only has to name a file.
    if (!QFileInfo::exists(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s: no recording library at %s\n", argv[0], argv[2]);
        return 2;
    }
    return VideoRecorderTaskSupport::cameraRecorderClient();
}
