#pragma once
// LMCustomSource: a media source whose bytes come from its own read method rather than
// from a file: FFmpeg reads it through a custom I/O context (a 352800-byte buffer, one
// second of stereo float audio at 44100 Hz) that LMMediaSource::open installs. The path
// only names the input for the demuxer (its extension picks the format); a source
// without an I/O context does not open.
//
// Subclasses give the virtual file: filesize() and read(buffer, size) at read_offset().
//
// Threads: the I/O context and the offset belong to the thread that reads the source
// (its media's reader), as the demuxer does.
// Ownership: the source owns its I/O context and buffer, freed after the demuxer that
// uses them is closed.
// Failure: an I/O context that cannot be allocated leaves avio_context() null (asked
// again next time) and open() false. The read callback answers AVERROR_EOF at the end of
// the virtual file, never 0.

#include "QuorvinMedia/demux/LMMediaSource.h"

class LMCustomSource : public LMMediaSource {
public:
    static constexpr int kBufferSize = 352800;

    explicit LMCustomSource(QString path);
    ~LMCustomSource() override;

    virtual int buffer_size() const { return kBufferSize; }
    AVIOContext* avio_context() override;
    int64_t filesize() const override { return 0; }
    bool requiresCustomIO() const override { return true; }

    // Up to `size` bytes of the virtual file at read_offset() into buffer; the number
    // delivered (0 at the end). The callback, not this method, moves the offset on.
    virtual int read(uint8_t* buffer, int size);

    int64_t read_offset() const { return read_offset_; }
    void setRead_offset(int64_t offset) { read_offset_ = offset; }

    // The callbacks handed to FFmpeg (opaque = the source).
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekPacket(void* opaque, int64_t offset, int whence);

private:
    ff::CustomIO io_context_;
    int64_t read_offset_ = 0;
};
