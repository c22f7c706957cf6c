/*
 * Turns cell tables into runs of sectors. runsFromCells keeps playback order and joins neighbours,
 * while vobRuns ignores order and spans all the cells of a VOB. Both skip entries with impossible
 * sector numbers, and sums are made in 64 bits before they are narrowed to the model's 32-bit
 * fields.
 */
#include "QuorvinMedia/dvd/LMDVDModel.h"

#include <algorithm>
#include <limits>

namespace {

// Sector numbers past this cannot be on a disc (it is far beyond any disc's size) and
// would not fit the model's fields.
constexpr uint32_t kLastPossibleSector = std::numeric_limits<int32_t>::max() - 1;

} // namespace

// For a run at 100 with 50 sectors, a request for 100 sectors from 120 gives from 120 and to
// min(220, 150), so 30 sectors at 120.
std::optional<LMDVDMedia> LMDVDMedia::subMediaAt(int32_t start, int32_t count) const
{
    const int64_t from = std::max<int64_t>(start, start_sector);
    const int64_t to = std::min<int64_t>(int64_t(start) + count, int64_t(start_sector) + sector_count);
    if (to <= from) {
        return std::nullopt;
    }
    return LMDVDMedia(int32_t(from), int32_t(to - from), 0);
}

QString LMDVDMedia::description() const
{
    return QString::asprintf("start:%d count:%d", start_sector, sector_count);
}

std::vector<LMDVDMedia> LMDVDTitle::runsFromCells(std::span<const LMDVDCell> cells)
{
    std::vector<LMDVDMedia> runs;
    std::optional<LMDVDMedia> current;
    for (const LMDVDCell& cell : cells) {
        if (cell.last_sector < cell.first_sector || cell.last_sector > kLastPossibleSector) {
            continue;
        }
        const int64_t count = int64_t(cell.last_sector) - cell.first_sector + 1;
        // Cells 0-99 and 100-149 of one VOB become one run of 150 sectors; if the second belongs
        // to another VOB, it opens its own run. A cell skipped above does not end the current run.
        if (current && int64_t(current->start_sector) + current->sector_count == int64_t(cell.first_sector)
            && current->vob_id == cell.vob_id) {
            current->sector_count = int32_t(current->sector_count + count);
            continue;
        }
        if (current) {
            runs.push_back(*current);
        }
        current = LMDVDMedia(int32_t(cell.first_sector), int32_t(count), cell.vob_id);
    }
    // The loop stores a run when the next one begins, so the last is still pending here.
    if (current) {
        runs.push_back(*current);
    }
    return runs;
}

int64_t LMDVDTitle::sector_count() const
{
    int64_t total = 0;
    for (const LMDVDMedia& m : medias) {
        total += std::max(m.sector_count, 0);
    }
    return total;
}

QString LMDVDTitle::description() const
{
    return QString::asprintf("title:%d count:%lld", title_id, static_cast<long long>(sector_count()));
}

std::vector<LMDVDMedia> LMDVDTitleSet::vobRuns(int vobCount, std::span<const LMDVDCellAddress> cells)
{
    std::vector<LMDVDMedia> runs;
    for (int id = 1; id <= vobCount; ++id) {
        // The start is the largest possible value so that the first cell's start wins the minimum
        // below; a count of 0 marks the run as still empty.
        runs.emplace_back(std::numeric_limits<int32_t>::max(), 0, id);
    }
    for (const LMDVDCellAddress& cell : cells) {
        if (cell.vob_id < 1 || cell.vob_id > vobCount || cell.last_sector < cell.start_sector
            || cell.last_sector > kLastPossibleSector) {
            continue;
        }
        LMDVDMedia& run = runs[size_t(cell.vob_id - 1)];
        const int64_t start = std::min<int64_t>(run.start_sector, cell.start_sector);
        int64_t end = int64_t(cell.last_sector) + 1;
        // An empty run's placeholder start must not enter the maximum, or the end would jump to
        // 2147483647.
        if (run.sector_count != 0) {
            end = std::max<int64_t>(end, int64_t(run.start_sector) + run.sector_count);
        }
        run.start_sector = int32_t(start);
        // Cells 500-599 and then 100-199 give start 100 and end 600, so 500 sectors, with the gap
        // between them included. The end fits the field because last sectors stop one short of its
        // maximum.
        run.sector_count = int32_t(end - start);
    }
    return runs;
}

std::optional<LMDVDMedia> LMDVDTitleSet::mediaForVob(int index) const
{
    if (index < 0 || size_t(index) >= medias.size()) {
        return std::nullopt;
    }
    return medias[size_t(index)];
}

QString LMDVDTitleSet::description() const
{
    return QString::asprintf("format:%s aspect_ratio:%s audios:%s subtitle:%s", qUtf8Printable(dvdFormat),
        qUtf8Printable(display_aspect_ratio), qUtf8Printable("(" + audioLanguages.join(", ") + ")"),
        qUtf8Printable("(" + subtitleLanguages.join(", ") + ")"));
}
