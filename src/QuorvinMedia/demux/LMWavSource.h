#pragma once
// LMWavSource: three hours of silence as a WAV file that exists only in memory: a
// 56-byte header (IEEE float, 2 channels, 44100 Hz, with a fact chunk) followed by
// 3,810,240,000 zero bytes, named "filename.wav" for the demuxer. Opened, it is one
// stereo float audio stream of 10800 s.
//
// Threads, ownership, failure: as LMCustomSource.

#include "QuorvinMedia/demux/LMCustomSource.h"

#include <array>

class LMWavSource : public LMCustomSource {
public:
    static constexpr int kHeaderSize = 56;
    static constexpr int64_t kDataSize = 3810240000;

    static std::shared_ptr<LMWavSource> create();
    LMWavSource();

    int headerSize() const { return kHeaderSize; }
    int64_t datasize() const { return kDataSize; }
    int64_t filesize() const override { return kDataSize + kHeaderSize; }
    std::shared_ptr<LMMediaSource> copy() const override;

    int read(uint8_t* buffer, int size) override;
    // Data bytes at read_offset(), clamped to what is left before the end.
    int readData(uint8_t* buffer, int size);
    // Data bytes at an offset: silence, so zeros.
    int readData(uint8_t* buffer, int64_t offset, int size);

    // The header bytes.
    static const std::array<uint8_t, kHeaderSize>& header();
};
