// The rules that turn a disc's tables into runs, titles and sources, on tables written
// by hand.
#include "QuorvinMedia/dvd/LMDVD.h"
#include "QuorvinMedia/dvd/LMDVDSource.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<LMDVDTitle> titleWithRuns(int id, int runs)
{
    auto title = std::make_shared<LMDVDTitle>();
    title->title_id = id;
    for (int i = 0; i < runs; ++i) {
        // Every other 100-sector stretch: no two runs touch, so none merge.
        title->medias.emplace_back(i * 200, 100, 1);
    }
    return title;
}

} // namespace

TEST(DvdModel, CellsJoinIntoRunsOnlyWhereTheyTouchInOneVob)
{
    struct Case {
        const char* name;
        std::vector<LMDVDCell> cells;
        std::vector<LMDVDMedia> runs;
    };
    const Case cases[] = {
        {"touching cells join, a gap splits", {{0, 99, 1}, {100, 199, 1}, {300, 399, 1}},
            {{0, 200, 1}, {300, 100, 1}}},
        {"touching cells of another VOB split", {{0, 99, 1}, {100, 199, 2}}, {{0, 100, 1}, {100, 100, 2}}},
        {"playback order, not sector order", {{100, 199, 1}, {0, 99, 1}}, {{100, 100, 1}, {0, 100, 1}}},
        {"a cell ending before it starts is left out", {{0, 99, 1}, {150, 120, 1}, {100, 109, 1}},
            {{0, 110, 1}}},
        {"no cells", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LMDVDTitle::runsFromCells(c.cells), c.runs) << c.name;
    }
}

TEST(DvdModel, VobRunsCoverEveryCellOfTheirVob)
{
    const std::vector<LMDVDCellAddress> cells {
        {1, 1, 0, 99}, {1, 2, 100, 199}, {2, 1, 200, 259}, {1, 3, 400, 409}, {9, 1, 0, 5000}};
    const auto runs = LMDVDTitleSet::vobRuns(3, cells);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], LMDVDMedia(0, 410, 1));
    EXPECT_EQ(runs[1], LMDVDMedia(200, 60, 2));
    // A VOB without cells keeps the largest start and no sectors.
    EXPECT_EQ(runs[2], LMDVDMedia(2147483647, 0, 3));

    LMDVDTitleSet set;
    set.medias = runs;
    EXPECT_EQ(set.mediaForVob(1), LMDVDMedia(200, 60, 2));
    EXPECT_FALSE(set.mediaForVob(3));
    EXPECT_FALSE(set.mediaForVob(-1));

    EXPECT_EQ(LMDVDMedia(100, 50, 4).subMediaAt(120, 100), LMDVDMedia(120, 30, 0));
    EXPECT_EQ(LMDVDMedia(100, 50, 4).subMediaAt(0, 110), LMDVDMedia(100, 10, 0));
    EXPECT_FALSE(LMDVDMedia(100, 50, 4).subMediaAt(150, 10));
    EXPECT_EQ(LMDVDMedia(100, 50, 4).description(), "start:100 count:50");
}

TEST(DvdModel, TitlesOfTwoHundredRunsAreListedRunByRun)
{
    auto set = std::make_shared<LMDVDTitleSet>();
    set->title_set = 1;
    set->titles = {titleWithRuns(1, 199), titleWithRuns(2, 200)};
    const auto disc = LMDVD::withTitleSets("/discs/HOLIDAY", "HOLIDAY", {set});

    const auto sources = disc->titleSources();
    ASSERT_EQ(sources.size(), 1u + 200u);
    EXPECT_FALSE(sources[0]->media());
    EXPECT_EQ(sources[0]->sector_count(), 199 * 100);
    EXPECT_EQ(sources[0]->name(), "HOLIDAY_1_1");
    for (size_t i = 1; i < sources.size(); ++i) {
        ASSERT_TRUE(sources[i]->media());
        EXPECT_EQ(sources[i]->media()->start_sector, int32_t(i - 1) * 200);
        EXPECT_EQ(sources[i]->filesize(), 100 * 2048);
        // A run keeps its title's palette.
        EXPECT_EQ(sources[i]->palette(), &set->titles[1]->palette);
    }
    EXPECT_NE(sources[1]->sourceKey(), sources[2]->sourceKey());
    EXPECT_TRUE(sources[1]->sourceKey().startsWith("dvd-source:"));

    disc->setSplit_by_vob(true);
    set->medias = {{0, 10, 1}, {10, 20, 2}};
    const auto byVob = disc->titleSources();
    ASSERT_EQ(byVob.size(), 2u);
    EXPECT_EQ(byVob[1]->name(), "HOLIDAY_1_2");
    EXPECT_EQ(byVob[1]->palette(), nullptr);
    // Without a reader a source has nothing to read and does not open.
    EXPECT_FALSE(byVob[0]->open());
}

TEST(DvdModel, ScrambledPacketsAreRecognised)
{
    // A pack header, then one PES packet of the given stream with the given flags byte.
    auto sector = [](uint8_t stream, uint8_t flags) {
        std::vector<uint8_t> s(2048, 0xFF);
        const uint8_t pack[] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
        std::copy(std::begin(pack), std::end(pack), s.begin());
        const uint8_t pes[] = {0, 0, 1, stream, 0x07, 0xEC, flags, 0x81};
        std::copy(std::begin(pes), std::end(pes), s.begin() + 14);
        return s;
    };
    EXPECT_FALSE(LMDVDSource::isScrambledSector(sector(0xE0, 0x81)));
    EXPECT_TRUE(LMDVDSource::isScrambledSector(sector(0xE0, 0x81 | 0x10)));
    EXPECT_TRUE(LMDVDSource::isScrambledSector(sector(0xBD, 0x81 | 0x30)));
    // Navigation packets carry no scrambling bits; those bytes are their data.
    EXPECT_FALSE(LMDVDSource::isScrambledSector(sector(0xBF, 0x81 | 0x10)));
    EXPECT_FALSE(LMDVDSource::isScrambledSector(std::vector<uint8_t>(2048, 0)));
}
