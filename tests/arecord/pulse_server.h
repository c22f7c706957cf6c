#pragma once
// A private sound server for one test: PulseAudio started as a child with its own
// runtime, home and configuration folders, a null output on a USB bus
// (kTestSink), and a null input (kTestSource). Clients reach it through PULSE_SERVER,
// which start() sets in this process's environment (child processes inherit it).
// SIGTERM ends it when the object goes.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace recordtest {

class PulseServer {
public:
    static inline const QString kTestSink = QStringLiteral("fenmoor_test_out");
    static inline const QString kTestSource = QStringLiteral("fenmoor_test_mic");

    ~PulseServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
        if (changedEnv_ && hadServer_) {
            qputenv("PULSE_SERVER", savedServer_);
        } else if (changedEnv_) {
            qunsetenv("PULSE_SERVER");
        }
    }

    // Starts the server and waits until it answers. False, with the reason, when the
    // program is missing or the server does not come up.
    bool start(QString* why)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
            *why = QStringLiteral("pulseaudio or pactl is not installed");
            return false;
        }
        const QString runtime = dir_.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(dir_.filePath(QStringLiteral("home")));
        QDir().mkpath(dir_.filePath(QStringLiteral("config")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("PULSE_SERVER"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program,
            {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--system=false"),
                QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
                QStringLiteral("--load=module-null-sink sink_name=%1 sink_properties=device.bus=usb")
                    .arg(kTestSink),
                QStringLiteral("--load=module-null-source source_name=%1").arg(kTestSource)});
        if (!process_.waitForStarted(60000)) {
            *why = QStringLiteral("pulseaudio did not start: %1").arg(process_.errorString());
            return false;
        }
        hadServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
        savedServer_ = qgetenv("PULSE_SERVER");
        changedEnv_ = true;
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1/pulse/native").arg(runtime).toLocal8Bit());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (process_.state() == QProcess::NotRunning) {
                break;
            }
            if (pactl({QStringLiteral("info")})) {
                return true;
            }
            QThread::msleep(50);
        }
        *why
            = QStringLiteral("pulseaudio did not answer: %1").arg(QString::fromLocal8Bit(process_.readAll()));
        return false;
    }

    // Runs pactl against this server; true on exit status 0.
    static bool pactl(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), arguments);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray savedServer_;
    bool hadServer_ = false;
    bool changedEnv_ = false;
};

} // namespace recordtest
