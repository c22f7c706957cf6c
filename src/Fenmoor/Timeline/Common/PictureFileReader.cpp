/*
 * Lets Qt decode a picture from a file descriptor once the format has been settled from bytes held
 * in memory. Both constructors end in open(), which judges the head of the file, falls back on the
 * hint, and then fixes one format on the reader it hands out. Decoding later pulls bytes through
 * RegularFileDevice, which turns the device position into positioned reads on the RegularFile.
 */
#include "Fenmoor/Timeline/Common/PictureFileReader.h"

#include "Fenmoor/Timeline/Common/RegularFile.h"

#include <QFileInfo>

#include <algorithm>

namespace fm {

RegularFileDevice::RegularFileDevice(const RegularFile& file)
    : file_(file)
{
    // Unbuffered: pos() is where the next read starts, as QBuffer keeps it.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 RegularFileDevice::size() const
{
    return file_.size();
}

qint64 RegularFileDevice::readData(char* data, qint64 most)
{
    // A position at or past the end leaves 0 bytes to ask for, not a negative count. With size
    // 100, pos 90 and most 64, 10 bytes are read.
    const qint64 left = std::max<qint64>(0, size() - pos());
    return file_.readInto(pos(), data, std::min(most, left));
}

PictureFileReader::PictureFileReader(const QString& path)
    : own_(std::make_unique<RegularFile>(path))
{
    open(*own_, QFileInfo(path).suffix().toLower().toLatin1());
}

PictureFileReader::PictureFileReader(const RegularFile& file, const QByteArray& formatHint)
{
    open(file, formatHint);
}

PictureFileReader::~PictureFileReader() = default;

void PictureFileReader::open(const RegularFile& file, const QByteArray& formatHint)
{
    if (file.isOpen()) {
        QByteArray head = file.read(0, std::min(kHeadBytes, file.size()));
        QBuffer buffer(&head);
        buffer.open(QIODevice::ReadOnly);
        // By its content, and by the hint only when the content tells nothing.
        QImageReader judge(&buffer);
        format_ = judge.canRead() ? judge.format() : QByteArray();
        if (format_.isEmpty() && !formatHint.isEmpty()) {
            // The first judge read from this same buffer, so it is rewound for the hinted try to
            // see the head from byte 0.
            buffer.seek(0);
            QImageReader hinted(&buffer, formatHint);
            hinted.setDecideFormatFromContent(false);
            format_ = hinted.canRead() ? formatHint : QByteArray();
        }
    }
    if (format_.isEmpty()) {
        nothing_.open(QIODevice::ReadOnly);
        reader_ = std::make_unique<QImageReader>(&nothing_, QByteArray("none"));
    } else {
        // The device keeps a reference to the file, and the reader a pointer to the device.
        // reader_ is the last member, so it is destroyed before both.
        device_ = std::make_unique<RegularFileDevice>(file);
        reader_ = std::make_unique<QImageReader>(device_.get(), format_);
    }
    // That format only: no look at the file's content for another.
    reader_->setDecideFormatFromContent(false);
    reader_->setAutoDetectImageFormat(false);
}

} // namespace fm
