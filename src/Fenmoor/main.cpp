// Fenmoor: the program entry. Builds the application object with the look installed and
// its main window.
#include "Fenmoor/Source/View/Look/SheerStyle.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fenmoor");
    QApplication::setOrganizationDomain("fenmoor.org");
    QApplication::setDesktopFileName("org.fenmoor.Fenmoor");
    fm::look::install(app);

    QMainWindow window;
    window.setWindowTitle("Fenmoor");
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
