#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fmtest {

bool runFfmpeg(const QStringList& args, QString* error)
{
    QProcess p;
    QStringList full {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    full += args;
    p.start("ffmpeg", full);
    if (!p.waitForStarted(10000)) {
        if (error) {
            *error = "ffmpeg did not start: " + p.errorString();
        }
        return false;
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) {
            *error = QString::fromUtf8(p.readAllStandardError());
        }
        return false;
    }
    return true;
}

QString cachedFixture(const QString& fileName, const QStringList& argsBeforeOutput)
{
    const QString dir = QDir::tempPath() + QString("/fenmoor-fixtures-%1").arg(getuid());
    QDir().mkpath(dir);
    const QString path = dir + "/" + fileName;
    if (QFile::exists(path)) {
        return path;
    }
    const QString suffix = fileName.mid(fileName.lastIndexOf('.'));
    const QString tmp = dir + QString("/.partial-%1-%2%3").arg(getpid()).arg(qHash(fileName)).arg(suffix);
    QString err;
    if (!runFfmpeg(argsBeforeOutput + QStringList {tmp}, &err)) {
        ADD_FAILURE() << "fixture " << fileName.toStdString() << ": " << err.toStdString();
        QFile::remove(tmp);
        return {};
    }
    // rename(2) replaces atomically; another process may have won the race, which is fine.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
    }
    return path;
}

TempDir::TempDir()
{
    EXPECT_TRUE(dir_.isValid());
}

} // namespace fmtest
