// A movie or sound file brought in from outside: judged as the import, the opening and
// the export judge it (the verdict of one file as a movie and as sound, which measures
// how far its data reads), then opened as the preview and the export open it (the
// source, which measures its streams' lengths too), split into its medias, and a little
// of each read: the first pictures and a tenth of a second of sound. The input is the
// file's bytes, written to a file of its own (the readers open files by path).
//
// Seeds: fuzz/seeds/media (fuzz/make_media_seeds.sh): every container the program reads,
// and Matroska and WebM files written to a pipe (no Duration element) or cut off.
#include "Fenmoor/Shell/MissingMedia.h"
#include "FuzzSupport.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"

#include <QGuiApplication>

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end, never destroyed: what it holds stays reachable, not a leak at exit.
    [[maybe_unused]] static auto* app = new QGuiApplication(*argc, *argv);
    fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratch().path() + QStringLiteral("/media");
    // A new file each time (a new inode), as another file the person brings in: not the
    // same file rewritten in place within one tick of the clock, which a reader may take
    // for the file it already knows.
    QFile::remove(path);
    if (!fuzz::writeFile(path, fuzz::bytes(data, size))) {
        return 0;
    }
    fm::mediaVerdict(fm::MediaKind::Movie, path);
    fm::mediaVerdict(fm::MediaKind::Sound, path);

    const std::shared_ptr<LMMediaSource> source = LMMediaSource::mediaWithPath(path);
    if (!source->open()) {
        return 0;
    }
    source->duration();
    source->claimedDuration();
    for (const std::shared_ptr<LMFFMedia>& media : source->createMedias()) {
        media->seek(0);
        if (media->hasVideo()) {
            media->videoFrameAtTime(0);
            media->videoFrameAtTime(100000);
        }
        if (media->hasAudio()) {
            // A tenth of a second at 44.1 kHz, interleaved stereo.
            constexpr int kFrames = 4410;
            std::vector<float> buffer(2 * kFrames);
            media->readSample(buffer, kFrames);
        }
    }
    return 0;
}
