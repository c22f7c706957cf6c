#pragma once
// Test inputs made at test time: temporary folders and media generated with the ffmpeg
// program (an argument list, never a shell string).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace fmtest {

// Polls `done`, without an event loop, until it holds; the limit only keeps a broken
// build from hanging, no test depends on how fast the machine is.
template <class F> bool pollUntil(F done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs `ffmpeg -hide_banner -loglevel error -nostdin -y <args>`; false (with the
// program's error output in *error) when it fails.
bool runFfmpeg(const QStringList& args, QString* error = nullptr);

// A media fixture shared by every test process of one build: made once with
// `ffmpeg <args> <path>` into a cache folder, written under a temporary name and
// renamed into place, so parallel tests never see half a file. Returns the path, or
// an empty string (and a gtest failure) when ffmpeg fails.
QString cachedFixture(const QString& fileName, const QStringList& argsBeforeOutput);
// A fixture made of other files' bytes (joined, damaged), cached as cachedFixture's are:
// `make` gives its bytes (empty: it could not, a gtest failure and an empty path).
QString cachedBytes(const QString& fileName, const std::function<QByteArray()>& make);
// A second of a DVD's program stream (MPEG-2 pictures at 176x144, AC-3 sound), as a
// disc's title file holds it, cached under a name ending ".mpg"; empty when ffmpeg fails.
QString dvdTitleStream();

// Writes `bytes` over the start of the file at `path` where it lies (its inode kept),
// then puts its access and modification times back, as `touch -r`, `cp -p` of an edited
// file or damage on disk leave it; returns once its change time has moved (the file
// system counts it in ticks). False when the file is not there or cannot be written.
bool rewriteInPlace(const QString& path, const QByteArray& bytes);
// A hard link to `path` made at `link`, once its change time has moved (a link moves it).
bool linkMovingChangeTime(const QString& path, const QString& link);

// Sets or clears environment variables for one test and puts them back.
class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    // A null value clears the variable.
    void set(const char* name, const QByteArray& value)
    {
        saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~EnvironmentOverride()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) {
                qputenv(it->name, it->value);
            } else {
                qunsetenv(it->name);
            }
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> saved_;
};
// Damage done to a photo, as byte edits of a baseline JPEG whose picture data fills most
// of the file:
// its first half alone (cut short);
QByteArray cutInHalf(const QByteArray& jpeg);
// a marker libjpeg does not know in the middle of its picture data (the decoder stops
// there with an error);
QByteArray fatalMidDecode(const QByteArray& jpeg);
// 200 bytes of its picture data garbled, never a marker (libjpeg decodes it with
// warnings, as it does many a camera's file);
QByteArray garbledMiddle(const QByteArray& jpeg);
// the photo as a PNG, 200 bytes of its compressed picture data garbled, its chunks and
// its end intact (Qt's reader gives no picture of it); empty when it cannot be made.
QByteArray pngDamagedInside(const QByteArray& jpeg);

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
