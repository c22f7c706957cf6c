#pragma once
// PictureFileReader: Qt's picture reader over a file, that reads nothing of the file
// under the lock of the whole process that Qt's readers find a format under (a read the
// disk does not answer would hold every picture read of the program there, the window's
// too). The file is opened only when it is a regular file (fm::RegularFile: a named
// pipe, socket or device is never read); its first bytes are read into memory, where a
// reader finds the format; the reader handed out is of that format, set, and reads the
// file through the descriptor as it decodes, outside that lock. A file whose first bytes
// show no picture gets a reader of nothing, which reads no picture.
//
//     PictureFileReader file(path);
//     QImageReader& reader = file.reader();
//     reader.setAutoTransform(true);
//     const QImage picture = reader.read();
//
// Threads: any; one thread at a time uses one object. Reads on the caller's thread.

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImageReader>
#include <QString>

#include <memory>

namespace fm {

class RegularFile;

// An open file as a device a picture reader reads from, a read at a time (pread).
class RegularFileDevice : public QIODevice {
public:
    explicit RegularFileDevice(const RegularFile& file);
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 most) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const RegularFile& file_;
};

class PictureFileReader {
public:
    // The path's suffix names the format of a file whose first bytes do not tell it (as
    // QImageReader takes a file name's).
    explicit PictureFileReader(const QString& path);
    // Over a file already open (the caller keeps it open while this lives), with the
    // format to take when its first bytes tell none.
    explicit PictureFileReader(const RegularFile& file, const QByteArray& formatHint = {});
    ~PictureFileReader();
    PictureFileReader(const PictureFileReader&) = delete;
    PictureFileReader& operator=(const PictureFileReader&) = delete;

    QImageReader& reader() { return *reader_; }
    // The format the file's first bytes show; empty when they show no picture (or the
    // file is no regular file that can be read).
    QByteArray format() const { return format_; }
    // The first bytes judged, at most this many.
    static constexpr qint64 kHeadBytes = qint64(64) << 10;

private:
    void open(const RegularFile& file, const QByteArray& formatHint);

    std::unique_ptr<RegularFile> own_;
    std::unique_ptr<RegularFileDevice> device_;
    QBuffer nothing_;
    QByteArray format_;
    std::unique_ptr<QImageReader> reader_;
};

} // namespace fm
