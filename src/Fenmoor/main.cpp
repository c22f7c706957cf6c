// Fenmoor: the program entry. Builds the application object and its main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Fenmoor");
    QApplication::setOrganizationDomain("fenmoor.org");
    QApplication::setDesktopFileName("org.fenmoor.Fenmoor");

    QMainWindow window;
    window.setWindowTitle("Fenmoor");
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
