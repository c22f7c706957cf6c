#pragma once
// Shared pieces of the fuzzing harnesses: the input as Qt bytes and text, a scratch
// folder of the process, and the seed hook. A harness whose seeds are not files of the
// source tree writes them when FENMOOR_FUZZ_SEEDS names a folder (scripts/fuzz.sh does
// this once before fuzzing), then exits.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace fuzz {

// The input without a copy (valid during the call only).
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Readers log what they refuse; at thousands of inputs a second that is only noise.
inline void quietLogs()
{
    [[maybe_unused]] static const bool once
        = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
}

// The font system keeps caches it fills on first use; filled before fuzzing, they are
// not taken for a leak of the first input that draws or measures text.
inline void warmUpFonts()
{
    QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Helvetica"), QStringLiteral("DejaVu Sans"), QString()}) {
        QFontMetricsF(QFont(family, 24)).horizontalAdvance(QStringLiteral("Fenmoor 0123"));
    }
}

// A folder that lives as long as the process, in memory when the system has a shared
// memory folder (thousands of small writes a second); emptied by the caller as it needs.
inline const QTemporaryDir& scratch()
{
    static const QString parent
        = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static const QTemporaryDir dir(parent + QStringLiteral("/fenmoor-fuzz-XXXXXX"));
    return dir;
}

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Runs `write` with the seed folder and exits, when seeds are asked for.
inline void writeSeedsIfAsked(const std::function<void(const QDir&)>& write)
{
    const QByteArray folder = qgetenv("FENMOOR_FUZZ_SEEDS");
    if (folder.isEmpty()) {
        return;
    }
    const QDir dir(QString::fromLocal8Bit(folder));
    QDir().mkpath(dir.path());
    write(dir);
    std::exit(0);
}

} // namespace fuzz
