/*
 * Opens libdvdread readers with a logger that sends the library's errors and warnings to qWarning
 * and the rest to the debug log.
 */
#include "QuorvinMedia/dvd/LMDVDRead.h"

#include "platform/foundation/Log.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>

namespace {

void logLine(void*, dvd_logger_level_t level, const char* format, va_list args)
{
    char line[512];
    // A message longer than 511 characters is cut off, and the line is still terminated.
    std::vsnprintf(line, sizeof line, format, args);
    if (level == DVD_LOGGER_LEVEL_ERROR || level == DVD_LOGGER_LEVEL_WARN) {
        qWarning().noquote() << "dvdread:" << line;
    } else {
        qCDebug(fmLog).noquote() << "dvdread:" << line;
    }
}

const dvd_logger_cb kLogger {&logLine};

} // namespace

namespace lmdvd {

dvd_reader_t* openReader(const QString& path)
{
    // libdvdread keeps a little of every failed open: a missing path never gets there.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return nullptr;
    }
    // libdvdread takes a byte string, so the path is put into the file system's encoding.
    const QByteArray native = QFile::encodeName(path);
    return DVDOpen2(nullptr, &kLogger, native.constData());
}

} // namespace lmdvd
