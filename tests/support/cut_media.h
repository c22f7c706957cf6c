#pragma once
// MP4 and M4A files cut after their header, as a copy that stopped there leaves them: a
// file written with its index first (-movflags +faststart) keeps only its boxes up to the
// end of its index (moov), and so still tells its whole length, with none of its samples.

#include <QFile>
#include <QString>
#include <QtEndian>

namespace fmtest {

// Where the top-level box of the type ends in the MP4 bytes; -1 when there is none.
inline qint64 mp4BoxEnd(const QByteArray& bytes, const char type[4])
{
    qint64 at = 0;
    while (at + 8 <= bytes.size()) {
        const auto* d = reinterpret_cast<const uchar*>(bytes.constData()) + at;
        qint64 size = qFromBigEndian<quint32>(d);
        if (size == 1 && at + 16 <= bytes.size()) {
            size = qint64(qFromBigEndian<quint64>(d + 8));
        }
        if (size < 8) {
            return -1;
        }
        if (bytes.mid(at + 4, 4) == QByteArray(type, 4)) {
            return at + size;
        }
        at += size;
    }
    return -1;
}

// Writes the file at `source` to `target` cut after `bytes` bytes (after its moov box when
// negative): the number of bytes written, -1 on failure.
inline qint64 writeCut(const QString& source, const QString& target, qint64 bytes = -1)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray all = in.readAll();
    const qint64 end = bytes >= 0 ? bytes : mp4BoxEnd(all, "moov");
    QFile out(target);
    if (end < 0 || end > all.size() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return -1;
    }
    return out.write(all.left(end)) == end ? end : -1;
}

} // namespace fmtest
