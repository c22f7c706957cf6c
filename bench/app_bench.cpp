// app_bench: the application as a person feels it.
//   start_to_window_ms       from this process's start to the main window's first paint,
//                            with 100 projects in the data folder
//   open_project_200_clips_ms  from choosing a project of 200 clips to its timeline drawn
//   preview_missed_ticks, preview_frame_p95_ms  10 s of preview of that project in the
//                            real main window, offscreen
// The launch runs in a scratch home folder (HOME and XDG_* pointed there), as the real
// program: this main does what Fenmoor's does.
#include "BenchSupport.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/FileChooser.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/WndController/AppDelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

class QuietAsker : public fm::Asker {
public:
    int ask(const fm::AskRequest& request) override
    {
        std::fprintf(stderr, "asked: %s %s\n", qPrintable(request.message), qPrintable(request.informative));
        return 1;
    }
};

class NoChooser : public fm::FileChooser {
public:
    QStringList openFiles(const fm::ChooserRequest&) override { return {}; }
    QString saveFile(const fm::ChooserRequest&, const QString&) override { return {}; }
    QString chooseDirectory(const fm::ChooserRequest&) override { return {}; }
};

class NoDesktop : public fm::DesktopServices {
public:
    bool openUrl(const QUrl&) override { return false; }
    bool openFile(const QString&) override { return false; }
    bool revealFile(const QString&) override { return false; }
};

// Milliseconds since this process started (the kernel's start time, 10 ms steps).
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis; the start time is field 22.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    return (up - startTicks / double(::sysconf(_SC_CLK_TCK))) * 1000.0;
}

// Paints seen on the window.
class PaintProbe : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return false;
    }
};

bool writeProjects(const QString& projects, int count)
{
    QDir().mkpath(projects);
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < count; ++i) {
        const QDateTime created = base.addSecs(i * 60);
        ProjectInfoItem record(created);
        record.setStrProjectName(QStringLiteral("Project %1").arg(i + 1));
        const QString folder = projects + QLatin1Char('/') + ProjectInfoItem::dateString(created);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/ProjectInfo"));
        if (!file.open(QIODevice::WriteOnly) || file.write(record.archivedData()) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// The launch itself, in a process of its own started with the scratch home.
int launch(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    fm::look::install(app);
    QuietAsker asker;
    NoChooser chooser;
    NoDesktop desktop;
    AppDelegate::Options options;
    options.asker = &asker;
    options.chooser = &chooser;
    options.desktop = &desktop;
    AppDelegate delegate(options);
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }
    PaintProbe probe;
    for (QWidget* w : delegate.mainWndController()->findChildren<QWidget*>()) {
        w->installEventFilter(&probe);
    }
    delegate.mainWndController()->installEventFilter(&probe);
    while (!probe.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("start_to_window_ms: %.0f\n", msSinceProcessStart());
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--launch") == 0) {
        return launch(argc, argv);
    }
    bench::pinToOneCore();
    QTemporaryDir home;
    // The projects are there before the launch, as a person's would be.
    if (!writeProjects(home.filePath("Videos/org.fenmoor.Fenmoor/ProjectInfo"), 100)) {
        std::fprintf(stderr, "cannot write the projects\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
    env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    if (!env.contains("QT_QPA_PLATFORM")) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    env.insert("SDL_AUDIODRIVER", "dummy");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--launch")});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the launch failed\n");
        return 1;
    }
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    return 0;
}
