/*
 * Turns the information files of a DVD-Video into plain model objects and hands out sources and
 * files built on them. open() gets a reader, then fills in the volume name and the title sets;
 * titleSetFromIfo copies the values it needs out of each libdvdread handle, so the handle can
 * close straight after. From then on titleSources() and its two variants work from the model
 * alone, while dvdFiles() asks the reader again. Sources and files receive shared_from_this(), so
 * the disc has to be held by a shared_ptr before they are requested.
 */
#include "QuorvinMedia/dvd/LMDVD.h"

#include "QuorvinMedia/core/lm_language.h"
#include "QuorvinMedia/dvd/LMDVDFile.h"
#include "QuorvinMedia/dvd/LMDVDRead.h"
#include "QuorvinMedia/dvd/LMDVDSource.h"
#include "platform/foundation/Log.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The buffer for the volume id is one byte longer than this, so a name that fills all 32 bytes
// still ends in a NUL.
constexpr int kVolumeIdBytes = 32;
constexpr int kVolumeSetBytes = 128;

// A two-letter language code as the disc stores it, high byte first; unset is 0.
QString languageName(uint16_t code)
{
    // 0xFFFF is treated like the unset code.
    if (code == 0xFFFF) {
        code = 0;
    }
    // 0x656E splits into 0x65 'e' and 0x6E 'n'. The length 2 is passed along, so code 0 becomes a
    // string of two NUL characters, not an empty one.
    const char text[2] = {char(code >> 8), char(code & 0xFF)};
    return LibMedia::displayStringForLanguage(QString::fromLatin1(text, 2));
}

struct IfoCloser {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
using Ifo = std::unique_ptr<ifo_handle_t, IfoCloser>;

// Dereferences vtsi_mat, vts_c_adt and vts_pgcit without looking, so the caller must have checked
// all three for null. The result holds no pointer into ifo.
std::shared_ptr<LMDVDTitleSet> titleSetFromIfo(int number, const ifo_handle_t& ifo)
{
    auto set = std::make_shared<LMDVDTitleSet>();
    set->title_set = number;
    const vtsi_mat_t& mat = *ifo.vtsi_mat;
    const unsigned format = mat.vts_video_attr.video_format;
    // Values other than 0 and 1 leave the format empty.
    set->dvdFormat = format == 0 ? QStringLiteral("ntsc") : format == 1 ? QStringLiteral("pal") : QString();
    const unsigned aspect = mat.vts_video_attr.display_aspect_ratio;
    set->display_aspect_ratio = aspect == 0 ? QStringLiteral("4:3")
        : aspect == 3                       ? QStringLiteral("16:9")
                                            : QString();
    // The count comes from the disc, while the attribute array has 8 entries; the subtitle array
    // below has 32. The clamps keep a larger count from reading past them.
    for (int i = 0; i < std::min<int>(mat.nr_of_vts_audio_streams, 8); ++i) {
        set->audioLanguages << languageName(mat.vts_audio_attr[i].lang_code);
    }
    for (int i = 0; i < std::min<int>(mat.nr_of_vts_subp_streams, 32); ++i) {
        set->subtitleLanguages << languageName(mat.vts_subp_attr[i].lang_code);
    }

    const c_adt_t& adt = *ifo.vts_c_adt;
    std::vector<LMDVDCellAddress> addresses;
    if (adt.cell_adr_table && adt.last_byte >= 7) {
        // last_byte is the index of the table's last byte, counting its 8-byte header, and an
        // entry takes 12 bytes: 31 gives (31 - 7) / 12 = 2 entries. The test for at least 7 keeps
        // the unsigned subtraction from wrapping.
        const size_t count = (size_t(adt.last_byte) - 7) / sizeof(cell_adr_t);
        for (size_t i = 0; i < count; ++i) {
            const cell_adr_t& c = adt.cell_adr_table[i];
            addresses.push_back({c.vob_id, c.cell_id, c.start_sector, c.last_sector});
        }
    }
    set->medias = LMDVDTitleSet::vobRuns(adt.nr_of_vobs, addresses);

    const pgcit_t& pgcit = *ifo.vts_pgcit;
    for (int p = 0; pgcit.pgci_srp && p < pgcit.nr_of_pgci_srp; ++p) {
        const pgc_t* pgc = pgcit.pgci_srp[p].pgc;
        if (!pgc || !pgc->cell_playback) {
            continue;
        }
        std::vector<LMDVDCell> cells;
        for (int c = 0; c < pgc->nr_of_cells; ++c) {
            // Without a position table every cell gets VOB 0, and runsFromCells then joins cells
            // by their sectors alone.
            const int vob = pgc->cell_position ? pgc->cell_position[c].vob_id_nr : 0;
            cells.push_back({pgc->cell_playback[c].first_sector, pgc->cell_playback[c].last_sector, vob});
        }
        auto title = std::make_shared<LMDVDTitle>();
        // Numbered by place in the table, not by titles kept: if the second of three chains is
        // skipped, the ids are 1 and 3.
        title->title_id = p + 1;
        // One entry at a time: the tables are packed, so no reference to the array binds.
        for (size_t i = 0; i < title->palette.size(); ++i) {
            title->palette[i] = pgc->palette[i];
        }
        title->medias = LMDVDTitle::runsFromCells(cells);
        set->titles.push_back(std::move(title));
    }
    return set;
}

} // namespace

std::shared_ptr<LMDVD> LMDVD::open(const QString& path)
{
    dvd_reader_t* reader = lmdvd::openReader(path);
    if (!reader) {
        qWarning().noquote() << "dvd: cannot open" << path;
        return nullptr;
    }
    std::shared_ptr<LMDVD> disc(new LMDVD());
    // The disc owns the reader from here on, so its destructor closes it. path_ has to be set
    // before readVolumeName(), which falls back on it.
    disc->dvd_ = reader;
    disc->path_ = path;
    disc->readVolumeName();
    disc->readTitleSets();
    return disc;
}

std::shared_ptr<LMDVD> LMDVD::withTitleSets(
    const QString& path, const QString& volume, std::vector<TitleSetPtr> titleSets, int32_t region)
{
    std::shared_ptr<LMDVD> disc(new LMDVD());
    disc->path_ = path;
    disc->volume_ = volume;
    disc->title_sets_ = std::move(titleSets);
    disc->region_ = region;
    return disc;
}

LMDVD::~LMDVD()
{
    // No lock is taken: the last owner is letting go, so no source or file is left that could use
    // the reader.
    if (dvd_) {
        DVDClose(dvd_);
    }
}

QString LMDVD::volumeNameForPath(const QString& path)
{
    // cleanPath drops a trailing slash, which would otherwise leave fileName() empty. For an
    // existing folder "/media/MOVIE/VIDEO_TS/" the parent is taken and the result is "MOVIE".
    QFileInfo info(QDir::cleanPath(path));
    if (info.isDir() && info.fileName().toLower() == QLatin1String("video_ts")) {
        info = QFileInfo(info.absolutePath());
    }
    return info.completeBaseName();
}

void LMDVD::readVolumeName()
{
    char volid[kVolumeIdBytes + 1] = {};
    unsigned char volset[kVolumeSetBytes] = {};
    const int ok = withReader(
        [&](dvd_reader_t* dvd) { return DVDUDFVolumeInfo(dvd, volid, sizeof volid, volset, sizeof volset); });
    volid[kVolumeIdBytes] = 0;
    const QString udf = ok == 0 ? QString::fromLatin1(volid) : QString();
    volume_ = udf.isEmpty() ? volumeNameForPath(path_) : udf;
}

void LMDVD::readTitleSets()
{
    // Held for the whole function, so ifoOpen is called directly: withReader would lock the same
    // non-recursive mutex again. The handles are declared after the lock and therefore close
    // before it is released.
    std::lock_guard lock(mutex_);
    const Ifo manager(ifoOpen(dvd_, 0));
    if (!manager || !manager->vmgi_mat) {
        qWarning().noquote() << "dvd: no video manager information in" << path_;
        return;
    }
    const int count = manager->vmgi_mat->vmg_nr_of_title_sets;
    // Keeps the number the manager declares even when sets are skipped below, so dvdFiles() still
    // looks for the files of a set that could not be parsed.
    title_set_count_ = count;
    // Stored as it is on the disc, but logged inverted: a byte of 0xFE is logged as 0x01.
    region_ = int32_t((manager->vmgi_mat->vmg_category >> 16) & 0xFF);
    qCInfo(fmLog).noquote() << QString::asprintf(
        "title_sets %d Region 0x%02x", count, (region_ ^ 0xFF) & 0xFF);
    for (int i = 1; i <= count; ++i) {
        const Ifo ifo(ifoOpen(dvd_, i));
        if (!ifo || !ifo->vtsi_mat || !ifo->vts_pgcit || !ifo->vts_c_adt) {
            qWarning().noquote() << "dvd: title set" << i << "of" << path_ << "cannot be read";
            // After a skipped set, positions in title_sets_ no longer equal the number minus one;
            // use the set's title_set field for the number.
            continue;
        }
        title_sets_.push_back(titleSetFromIfo(i, *ifo));
    }
}

LMDVD::SourceList LMDVD::titleSources()
{
    return split_by_vob() ? titleVobSources() : titleSources_default();
}

LMDVD::SourceList LMDVD::titleSources_default()
{
    SourceList out;
    for (const TitleSetPtr& set : title_sets_) {
        for (const auto& title : set->titles) {
            auto source = std::make_shared<LMDVDSource>(shared_from_this(), set, title, std::nullopt);
            // 199 runs stay one source, 200 become 200 sources. In the second case the whole-title
            // source serves just to make the others and is then dropped.
            if (title->medias.size() < size_t(kTitleSplitVobCount)) {
                out.push_back(std::move(source));
            } else {
                for (auto& run : source->dvdMediaSources()) {
                    out.push_back(std::move(run));
                }
            }
        }
    }
    return out;
}

LMDVD::SourceList LMDVD::titleVobSources()
{
    SourceList out;
    for (const TitleSetPtr& set : title_sets_) {
        for (const LMDVDMedia& run : set->medias) {
            // A VOB without cell addresses still gets a source, with zero sectors. There is no
            // title here, so these sources have no palette.
            out.push_back(std::make_shared<LMDVDSource>(shared_from_this(), set, nullptr, run));
        }
    }
    return out;
}

std::vector<std::shared_ptr<LMDVDFile>> LMDVD::dvdFiles()
{
    std::vector<std::shared_ptr<LMDVDFile>> files;
    if (!dvd_) {
        return files;
    }
    const int sets = title_set_count_;
    // The order must match LMDVDFile::Domain, because the index d, not the libdvdread value, is
    // passed on as the file's domain.
    const dvd_read_domain_t domains[]
        = {DVD_READ_INFO_FILE, DVD_READ_INFO_BACKUP_FILE, DVD_READ_MENU_VOBS, DVD_READ_TITLE_VOBS};
    for (int t = 0; t <= sets; ++t) {
        for (int d = 0; d < 4; ++d) {
            if (t == 0 && domains[d] == DVD_READ_TITLE_VOBS) {
                continue;
            }
            dvd_stat_t stat {};
            const int ok
                = withReader([&](dvd_reader_t* dvd) { return DVDFileStat(dvd, t, domains[d], &stat); });
            if (ok != 0 || stat.nr_parts < 1) {
                continue;
            }
            // The parts of one file set lie end to end in libdvdread's view, so each part starts
            // at the sum of the sizes before it. The limit of 9 is the length of parts_size.
            int64_t offset = 0;
            for (int part = 0; part < std::min(stat.nr_parts, 9); ++part) {
                files.push_back(std::make_shared<LMDVDFile>(
                    shared_from_this(), d, t, part, stat.parts_size[part], offset));
                offset += stat.parts_size[part];
            }
        }
    }
    return files;
}
