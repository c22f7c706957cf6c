/*
 * Walks the tables of a disc and writes them to the log as they stand. LMDVDIO::test opens a
 * reader of its own, logs the volume, region and title table, then calls logTitleSet for each set
 * number from 1. It needs no LMDVD and none of its locking, and owning pointers close the handles
 * on every return.
 */
#include "QuorvinMedia/dvd/LMDVDIO.h"

#include "QuorvinMedia/dvd/LMDVDRead.h"
#include "platform/foundation/Log.h"

#include <QDebug>

#include <memory>

namespace {

struct ReaderCloser {
    void operator()(dvd_reader_t* r) const { DVDClose(r); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* i) const { ifoClose(i); }
};
struct FileCloser {
    void operator()(dvd_file_t* f) const { DVDCloseFile(f); }
};

void log(const QString& line)
{
    qCInfo(fmLog).noquote() << line;
}

// A set that lacks its title VOBs or one of the tables used below gets a single error line, and
// the caller goes on with the next.
void logTitleSet(dvd_reader_t* dvd, int t)
{
    dvd_stat_t stat {};
    const std::unique_ptr<ifo_handle_t, IfoCloser> ifo(ifoOpen(dvd, t));
    if (DVDFileStat(dvd, t, DVD_READ_TITLE_VOBS, &stat) != 0 || !ifo || !ifo->vts_pgcit || !ifo->vts_c_adt) {
        log(QString::asprintf("-----title_set %d error", t));
        return;
    }
    // The size is in whole MiB, rounded down: 1073709056 bytes are logged as 1023.
    log(QString::asprintf("-----title_set %d size %lld part %d", t,
        static_cast<long long>(stat.size / 1048576), stat.nr_parts));
    const pgcit_t& pgcit = *ifo->vts_pgcit;
    for (int p = 0; pgcit.pgci_srp && p < pgcit.nr_of_pgci_srp; ++p) {
        const pgc_t* pgc = pgcit.pgci_srp[p].pgc;
        if (!pgc) {
            continue;
        }
        log(QString::asprintf("+++++++title_set %d program:%d cell:%d pgc:%d", t, pgc->nr_of_programs,
            pgc->nr_of_cells, p + 1));
        // A chain without a playback table still gets its header and time lines, but no cell
        // lines.
        for (int c = 0; pgc->cell_playback && c < pgc->nr_of_cells; ++c) {
            const cell_playback_t& cell = pgc->cell_playback[c];
            const int vob = pgc->cell_position ? pgc->cell_position[c].vob_id_nr : 0;
            const int number = pgc->cell_position ? pgc->cell_position[c].cell_nr : 0;
            // Playback times are binary-coded decimal, so they are printed as hex: the byte 0x45
            // means 45 and would come out as 69 with %d.
            log(QString::asprintf("vob_id:%d cell_nr:%d sector:%d %d time:%02x:%02x", vob, number,
                int(cell.first_sector), int(cell.last_sector), cell.playback_time.minute,
                cell.playback_time.second));
        }
        log(QString::asprintf("time:%02x:%02x:%02x", pgc->playback_time.hour, pgc->playback_time.minute,
            pgc->playback_time.second));
    }
    const c_adt_t& adt = *ifo->vts_c_adt;
    // The 8-byte table header is taken off before dividing by the 12-byte entry: a last_byte of 43
    // gives 36 / 12 = 3 entries. A smaller last_byte than 7 counts as none, which avoids unsigned
    // wrap-around.
    const size_t entries
        = adt.cell_adr_table && adt.last_byte >= 7 ? (size_t(adt.last_byte) - 7) / sizeof(cell_adr_t) : 0;
    // Entries are logged unfiltered, including those that LMDVDTitleSet::vobRuns would leave out.
    for (size_t i = 0; i < entries; ++i) {
        const cell_adr_t& a = adt.cell_adr_table[i];
        log(QString::asprintf(
            "vob:%d cell:%d cell:%d %d", a.vob_id, a.cell_id, int(a.start_sector), int(a.last_sector)));
    }
    const std::unique_ptr<dvd_file_t, FileCloser> vobs(DVDOpenFile(dvd, t, DVD_READ_TITLE_VOBS));
    // The size is in 2048-byte blocks, not bytes; a set that did not open is logged as 0.
    log(QString::asprintf("media %p blocks %ld", static_cast<const void*>(vobs.get()),
        vobs ? long(DVDFileSize(vobs.get())) : 0L));
}

} // namespace

bool LMDVDIO::test(const QString& path)
{
    // Declared first so that it is destroyed last: the manager handle below has to close before
    // its reader does.
    const std::unique_ptr<dvd_reader_t, ReaderCloser> dvd(lmdvd::openReader(path));
    if (!dvd) {
        log(QStringLiteral("dvd: cannot open ") + path);
        return false;
    }
    // The result of the volume call is not checked; the zeroed buffer, one byte longer than the 32
    // requested of a name, keeps the logged text terminated.
    char volid[33] = {};
    unsigned char volset[128] = {};
    DVDUDFVolumeInfo(dvd.get(), volid, sizeof volid, volset, sizeof volset);
    log(QString::asprintf("dvd %p %s", static_cast<const void*>(dvd.get()), volid));
    const std::unique_ptr<ifo_handle_t, IfoCloser> manager(ifoOpen(dvd.get(), 0));
    if (!manager || !manager->vmgi_mat) {
        log(QStringLiteral("dvd: no video manager information in ") + path);
        return false;
    }
    const int sets = manager->vmgi_mat->vmg_nr_of_title_sets;
    log(QString::asprintf(
        "title_sets %d Region 0x%02x", sets, int(((manager->vmgi_mat->vmg_category >> 16) & 0xFF) ^ 0xFF)));
    // The title table is optional: without it the log goes straight to the title sets.
    if (const tt_srpt_t* titles = manager->tt_srpt) {
        for (int i = 0; titles->title && i < titles->nr_of_srpts; ++i) {
            const title_info_t& info = titles->title[i];
            log(QString::asprintf("title_set_nr %d %d %d angle:%d", info.title_set_nr, info.vts_ttn,
                info.nr_of_ptts, info.nr_of_angles));
        }
    }
    for (int t = 1; t <= sets; ++t) {
        logTitleSet(dvd.get(), t);
    }
    // True means that the manager was read; title sets that failed show up in the log alone.
    return true;
}
