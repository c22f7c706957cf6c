#pragma once
// LMDVDFile: one part of one file of a disc's VIDEO_TS folder (an information file, its
// backup, a menu VOB or one title VOB part), read through libdvdread whatever the disc
// is (an image, a folder, a mounted disc). LMDVD::dvdFiles lists them.
//
// Threads: one thread at a time per object; libdvdread calls run under the disc's lock.
// Ownership: shared; keeps its disc alive and owns its file handle (closed by close()
// or on release).
// Failure: open() is false when libdvdread cannot open the file set; reads of a closed
// file, or past the part's end, give 0 (or fewer bytes).

#include "QuorvinMedia/dvd/LMDVD.h"

#include <QString>

#include <cstdint>
#include <memory>

struct dvd_file_s;

class LMDVDFile {
public:
    enum Domain : int32_t { kInfoFile = 0, kBackupFile = 1, kMenuVobs = 2, kTitleVobs = 3 };

    LMDVDFile(std::shared_ptr<LMDVD> dvd, int32_t domain, int32_t titleNum, int32_t filePart,
        int64_t fileSize, int64_t offset);
    ~LMDVDFile();
    LMDVDFile(const LMDVDFile&) = delete;
    LMDVDFile& operator=(const LMDVDFile&) = delete;

    bool open();
    void close();
    bool isOpen() const { return dvd_file_ != nullptr; }

    int32_t dvd_read_domain() const { return dvd_read_domain_; }
    int32_t title_num() const { return title_num_; }
    int32_t file_part() const { return file_part_; }
    int64_t filesize() const { return file_size_; }
    int64_t offset() const { return offset_; }

    // "VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VTS_01_1.VOB", ...
    QString filename() const;
    QString description() const;

    // Up to `size` bytes from `offset` within this part. VOB parts are read in whole
    // sectors (size and offset rounded down to 2048); the number of bytes read.
    int64_t read(uint8_t* buffer, int64_t offset, int64_t size);

private:
    std::shared_ptr<LMDVD> dvd_;
    int32_t dvd_read_domain_ = 0;
    int32_t title_num_ = 0;
    int32_t file_part_ = 0;
    int64_t file_size_ = 0;
    int64_t offset_ = 0;
    dvd_file_s* dvd_file_ = nullptr;
};
