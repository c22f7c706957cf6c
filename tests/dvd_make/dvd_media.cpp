/*
 * Encodes short test streams and reads finished discs back. Writing runs frame by frame through
 * LMFFMovieFileOutput, sound first and then the picture, and any refusal is reported as a test
 * failure. Reading goes through libdvdread from the video manager to title set 1 and its menus;
 * what cannot be reached keeps the -1 of DiscInfo instead of failing the test. The volume name
 * comes from running isoinfo.
 */
#include "dvd_make/dvd_media.h"

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace dvdtest {

bool writeDvdStream(const QString& path, const StreamSpec& spec, const std::function<QImage(int)>& picture)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = 720;
    format.height = spec.pal ? 576 : 480;
    // The rate is the fraction framerate / frameTime: 25 / 1 for PAL, 30000 / 1001 (about 29.97)
    // otherwise.
    format.framerate = spec.pal ? 25 : 30000;
    format.frameTime = spec.pal ? 1 : 1001;
    format.video_bitrate = 3000000;
    format.aspect = spec.wide ? 16.0f / 9 : 4.0f / 3;
    format.audio_codec = AV_CODEC_ID_AC3;
    format.sample_rate = 48000;
    LMFFMovieFileOutput out(path);
    out.setMovieFormat(format);
    out.openVideo();
    out.openAudio();
    if (!out.isVideoOpen() || !out.isAudioOpen() || !out.startOutput()) {
        ADD_FAILURE() << path.toStdString() << " did not start: " << out.lastError().toStdString();
        return false;
    }
    // Rounded to whole frames: 2 seconds are 50 frames in PAL and 59.94, so 60, in NTSC.
    const int frames = static_cast<int>(std::lround(spec.seconds * format.framerate / format.frameTime));
    const int64_t rate = 44100;
    int64_t written = 0;
    for (int i = 0; i < frames; ++i) {
        // Counted from the start of the stream, so rounding never adds up. In NTSC a frame lasts
        // 1471.47 samples: due is 1471, 2942, 4414, and the frames get 1471, 1471 and 1472
        // samples. In PAL each gets 1764.
        const int64_t due = (i + 1) * rate * format.frameTime / format.framerate;
        std::vector<float> samples(static_cast<size_t>(due - written) * 2);
        for (size_t s = 0; s < samples.size() / 2; ++s) {
            // The phase follows the sample's number in the whole stream, so the 440 Hz tone runs
            // on across frames without a jump. That is why written moves on only after this loop.
            const float v = 0.1f
                * static_cast<float>(
                    std::sin(2 * std::numbers::pi * 440 * double(written + int64_t(s)) / rate));
            samples[2 * s] = samples[2 * s + 1] = v;
        }
        written = due;
        QImage frame(format.width, format.height, QImage::Format_RGBA8888);
        frame.fill(Qt::black);
        {
            // The inner block ends the painter before the frame is handed to the output. The
            // picture is stretched to the full frame without keeping its proportions, and the
            // black fill shows through where it is transparent.
            QPainter p(&frame);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(frame.rect(), picture(i));
        }
        const bool ok = out.writeAudioData(std::span<const uint8_t>(
                            reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * sizeof(float)))
            && out.writeCGContext(frame);
        if (!ok) {
            ADD_FAILURE() << path.toStdString() << ": " << out.lastError().toStdString();
            return false;
        }
    }
    if (!out.stopOutput()) {
        ADD_FAILURE() << path.toStdString() << ": " << out.lastError().toStdString();
        return false;
    }
    return true;
}

bool writeDvdStream(const QString& path, const StreamSpec& spec, const QColor& colour)
{
    // The size hardly matters, as each frame scales it up. Capturing it by reference is fine
    // because the call returns only when all frames are written.
    QImage still(64, 36, QImage::Format_RGBA8888);
    still.fill(colour);
    return writeDvdStream(path, spec, [&still](int) { return still; });
}

namespace {

// Deleters for unique_ptr, which skips them for null, so a failed open needs no clean-up of its
// own.
struct DvdCloser {
    void operator()(dvd_reader_t* d) const { DVDClose(d); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* i) const { ifoClose(i); }
};
struct FileCloser {
    void operator()(dvd_file_t* f) const { DVDCloseFile(f); }
};

// The button count of the first navigation packet of the title set's menus.
int firstMenuButtons(dvd_reader_t* dvd)
{
    std::unique_ptr<dvd_file_t, FileCloser> menus(DVDOpenFile(dvd, 1, DVD_READ_MENU_VOBS));
    if (!menus) {
        return -1;
    }
    std::vector<unsigned char> block(DVD_VIDEO_LB_LEN);
    // The first block of a menu cell is its navigation pack: pack header (14 bytes), system
    // header (24), then the PCI packet (private stream 2, sub-stream 0) at 0x26.
    if (DVDReadBlocks(menus.get(), 0, 1, block.data()) != 1 || block[0x26] != 0 || block[0x27] != 0
        || block[0x28] != 1 || block[0x29] != 0xbf || block[0x2c] != 0) {
        return -1;
    }
    pci_t pci {};
    // The PCI data starts right after the sub-stream byte at 0x2c. The bytes checked above are the
    // start code 00 00 01 bf and sub-stream 0.
    navRead_PCI(&pci, &block[0x2d]);
    return pci.hli.hl_gi.btn_ns;
}

int fromBcd(uint8_t v)
{
    // One decimal digit in each half of the byte: 0x59 gives 5 * 10 + 9 = 59.
    return (v >> 4) * 10 + (v & 0x0f);
}

double playbackSeconds(const dvd_time_t& t)
{
    // The top two bits of frame_u hold the rate, the lower six the frame count in BCD. With second
    // 2 and frame_u 0x52, the rate code is 1 and the count 12, so the time is 2 + 12 / 25 = 2.48
    // seconds. For other rate codes the frames are left out.
    const int rateCode = (t.frame_u >> 6) & 0x3;
    const double fps = rateCode == 1 ? 25.0 : rateCode == 3 ? 30000.0 / 1001.0 : 0.0;
    const double frames = fps > 0 ? fromBcd(t.frame_u & 0x3f) / fps : 0.0;
    return fromBcd(t.hour) * 3600.0 + fromBcd(t.minute) * 60.0 + fromBcd(t.second) + frames;
}

} // namespace

DiscInfo readDisc(const QString& path)
{
    DiscInfo info;
    // Declared before the IFO handles, so that it is destroyed after them: they must be closed
    // while the reader is still open.
    std::unique_ptr<dvd_reader_t, DvdCloser> dvd(DVDOpen(QFile::encodeName(path).constData()));
    if (!dvd) {
        return info;
    }
    std::unique_ptr<ifo_handle_t, IfoCloser> vmg(ifoOpen(dvd.get(), 0));
    // Without a title table the disc counts as not opened and all other fields keep their
    // defaults.
    if (!vmg || !vmg->tt_srpt) {
        return info;
    }
    info.opened = true;
    info.titles = vmg->tt_srpt->nr_of_srpts;
    std::unique_ptr<ifo_handle_t, IfoCloser> vts(ifoOpen(dvd.get(), 1));
    if (vts && vts->pgci_ut && vts->pgci_ut->nr_of_lus > 0) {
        // Only the first language unit is counted.
        info.menuPgcs = vts->pgci_ut->lu[0].pgcit->nr_of_pgci_srp;
    }
    if (vts && vts->vts_pgcit && vts->vts_pgcit->nr_of_pgci_srp > 0 && vts->vts_pgcit->pgci_srp[0].pgc) {
        info.firstTitleSeconds = playbackSeconds(vts->vts_pgcit->pgci_srp[0].pgc->playback_time);
    }
    info.menuButtons = firstMenuButtons(dvd.get());
    return info;
}

QString isoVolumeName(const QString& isoPath)
{
    QProcess p;
    p.start(QStringLiteral("isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), isoPath});
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        ADD_FAILURE() << "isoinfo did not run: " << p.errorString().toStdString();
        return {};
    }
    // With the multiline option ^ and $ match at each line of the output, so the name ends with
    // its line. Without such a line the capture, and so the result, is empty.
    static const QRegularExpression volume(
        QStringLiteral("^Volume id: (.*)$"), QRegularExpression::MultilineOption);
    return volume.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).trimmed();
}

} // namespace dvdtest
