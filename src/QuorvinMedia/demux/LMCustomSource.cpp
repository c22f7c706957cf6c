/*
 * Serves FFmpeg bytes from a virtual read method through an I/O context built on first request,
 * whose two callbacks share one offset that reads advance and seeks replace.
 */
#include "QuorvinMedia/demux/LMCustomSource.h"

#include "QuorvinMedia/demux/LMCustomIOPosition.h"

LMCustomSource::LMCustomSource(QString path)
    : LMMediaSource(std::move(path))
{ }

LMCustomSource::~LMCustomSource()
{
    // The demuxer reads through our I/O context until it is closed.
    closeInput();
}

AVIOContext* LMCustomSource::avio_context()
{
    if (!io_context_) {
        io_context_
            = ff::makeCustomIO(buffer_size(), this, &LMCustomSource::readPacket, &LMCustomSource::seekPacket);
    }
    return io_context_.get();
}

int LMCustomSource::read(uint8_t*, int)
{
    return 0;
}

int LMCustomSource::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<LMCustomSource*>(opaque);
    const int n = size > 0 ? self->read(buffer, size) : 0;
    if (n <= 0) {
        return AVERROR_EOF;
    }
    // Advances only after read returns, because read takes its bytes from the old offset.
    self->read_offset_ += n;
    return n;
}

int64_t LMCustomSource::seekPacket(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<LMCustomSource*>(opaque);
    // No bytes move here; the next readPacket starts from the new offset.
    return lm_custom_io_seek(self->read_offset_, self->filesize(), offset, whence);
}
