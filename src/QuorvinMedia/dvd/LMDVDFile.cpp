/*
 * Reads one part of a VIDEO_TS file set as if it were a file of its own. libdvdread opens a set as
 * a whole, so read() adds the part's offset to reach its bytes and clamps the size at the part's
 * end. open() has to succeed before read() gives data, and both go through the disc's withReader,
 * as does close().
 */
#include "QuorvinMedia/dvd/LMDVDFile.h"

#include "QuorvinMedia/dvd/LMDVDRead.h"

#include <algorithm>

namespace {

constexpr int64_t kSector = DVD_VIDEO_LB_LEN;

} // namespace

LMDVDFile::LMDVDFile(std::shared_ptr<LMDVD> dvd, int32_t domain, int32_t titleNum, int32_t filePart,
    int64_t fileSize, int64_t offset)
    : dvd_(std::move(dvd))
    , dvd_read_domain_(domain)
    , title_num_(titleNum)
    , file_part_(filePart)
    , file_size_(fileSize)
    , offset_(offset)
{ }

LMDVDFile::~LMDVDFile()
{
    close();
}

bool LMDVDFile::open()
{
    if (dvd_file_) {
        return true;
    }
    // The range is checked before the number is cast to libdvdread's enum.
    if (!dvd_ || dvd_read_domain_ < kInfoFile || dvd_read_domain_ > kTitleVobs) {
        return false;
    }
    dvd_->withReader([this](dvd_reader_t* dvd) {
        // On a disc without a reader the handle stays null and open() returns false.
        dvd_file_ = dvd ? DVDOpenFile(dvd, title_num_, dvd_read_domain_t(dvd_read_domain_)) : nullptr;
        return 0;
    });
    return dvd_file_ != nullptr;
}

void LMDVDFile::close()
{
    if (dvd_file_) {
        // dvd_ cannot be null here, since a handle exists only after open() has used the disc.
        dvd_->withReader([this](dvd_reader_t*) {
            DVDCloseFile(dvd_file_);
            return 0;
        });
        dvd_file_ = nullptr;
    }
}

QString LMDVDFile::filename() const
{
    const bool manager = title_num_ == 0;
    QString name;
    switch (dvd_read_domain_) {
    case kInfoFile:
        name = manager ? QStringLiteral("VIDEO_TS.IFO")
                       : QString::asprintf("VTS_%02d_%d.IFO", title_num_, file_part_);
        break;
    case kBackupFile:
        name = manager ? QStringLiteral("VIDEO_TS.BUP")
                       : QString::asprintf("VTS_%02d_%d.BUP", title_num_, file_part_);
        break;
    case kMenuVobs:
        name = manager ? QStringLiteral("VIDEO_TS.VOB")
                       : QString::asprintf("VTS_%02d_%d.VOB", title_num_, file_part_);
        break;
    default:
        // Title VOB parts count from 1 because number 0 is the menu VOB: part 0 of title set 1 is
        // VTS_01_1.VOB.
        name = QString::asprintf("VTS_%02d_%d.VOB", title_num_, file_part_ + 1);
        break;
    }
    return QStringLiteral("VIDEO_TS/") + name;
}

QString LMDVDFile::description() const
{
    return QString::asprintf("%p %s %lld %lld", static_cast<const void*>(this), qUtf8Printable(filename()),
        static_cast<long long>(file_size_), static_cast<long long>(offset_));
}

int64_t LMDVDFile::read(uint8_t* buffer, int64_t offset, int64_t size)
{
    if (!dvd_file_ || !buffer || offset < 0 || size <= 0 || offset >= file_size_) {
        return 0;
    }
    size = std::min(size, file_size_ - offset);
    const int64_t position = offset_ + offset;
    return dvd_->withReader([&](dvd_reader_t*) -> int64_t {
        if (dvd_read_domain_ == kMenuVobs || dvd_read_domain_ == kTitleVobs) {
            // Both divisions round down. In a part at offset 0, a read of 5000 bytes at 5000
            // fetches 2 blocks from block 2, so it returns 4096 bytes that begin at byte 4096.
            const ssize_t got
                = DVDReadBlocks(dvd_file_, int(position / kSector), size_t(size / kSector), buffer);
            return got > 0 ? int64_t(got) * kSector : 0;
        }
        // Information files are addressed in bytes, and reading starts at the handle's own
        // position, so seek and read belong together.
        if (DVDFileSeek(dvd_file_, int32_t(position)) != int32_t(position)) {
            return 0;
        }
        const ssize_t got = DVDReadBytes(dvd_file_, buffer, size_t(size));
        return got > 0 ? int64_t(got) : 0;
    });
}
