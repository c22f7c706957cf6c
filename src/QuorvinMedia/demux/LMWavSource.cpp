/*
 * Serves a WAV file made up in memory: a fixed header for stereo 32-bit float sound at 44100 Hz,
 * then zero bytes. read() divides a request at the end of the header, copying the first part and
 * leaving the rest to readData().
 */
#include "QuorvinMedia/demux/LMWavSource.h"

#include "QuorvinMedia/core/lm_format.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the lowest byte first on any machine, as RIFF requires: 352800 becomes 20 62 05 00 in
// hex.
void put32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

void put16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// Fills bytes 0 to 55, so kHeaderSize must be at least 56.
std::array<uint8_t, LMWavSource::kHeaderSize> makeHeader()
{
    std::array<uint8_t, LMWavSource::kHeaderSize> h {};
    uint8_t* p = h.data();
    std::memcpy(p, "RIFF", 4);
    put32(p + 4, 0); // the RIFF size is left unset
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    put32(p + 16, 16);
    put16(p + 20, 3); // IEEE float
    put16(p + 22, 2);
    put32(p + 24, 44100);
    // Bytes per second: 44100 frames of 8 bytes, each frame two samples of 4 bytes.
    put32(p + 28, 352800);
    put16(p + 32, 8);
    put16(p + 34, 32);
    std::memcpy(p + 36, "fact", 4);
    put32(p + 40, 4);
    put32(p + 44, 0); // the sample count is left unset
    std::memcpy(p + 48, "data", 4);
    put32(p + 52, uint32_t(LMWavSource::kDataSize));
    return h;
}

} // namespace

std::shared_ptr<LMWavSource> LMWavSource::create()
{
    lm_ffmpeg_setup();
    return std::make_shared<LMWavSource>();
}

LMWavSource::LMWavSource()
    : LMCustomSource(QStringLiteral("filename.wav"))
{ }

std::shared_ptr<LMMediaSource> LMWavSource::copy() const
{
    return std::make_shared<LMWavSource>();
}

const std::array<uint8_t, LMWavSource::kHeaderSize>& LMWavSource::header()
{
    // Built once, at the first call, and shared by all sources.
    static const std::array<uint8_t, kHeaderSize> bytes = makeHeader();
    return bytes;
}

int LMWavSource::read(uint8_t* buffer, int size)
{
    const int64_t offset = read_offset();
    if (offset < 0 || !buffer || size <= 0) {
        return 0;
    }
    // An offset past the end makes the difference negative; the clamp turns it into 0.
    int n = int(std::clamp<int64_t>(std::min<int64_t>(size, filesize() - offset), 0, size));
    int delivered = 0;
    if (offset < kHeaderSize && n > 0) {
        const int h = std::min(n, int(kHeaderSize - offset));
        std::memcpy(buffer, header().data() + offset, size_t(h));
        buffer += h;
        n -= h;
        delivered = h;
    }
    return delivered + readData(buffer, n);
}

int LMWavSource::readData(uint8_t* buffer, int size)
{
    const int64_t left = std::max<int64_t>(0, filesize() - read_offset());
    const int n = int(std::min<int64_t>(std::max(size, 0), left));
    return readData(buffer, read_offset() - kHeaderSize, n);
}

int LMWavSource::readData(uint8_t* buffer, int64_t, int size)
{
    // A request that ended within the header comes here with size 0 and adds nothing to the count.
    if (!buffer || size <= 0) {
        return 0;
    }
    // Every byte is zero wherever it lies, so the position goes unused.
    std::memset(buffer, 0, size_t(size));
    return size;
}
