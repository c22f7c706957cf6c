// The audio phase of TimelineConverter: each piece trimmed, faded and written to a
// temporary file in the export's own folder (float PCM; several pieces at once), placed on
// the timeline in order, and mixed down whenever more than kMaxPlacedStreams are waiting;
// what a mix took in is removed once it is written. A file written that cannot be read
// back whole, or whose sound runs out while a mix reads it, fails the export: the movie
// never goes without its sound.
#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ParallelBands.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

LMFFMovie::Ptr TimelineConverter::extractAudio(const MusicItems& pieces)
{
    double all = 0.0;
    for (const auto& piece : pieces) {
        all += piece->mediaDuration;
    }
    audioTimes_.set({all, 0.0, 0.0});
    qCInfo(fmLog, "count %ld", long(pieces.size()));

    std::vector<std::shared_ptr<TimelineOutputMusicItem>> kept;
    for (const auto& piece : pieces) {
        if (piece->mediaDuration >= kShortestPiece) {
            kept.push_back(piece);
        }
    }
    if (kept.empty()) {
        audioTimes_.set({1.0, 1.0, 0.0});
        return nullptr; // a show without sound
    }
    piecesFolder_.set(FileManagerExtention::newTempFolder(kAudioTempPrefix));
    if (piecesFolder_.get().isEmpty()) {
        fail(QStringLiteral("cannot make a temporary folder for the sound"));
        return nullptr;
    }
    const std::vector<EncodedPiece> encoded = encodePieces(kept);
    // A mix reads pieces written here: one whose sound runs out as it is read fails it.
    // A mix begun as the export is cancelled reads none of them.
    musicConverter_.setCancelCheck([this] { return isCanceled(); });
    musicConverter_.setSourceCheck(
        [pieces = writtenPieces_](const LMFFMovie& mix) { return pieces->ranOut(mix); });

    // Placed in timeline order, merged whenever too many wait: the same mix as one piece
    // after the other would give. Only the files being mixed are open.
    LMFFMovie::MediaList placed;
    QStringList placedFiles;
    for (size_t k = 0; k < encoded.size(); ++k) {
        const EncodedPiece& piece = encoded[k];
        if (isCanceled() || isFailed() || !piece.written) {
            break;
        }
        const LMFFMovie::MediaList medias = readBack(piece.path, piece.position);
        if (medias.empty()) {
            break;
        }
        placed.insert(placed.end(), medias.begin(), medias.end());
        placedFiles << piece.path;
        if (placed.size() > kMaxPlacedStreams) {
            QString mixed;
            {
                const auto mix = LMSegmentMovie::movieWithMedias<VCMovie>(placed);
                const LMFFMovie::Ptr movie = mix ? mix->ffmovie() : nullptr;
                const double length = movie ? lm_ff_time_to_double(movie->duration()) : 0.0;
                mixed = encodeStretch(musicConverter_, movie, 0.0, length, 0.0, 0.0,
                    QStringLiteral("the mix of pieces 1 to %1 of the show's sound").arg(k + 1));
            }
            // What the mix took in is in it now: its files go, so that a long show's
            // pieces do not pile up on the disk.
            placed.clear();
            for (const QString& file : std::as_const(placedFiles)) {
                QFile::remove(file);
            }
            placedFiles.clear();
            if (mixed.isEmpty()) {
                break;
            }
            placed = readBack(mixed, 0);
            placedFiles << mixed;
            if (placed.empty()) {
                break;
            }
        }
    }
    audioTimes_.set({1.0, 1.0, 0.0});
    if (isCanceled() || isFailed()) {
        return nullptr;
    }
    const auto mix = placed.empty() ? nullptr : LMSegmentMovie::movieWithMedias<VCMovie>(placed);
    if (!mix || !mix->ffmovie()) {
        fail(QStringLiteral("the pieces of the show's sound could not be mixed"));
        return nullptr;
    }
    return mix->ffmovie();
}

LMFFMovie::MediaList TimelineConverter::readBack(const QString& path, fftime position)
{
    if (const auto hook = placeHook_.get()) {
        hook(path);
    }
    QString whyNot;
    LMFFMovie::MediaList medias = writtenPieces_->readBack(path, position, &whyNot);
    if (medias.empty() && !isCanceled()) {
        fail(WrittenPieces::failure(writtenPieces_->find(path).what, whyNot));
    }
    return medias;
}

QString TimelineConverter::pieceWords(const TimelineOutputMusicItem& piece, size_t index)
{
    return QStringLiteral("the sound of \u201c%1\u201d (piece %2 of the show's sound)")
        .arg(piece.shownName())
        .arg(index + 1);
}

std::vector<TimelineConverter::EncodedPiece> TimelineConverter::encodePieces(
    const std::vector<std::shared_ptr<TimelineOutputMusicItem>>& pieces)
{
    // Each piece is decoded and encoded on one thread; a show with a few songs and
    // voice-over clips would otherwise wait for them one after another.
    std::vector<EncodedPiece> encoded(pieces.size());
    std::atomic<size_t> next {0};
    const auto work = [&] {
        MusicConverter converter;
        converter.setCancelCheck([this] { return isCanceled(); });
        // Listed while it works, so that a cancel reaches it; off the list however the
        // work ends, before the converter goes.
        struct Listed {
            TimelineConverter& self;
            MusicConverter* converter;
            ~Listed()
            {
                self.pieceConverters_.update([this](std::vector<MusicConverter*>& list) {
                    list.erase(std::remove(list.begin(), list.end(), converter), list.end());
                });
            }
        } listed {*this, &converter};
        pieceConverters_.update([&](std::vector<MusicConverter*>& list) { list.push_back(&converter); });
        for (size_t k = next.fetch_add(1); k < pieces.size(); k = next.fetch_add(1)) {
            if (isCanceled() || isFailed()) {
                break;
            }
            const TimelineOutputMusicItem& piece = *pieces[k];
            // Named while it is read, so that a stop waiting for it can say what it waits for.
            const QString name = piece.shownName();
            struct Reading {
                TimelineConverter& self;
                const QString& name;
                ~Reading()
                {
                    self.piecesReading_.update([this](QStringList& list) { list.removeOne(name); });
                }
            } reading {*this, name};
            piecesReading_.update([&](QStringList& list) { list << name; });
            fm::runCatching([&] { encodePiece(converter, k, piece, &encoded[k]); },
                [&](const QString& reason) {
                    fail(QStringLiteral("%1 could not be made: %2").arg(pieceWords(piece, k), reason));
                });
            if (!encoded[k].written) {
                break;
            }
            audioTimes_.update([&](AudioTimes& t) { t.convertedAudioTime += piece.mediaDuration; });
        }
    };
    // Nothing leaves a piece's thread: what stops it fails the export with its reason.
    const auto guardedWork = [&] {
        fm::runCatching(work, [this](const QString& reason) {
            fail(QStringLiteral("the sound of the show could not be made: ") + reason);
        });
    };
    const size_t threads = std::min<size_t>(
        pieces.size(), std::clamp<size_t>(size_t(fm::usableCores()), 1, kMostPieceThreads));
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(threads);
        for (size_t i = 1; i < threads; ++i) {
            helpers.emplace_back(guardedWork);
        }
    } catch (...) {
        // Fewer threads only make it slower: the pieces are shared out as they come. (The
        // room for the threads is made first, so none started is lost here.)
        qWarning().noquote() << "audio pieces on fewer threads:" << fm::currentExceptionReason();
    }
    guardedWork();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return encoded;
}

void TimelineConverter::encodePiece(
    MusicConverter& converter, size_t index, const TimelineOutputMusicItem& piece, EncodedPiece* encoded)
{
    if (const auto hook = pieceHook_.get()) {
        hook(index);
    }
    // Each piece opens its file anew, which reads it (a disk that does not answer holds
    // those reads): listed while it opens, so that a cancel gives the open up once its
    // read returns, and a cancel that came before the listing opens nothing.
    const std::shared_ptr<LMMediaSource> source = LMMediaSource::mediaWithPath(piece.path);
    struct Opening {
        TimelineConverter& self;
        const std::shared_ptr<LMMediaSource>& source;
        ~Opening()
        {
            self.piecesOpening_.update([this](std::vector<std::shared_ptr<LMMediaSource>>& list) {
                list.erase(std::remove(list.begin(), list.end(), source), list.end());
            });
        }
    } opening {*this, source};
    piecesOpening_.update([&](std::vector<std::shared_ptr<LMMediaSource>>& list) { list.push_back(source); });
    if (isCanceled()) {
        return;
    }
    const auto movie = LMSegmentMovie::movieWithSource<VCMovie>(source);
    const LMFFMovie::Ptr ff = movie ? movie->ffmovie() : nullptr;
    const QString words = pieceWords(piece, index);
    const double end = piece.mediaStart + piece.mediaDuration;
    if (ff) {
        // A file cut short lasts what its data holds: a piece past that would be silence
        // standing in for the sound its header promised (a file whose sound simply ends
        // first, as a movie's may, is no such file).
        const double length = lm_ff_time_to_double(ff->duration());
        if (source->claimedDuration() > 0 && end > length + kPieceReachSlack) {
            fail(QStringLiteral(
                "%1 could not be made: its file is %2 s long, and the piece plays %3 s to %4 s of it")
                     .arg(words)
                     .arg(length, 0, 'f', 1)
                     .arg(piece.mediaStart, 0, 'f', 1)
                     .arg(end, 0, 'f', 1));
            return;
        }
        ff->setVolume(piece.volume);
        ff->setPlayVolume(1.0);
    }
    // Sound that runs out before the end its file had when it opened (cut meanwhile).
    converter.setSourceCheck([words](const LMFFMovie& read) {
        const LMFFMovie::MediaPtr media = read.mediaWhoseAudioRanOut();
        return media ? QStringLiteral("%1 could not be made: its file's sound runs out at %2 s")
                           .arg(words)
                           .arg(lm_ff_time_to_double(media->audioRanOutAt()), 0, 'f', 1)
                     : QString();
    });
    encoded->path = encodeStretch(
        converter, ff, piece.mediaStart, piece.mediaDuration, piece.fadeIn, piece.fadeOut, words);
    converter.setSourceCheck({});
    encoded->position = fftime(std::max(0.0, piece.start) * 1000000.0);
    encoded->written = !encoded->path.isEmpty();
    if (encoded->written && ff) {
        // Damage in the middle of the file: the movie is made, and its end names it.
        for (const LMFFMedia::Span& span : ff->undecodedSpans()) {
            const double from = std::max(lm_ff_time_to_double(span.from), piece.mediaStart);
            const double to = std::min(lm_ff_time_to_double(span.to), end);
            if (to > from) {
                undecodedSound_.update(
                    [&](std::vector<UndecodedSound>& all) { addUndecodedSound(all, piece.path, from, to); });
            }
        }
    }
}

QString TimelineConverter::encodeStretch(MusicConverter& converter, const LMFFMovie::Ptr& movie, double from,
    double length, double fadeIn, double fadeOut, const QString& what)
{
    const QString base = FileManagerExtention::tempFilePathIn(piecesFolder_.get(), kAudioTempPrefix);
    if (base.isEmpty()) {
        fail(QStringLiteral("cannot make a temporary file for the sound"));
        return {};
    }
    // The piece waits as float PCM, as it was read: nothing is lost before the movie's own
    // encoder, and writing it costs next to nothing (an AAC encoding of every piece held
    // up the first picture by a second a minute of sound). A WAV file ends at 4 GB, about
    // three hours of it: a longer piece waits as AAC.
    const bool pcm = length <= kLongestPcmPiece;
    LMFFMovieFileOutputFormat format = MusicConverter::defaultFormat();
    format.audio_codec = pcm ? AV_CODEC_ID_PCM_F32LE : 0;
    converter.setMovieFormat(format);
    const QString path = base + (pcm ? QStringLiteral(".wav") : QStringLiteral(".m4a"));
    const bool written = converter.startConverterMusic(
        movie, float(from), float(from + length), float(fadeIn), float(fadeOut), path);
    QFile::remove(base);
    if (!written) {
        if (!converter.isCanceled()) {
            fail(converter.lastError());
        }
        return {};
    }
    writtenPieces_->add(path, {what, converter.framesWritten(), format.sample_rate});
    return path;
}
