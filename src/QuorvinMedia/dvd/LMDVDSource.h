#pragma once
// LMDVDSource: a media source whose bytes are the sectors of one DVD title (its runs, one
// after another) or of one run, read through libdvdread and handed to FFmpeg by a custom
// I/O context with a 1 MiB buffer. The rest of the engine opens it like a movie file.
// createMedias lays the runs of a title on one time line, one media per run, leaving
// out runs shorter than 0.1 s (still menus, empty cells).
//
// Reading: whole sectors go straight into FFmpeg's buffer; unaligned or short reads pass
// through one sector. A sector that cannot be read (a scratch, a file cut short) is
// delivered as zeros and counted (has_read_error), so demuxing goes on past it; a seek
// clears the count, as does the next sector read well. Sectors beyond the title VOBs end
// the stream. The read callback answers AVERROR_EOF at the end, never 0.
//
// Threads: the source's position and file handle belong to the thread that reads it;
// every libdvdread call runs under the disc's lock, so sources of one disc (and the
// medias of one source, each on its own copy) may be read on different threads.
// Ownership: shared; the source keeps its disc, title set and title alive and owns its
// file handle and I/O context, released after its demuxer is closed.
// Failure: a title whose VOBs cannot be opened, or whose sectors are CSS-scrambled
// (encrypted discs are not supported), gives no I/O context: open() fails and says why.

#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/dvd/LMDVD.h"
#include "QuorvinMedia/dvd/LMDVDModel.h"
#include "QuorvinMedia/movie/LMDVDTitleInfo.h"

#include <atomic>
#include <optional>
#include <span>

struct dvd_file_s;

class LMDVDSource : public LMMediaSource, public LMDVDTitleInfo {
public:
    static constexpr int kSectorSize = 2048;
    static constexpr int kBufferSize = 1048576;
    // Medias shorter than this are left out of createMedias.
    static constexpr fftime kShortestMedia = 100000;

    // A whole title (title set, media empty) or one run (media set; the title, when
    // known, gives the palette).
    LMDVDSource(std::shared_ptr<LMDVD> dvd, std::shared_ptr<const LMDVDTitleSet> titleSet,
        std::shared_ptr<const LMDVDTitle> title, std::optional<LMDVDMedia> media);
    ~LMDVDSource() override;

    std::shared_ptr<LMDVD> dvd() const { return dvd_; }
    std::shared_ptr<const LMDVDTitleSet> title_set() const { return title_set_; }
    std::shared_ptr<const LMDVDTitle> title() const { return title_; }
    std::optional<LMDVDMedia> media() const { return media_; }

    bool isDVD() const override { return true; }
    QString name() const override;
    QString sourceKey() const override;
    int32_t source_id() const;
    const std::array<uint32_t, 16>* palette() const override;
    std::optional<QStringList> audioNames() const override;
    std::optional<QStringList> subtitleNames() const override;
    QString displayAspectRatio() const override;

    int64_t sector_count() const;
    int64_t filesize() const override { return sector_count() * kSectorSize; }
    bool requiresCustomIO() const override { return true; }
    AVIOContext* avio_context() override;
    std::shared_ptr<LMMediaSource> copy() const override;

    // One source per run of the title (a copy of this source with the run set).
    std::vector<std::shared_ptr<LMDVDSource>> dvdMediaSources() const;
    std::vector<std::shared_ptr<LMFFMedia>> createMedias() override;

    // Reads up to `count` sectors from sector `first` of the source (clipped to its
    // length and to the title VOBs); the number read, 0 at the end or on failure.
    int64_t readBlock(int64_t first, int64_t count, uint8_t* buffer);
    bool has_read_error() const { return has_error_time_.load() > 0; }
    void clear_read_error() { has_error_time_.store(0); }
    int64_t read_offset() const { return read_offset_; }

    // The callbacks handed to FFmpeg (opaque = the source).
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekPacket(void* opaque, int64_t offset, int whence);

    // Whether a program-stream sector holds an audio or video packet whose scrambling
    // bits are set (a CSS-encrypted title).
    static bool isScrambledSector(std::span<const uint8_t> sector);

private:
    bool openReader();
    bool titleIsScrambled();
    // Sector `logical` of the source as a sector of the title VOBs, with how many
    // sectors follow it in the same run; nothing past the source's end.
    std::optional<std::pair<int64_t, int64_t>> mapSector(int64_t logical) const;
    int readAt(uint8_t* buffer, int size);
    void countReadError();

    std::shared_ptr<LMDVD> dvd_;
    std::shared_ptr<const LMDVDTitleSet> title_set_;
    std::shared_ptr<const LMDVDTitle> title_;
    std::optional<LMDVDMedia> media_;

    // Reader thread state: the file handle (closed under the disc's lock), the position
    // and the sector area for unaligned reads.
    dvd_file_s* reader_ = nullptr;
    bool readerFailed_ = false;
    uint32_t blocks_ = 0;
    int64_t read_offset_ = 0;
    std::vector<uint8_t> sector_;
    ff::CustomIO io_context_;
    std::atomic<int32_t> has_error_time_ {0};
};
