#pragma once
// The model of a DVD-Video that LMDVD reads from the disc's information files: title
// sets, their titles (one per program chain) and the sector runs that titles and VOBs
// cover. Sizes are in 2048-byte sectors counted from the start of the title set's title
// VOBs (VTS_nn_1.VOB onward, read as one file).
//
// The rules that turn the disc's tables into runs are plain functions over small
// records, so they hold for any table, read from a disc or written by hand.
//
// Threads: values, built once and then only read; any thread.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// One run of consecutive sectors of one VOB.
class LMDVDMedia {
public:
    LMDVDMedia() = default;
    LMDVDMedia(int32_t start, int32_t count, int32_t vob)
        : start_sector(start)
        , sector_count(count)
        , vob_id(vob)
    { }

    // The overlap of [start, start + count) with this run, without a VOB id; nothing
    // when they do not overlap.
    std::optional<LMDVDMedia> subMediaAt(int32_t start, int32_t count) const;
    QString description() const;
    bool operator==(const LMDVDMedia&) const = default;

    int32_t start_sector = 0;
    int32_t sector_count = 0;
    int32_t vob_id = 0;
};

// One entry of a title set's cell address table.
struct LMDVDCellAddress {
    int32_t vob_id = 0;
    int32_t cell_id = 0;
    uint32_t start_sector = 0;
    uint32_t last_sector = 0;
};

// One cell of a program chain, in playback order.
struct LMDVDCell {
    uint32_t first_sector = 0;
    uint32_t last_sector = 0;
    int32_t vob_id = 0;
};

class LMDVDTitle {
public:
    using Palette = std::array<uint32_t, 16>;

    // Consecutive cells of one VOB join into one run; a cell that starts elsewhere or
    // belongs to another VOB starts a new run. Cells that end before they start are
    // left out.
    static std::vector<LMDVDMedia> runsFromCells(std::span<const LMDVDCell> cells);

    // The sum of the runs' sectors.
    int64_t sector_count() const;
    QString description() const;

    int32_t title_id = 0;
    Palette palette {};
    std::vector<LMDVDMedia> medias;
};

class LMDVDTitleSet {
public:
    // One run per VOB id 1…vobCount (index = id − 1) covering every cell address entry
    // of that VOB; a VOB without entries keeps start 2147483647 and count 0. Entries of
    // VOB ids outside 1…vobCount are ignored.
    static std::vector<LMDVDMedia> vobRuns(int vobCount, std::span<const LMDVDCellAddress> cells);

    // The run of the VOB at that index (VOB id − 1); nothing out of range.
    std::optional<LMDVDMedia> mediaForVob(int index) const;
    QString description() const;

    int32_t title_set = 0;
    QString dvdFormat; // "ntsc", "pal", or empty
    QString display_aspect_ratio; // "4:3", "16:9", or empty
    QStringList audioLanguages;
    QStringList subtitleLanguages;
    std::vector<LMDVDMedia> medias;
    std::vector<std::shared_ptr<const LMDVDTitle>> titles;
};
