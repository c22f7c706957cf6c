#pragma once
// Test inputs made at test time: temporary folders and media generated with the ffmpeg
// program (an argument list, never a shell string).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace fmtest {

// Runs `ffmpeg -hide_banner -loglevel error -nostdin -y <args>`; false (with the
// program's error output in *error) when it fails.
bool runFfmpeg(const QStringList& args, QString* error = nullptr);

// A media fixture shared by every test process of one build: made once with
// `ffmpeg <args> <path>` into a cache folder, written under a temporary name and
// renamed into place, so parallel tests never see half a file. Returns the path, or
// an empty string (and a gtest failure) when ffmpeg fails.
QString cachedFixture(const QString& fileName, const QStringList& argsBeforeOutput);

// A folder private to one test, removed when it goes out of scope.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace fmtest
