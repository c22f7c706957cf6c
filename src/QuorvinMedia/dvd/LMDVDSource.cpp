/*
 * Presents a title, or one run of sectors, to FFmpeg as a continuous byte stream. avio_context()
 * opens the title set's VOBs, rejects scrambled titles and creates the I/O context, whose
 * callbacks land in readAt() and seekPacket(). readAt() turns the byte position read_offset_ into
 * sectors, readBlock() fetches them, and mapSector() finds where each lies on the disc. Unreadable
 * sectors are delivered as zeros, so the demuxer can carry on past damage.
 */
#include "QuorvinMedia/dvd/LMDVDSource.h"

#include "QuorvinMedia/demux/LMCustomIOPosition.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/dvd/LMDVDRead.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// Sectors looked at for scrambled packets when a title is first read: the first packs
// of a title are navigation and the first pictures and sound.
constexpr int kScrambleCheckSectors = 32;

} // namespace

// The base class is initialised before the members, so dvd is still intact when its path is read
// and is moved afterwards. When media is set, it alone decides which sectors the source covers,
// even if a title is given too.
LMDVDSource::LMDVDSource(std::shared_ptr<LMDVD> dvd, std::shared_ptr<const LMDVDTitleSet> titleSet,
    std::shared_ptr<const LMDVDTitle> title, std::optional<LMDVDMedia> media)
    : LMMediaSource(dvd ? dvd->path() : QString())
    , dvd_(std::move(dvd))
    , title_set_(std::move(titleSet))
    , title_(std::move(title))
    , media_(media)
{ }

LMDVDSource::~LMDVDSource()
{
    // The demuxer reads through our I/O context, and that through the file handle.
    closeInput();
    // Goes before the file handle, which its callbacks read from. The handle itself is closed
    // under the disc's lock, as the reader behind it is shared.
    io_context_.reset();
    if (reader_) {
        dvd_->withReader([this](dvd_reader_t*) {
            DVDCloseFile(reader_);
            return 0;
        });
    }
}

// Volume "MOVIE", title set 1 and id 3 give "MOVIE_1_3". The id is a VOB id for a run and a title
// id otherwise, so two runs of one VOB have the same name.
QString LMDVDSource::name() const
{
    return QString::asprintf("%s_%d_%d", qUtf8Printable(dvd_ ? dvd_->volume() : QString()),
        title_set_ ? title_set_->title_set : 0, source_id());
}

// Built from object addresses, so it tells apart sources with equal names, but a copy gets a
// different key and the key means nothing once the source is gone.
QString LMDVDSource::sourceKey() const
{
    return QString::asprintf(
        "dvd-source:%p:%p", static_cast<const void*>(dvd_.get()), static_cast<const void*>(this));
}

int32_t LMDVDSource::source_id() const
{
    if (media_) {
        return media_->vob_id;
    }
    return title_ ? title_->title_id : 0;
}

// Points into the title, which this source keeps alive; do not hold the pointer longer than the
// source.
const std::array<uint32_t, 16>* LMDVDSource::palette() const
{
    return title_ ? &title_->palette : nullptr;
}

std::optional<QStringList> LMDVDSource::audioNames() const
{
    return title_set_ ? std::optional<QStringList>(title_set_->audioLanguages) : std::nullopt;
}

std::optional<QStringList> LMDVDSource::subtitleNames() const
{
    return title_set_ ? std::optional<QStringList>(title_set_->subtitleLanguages) : std::nullopt;
}

QString LMDVDSource::displayAspectRatio() const
{
    return title_set_ ? title_set_->display_aspect_ratio : QString();
}

int64_t LMDVDSource::sector_count() const
{
    if (media_) {
        return std::max(media_->sector_count, 0);
    }
    return title_ ? title_->sector_count() : 0;
}

std::shared_ptr<LMMediaSource> LMDVDSource::copy() const
{
    // The disc and model are shared with the copy, but not the file handle, I/O context or read
    // position.
    return std::make_shared<LMDVDSource>(dvd_, title_set_, title_, media_);
}

std::vector<std::shared_ptr<LMDVDSource>> LMDVDSource::dvdMediaSources() const
{
    std::vector<std::shared_ptr<LMDVDSource>> out;
    if (title_) {
        for (const LMDVDMedia& run : title_->medias) {
            // The title goes along with the run, so the palette stays available to each run's
            // source.
            out.push_back(std::make_shared<LMDVDSource>(dvd_, title_set_, title_, run));
        }
    }
    return out;
}

// A run source is opened as itself; a title source is first split into one source per run. Each
// media is then placed on the movie's time line directly behind the one before.
std::vector<std::shared_ptr<LMFFMedia>> LMDVDSource::createMedias()
{
    std::vector<std::shared_ptr<LMDVDSource>> sources;
    if (media_) {
        sources.push_back(std::static_pointer_cast<LMDVDSource>(shared_from_this()));
    } else {
        sources = dvdMediaSources();
    }
    std::vector<std::shared_ptr<LMFFMedia>> medias;
    fftime position = 0;
    for (const auto& source : sources) {
        auto media = std::make_shared<LMFFMedia>(source);
        if (!media->open() || !(media->hasVideo() || media->hasAudio())) {
            continue;
        }
        const fftime duration = media->duration();
        // Skipped medias do not advance the position, so they leave no gap: with runs of 60 s, one
        // skipped and 30 s, the kept medias start at 0 and 60 s.
        if (duration <= kShortestMedia) {
            continue;
        }
        media->setMovie_position(position);
        position += std::max<fftime>(duration, 0);
        medias.push_back(std::move(media));
    }
    return medias;
}

// Opens the VOBs of the whole title set, not of this title, because the model's sectors count from
// the start of the set's title VOBs.
bool LMDVDSource::openReader()
{
    if (reader_) {
        return true;
    }
    if (readerFailed_ || !dvd_ || !title_set_) {
        return false;
    }
    dvd_->withReader([this](dvd_reader_t* dvd) {
        if (!dvd) {
            return 0;
        }
        reader_ = DVDOpenFile(dvd, title_set_->title_set, DVD_READ_TITLE_VOBS);
        if (reader_) {
            // Counted in sectors. A negative size becomes 0, and mapSector() then finds nothing to
            // read.
            const ssize_t size = DVDFileSize(reader_);
            blocks_ = size > 0 ? uint32_t(size) : 0;
        }
        return 0;
    });
    if (!reader_) {
        // Remembered so that later reads do not try to open the set, and log the failure, again.
        readerFailed_ = true;
        qWarning().noquote() << "dvd: cannot open the title VOBs of" << name();
    }
    return reader_ != nullptr;
}

AVIOContext* LMDVDSource::avio_context()
{
    if (io_context_) {
        return io_context_.get();
    }
    if (!openReader()) {
        return nullptr;
    }
    if (titleIsScrambled()) {
        readerFailed_ = true;
        qWarning().noquote() << "dvd:" << name() << "is CSS-encrypted; encrypted discs cannot be read";
        return nullptr;
    }
    // readAt() copies partial sectors through this buffer, so it needs its full size before the
    // context can issue a read.
    sector_.resize(kSectorSize);
    io_context_ = ff::makeCustomIO(kBufferSize, this, &LMDVDSource::readPacket, &LMDVDSource::seekPacket);
    return io_context_.get();
}

// Maps a sector number within this source to its sector in the title VOBs and the number of
// sectors that can be read on from there. With runs of 10 sectors at 1000 and 20 at 5000, sector
// 15 passes the first run, leaving 5, and gives 5005 with 15 left.
std::optional<std::pair<int64_t, int64_t>> LMDVDSource::mapSector(int64_t logical) const
{
    if (logical < 0) {
        return std::nullopt;
    }
    std::optional<std::pair<int64_t, int64_t>> found;
    auto lookIn = [&](const LMDVDMedia& run) {
        if (logical < run.sector_count) {
            found = std::make_pair(int64_t(run.start_sector) + logical, int64_t(run.sector_count) - logical);
            return true;
        }
        logical -= std::max(run.sector_count, 0);
        return false;
    };
    if (media_) {
        lookIn(*media_);
    } else if (title_) {
        for (const LMDVDMedia& run : title_->medias) {
            if (lookIn(run)) {
                break;
            }
        }
    }
    // The title VOBs end where they end, whatever the tables claim.
    if (!found || found->first < 0 || found->first >= int64_t(blocks_)) {
        return std::nullopt;
    }
    // The rest of the run is cut at the end of the VOBs as well, so a caller may read the whole
    // returned length.
    found->second = std::min(found->second, int64_t(blocks_) - found->first);
    return found;
}

// Reads sectors numbered within this source and returns how many arrived, which may be fewer than
// asked. It crosses run borders piece by piece: with runs of 10 at 1000 and 20 at 5000, four
// sectors from 8 are read as two at 1008 and two at 5000.
int64_t LMDVDSource::readBlock(int64_t first, int64_t count, uint8_t* buffer)
{
    if (!buffer || count <= 0 || !openReader()) {
        return 0;
    }
    count = std::min(count, sector_count() - first);
    int64_t total = 0;
    bool failed = false;
    while (total < count) {
        const auto at = mapSector(first + total);
        if (!at) {
            break;
        }
        const int64_t n = std::min(count - total, at->second);
        // The lock is taken per piece, so other sources of the disc can read in between.
        const ssize_t got = dvd_->withReader([&](dvd_reader_t*) {
            return DVDReadBlocks(reader_, int(at->first), size_t(n), buffer + total * kSectorSize);
        });
        if (got <= 0) {
            failed = true;
            break;
        }
        total += got;
        if (got < n) {
            break;
        }
    }
    // An error counts when nothing at all arrived; a partly successful read clears the count.
    if (total == 0 && failed) {
        countReadError();
    } else {
        clear_read_error();
    }
    return total;
}

void LMDVDSource::countReadError()
{
    has_error_time_.fetch_add(1);
}

// Returns the number of bytes delivered, which may be less than size, or a negative AVERROR code.
int LMDVDSource::readAt(uint8_t* buffer, int size)
{
    if (!openReader()) {
        return AVERROR(EIO);
    }
    const int64_t left = filesize() - read_offset_;
    const int n = int(std::min<int64_t>(size, left));
    const int64_t block = read_offset_ / kSectorSize;
    const int skew = int(read_offset_ % kSectorSize);
    // The end also comes early when the tables promise more sectors than the VOBs hold, since
    // mapSector() then finds no place for the block.
    if (n < 1 || read_offset_ < 0 || !mapSector(block)) {
        return AVERROR_EOF;
    }
    int delivered = 0;
    if (n < kSectorSize || skew != 0) {
        // Delivers no further than the end of this sector. At offset 5000 with 3000 bytes wanted,
        // block is 2 and skew 904, so 1144 bytes go out and the next read starts aligned at 6144.
        delivered = std::min(n, kSectorSize - skew);
        if (readBlock(block, 1, sector_.data()) == 1) {
            std::memcpy(buffer, sector_.data() + skew, size_t(delivered));
        } else {
            std::memset(buffer, 0, size_t(delivered));
        }
    } else {
        // Whole sectors go straight into the caller's buffer; for 5000 bytes that is 2 sectors,
        // and the remaining 904 bytes are left to the next call.
        const int64_t got = readBlock(block, n / kSectorSize, buffer);
        if (got > 0) {
            delivered = int(got * kSectorSize);
        } else {
            // Something in the span failed: the first sector alone tells whether it is
            // the one that cannot be read.
            delivered = kSectorSize;
            // A span of one sector has just failed and is not tried twice. For a longer span the
            // first sector is retried alone, and a single sector is delivered either way, so the
            // stream moves on in steps of 2048 bytes until whole spans can be read again.
            if (n / kSectorSize == 1 || readBlock(block, 1, buffer) != 1) {
                std::memset(buffer, 0, kSectorSize);
                if (!has_read_error()) {
                    countReadError();
                }
            }
        }
    }
    // Moves on after zero-filled sectors too; otherwise the demuxer would meet the same bad sector
    // again and again.
    read_offset_ += delivered;
    return delivered;
}

int LMDVDSource::readPacket(void* opaque, uint8_t* buffer, int size)
{
    return static_cast<LMDVDSource*>(opaque)->readAt(buffer, size);
}

int64_t LMDVDSource::seekPacket(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<LMDVDSource*>(opaque);
    // A seek request resets the error count, since failures at the old position say nothing about
    // the new one.
    self->clear_read_error();
    return lm_custom_io_seek(self->read_offset_, self->filesize(), offset, whence);
}

// Reads through readBlock(), so read_offset_ stays where it is. Errors met here are cleared and do
// not count against playback; if no sector can be read, the title is taken as not scrambled.
bool LMDVDSource::titleIsScrambled()
{
    std::vector<uint8_t> sectors(size_t(kScrambleCheckSectors) * kSectorSize);
    const int64_t got = readBlock(0, kScrambleCheckSectors, sectors.data());
    clear_read_error();
    for (int64_t i = 0; i < got; ++i) {
        if (isScrambledSector(
                std::span<const uint8_t>(sectors).subspan(size_t(i) * kSectorSize, kSectorSize))) {
            return true;
        }
    }
    return false;
}

bool LMDVDSource::isScrambledSector(std::span<const uint8_t> s)
{
    // An MPEG-2 pack header (00 00 01 BA, 14 bytes plus stuffing), then PES packets.
    if (s.size() < 14 || s[0] != 0 || s[1] != 0 || s[2] != 1 || s[3] != 0xBA || (s[4] & 0xC0) != 0x40) {
        return false;
    }
    // The low three bits of byte 13 give the number of stuffing bytes: 0xF8 puts the first packet
    // at 14, 0xFB at 17.
    size_t at = 14 + (s[13] & 7);
    // Seven bytes are needed: start code and id, two length bytes and the flags byte tested below.
    while (at + 7 <= s.size()) {
        if (s[at] != 0 || s[at + 1] != 0 || s[at + 2] != 1) {
            return false;
        }
        const uint8_t id = s[at + 3];
        const size_t length = (size_t(s[at + 4]) << 8) | s[at + 5];
        // Private stream 1, audio and video packets. Other packets, such as navigation data, have
        // no such flags byte and are stepped over.
        const bool media = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
        // A PES header of the MPEG-2 kind: '10', then the two scrambling-control bits.
        if (media && (s[at + 6] & 0xC0) == 0x80 && (s[at + 6] & 0x30) != 0) {
            return true;
        }
        // The length counts what follows the 6 leading bytes: a packet at 14 with length 2028 ends
        // at 2048, and the loop stops there.
        at += 6 + length;
    }
    return false;
}
