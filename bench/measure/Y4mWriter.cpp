/*
 * Writes the stream header once, then a marker and three planes per frame; open() records the size
 * that write() holds each frame to.
 */
#include "measure/Y4mWriter.h"

bool Y4mWriter::open(const QString& path, int width, int height, int fps)
{
    file_.setFileName(path);
    // Sizes are tested before the file is opened, so a bad one leaves an existing file
    // untruncated.
    if (width < 1 || height < 1 || fps < 1 || !file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    width_ = width;
    height_ = height;
    frames_ = 0;
    const QByteArray header
        = QStringLiteral("YUV4MPEG2 W%1 H%2 F%3:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n")
              .arg(width)
              .arg(height)
              .arg(fps)
              .toLatin1();
    return file_.write(header) == header.size();
}

bool Y4mWriter::writePlane(const uint8_t* data, int stride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // Rows start stride bytes apart but only width bytes are written, which drops any padding;
        // widening first keeps the product out of int.
        const auto* row = reinterpret_cast<const char*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        if (file_.write(row, width) != width) {
            return false;
        }
    }
    return true;
}

bool Y4mWriter::write(const AVFrame& frame)
{
    if (!file_.isOpen() || frame.format != AV_PIX_FMT_YUV420P || frame.width != width_
        || frame.height != height_) {
        return false;
    }
    // Odd sizes round up: a 5x3 picture has 3x2 chroma planes.
    const int cw = (width_ + 1) / 2;
    const int ch = (height_ + 1) / 2;
    if (file_.write("FRAME\n", 6) != 6 || !writePlane(frame.data[0], frame.linesize[0], width_, height_)
        || !writePlane(frame.data[1], frame.linesize[1], cw, ch)
        || !writePlane(frame.data[2], frame.linesize[2], cw, ch)) {
        return false;
    }
    ++frames_;
    return true;
}

bool Y4mWriter::close()
{
    if (!file_.isOpen()) {
        return false;
    }
    // QFile buffers writes and its close() returns nothing, so flushing first catches a late write
    // error.
    const bool ok = file_.flush();
    file_.close();
    return ok;
}
