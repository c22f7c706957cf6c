#pragma once
// TimelineConverter: exports the whole timeline to one movie file, in two phases.
//
// Audio phase (a background thread): every piece of the music, video-sound and
// voice-over tracks (pieces under 0.09 s are left out) is trimmed, faded and written by
// the music converter to a temporary file (float PCM in a "wav", or AAC in an "m4a" for a
// piece over three hours), placed at its timeline start (a negative
// start counts as 0), and after more than 20 placed pieces they are mixed down into one
// file, so that no more than 21 streams are ever mixed at once. What the pieces freed goes
// back to the system before the video phase. Video phase: the video
// converter writes the timeline movie (TimelineOutputMovie): frames from the
// delegate's getVideoImageAtTime on the work queue, sound from the mix of the pieces.
// From exportToFile to the end the show is drawn in order (VideoDecoding::InOrderDrawing),
// its frames' grabs the drawing's own: a video clip the export drew before keeps its movie
// open only as the latest one it used.
//
// The timeline is drawn no larger than the output shows it: an export whose picture is
// smaller than the export size (a DVD) has its frames drawn at the export size fitted
// into that picture (renderSizeFor, through the shared render size), the layout unchanged.
//
// Progress: 0.1 × the audio phase, then 0.1 + 0.89 × the video converter's, 1 at the
// end; it never goes back. The pieces wait in a folder of this export's own below the
// "CONVERT_AUDIO_TEMP_PATH_PREFIX" folder, which is removed at the end, however the
// export ends; another export's pieces there (a DVD's, one that starts as this one ends)
// are never touched. Pieces mixed down are removed as soon as their mix is written. An
// export never replaces a file: a target that exists fails it at once.
//
// Room: before anything is written, the disks must hold what the export will write
// (ExportSpace's estimate from the show's length, the bit rates and the pieces, and a
// DVD's build after it when there is one); when
// they do not, the export fails at once, in words that give the show's length, the room
// it needs and the room there is.
//
// Threads: exportToFile, cancel, progress and the state queries on the GUI thread (the
// queries and cancel also from any other); the end (converterDidFinished) comes on the
// GUI thread. The audio phase's thread counts as work under way (fm::startWorkThread)
// until it has let the export go: a read of a piece's source that does not return holds
// it, and neither a stop nor the program's end waits for it without a bound. A cancel
// gives up the opens and reads of the pieces under way once their held reads return, and
// from then on no piece's file is opened or read, and no mix made. videoDuration and
// getMusicItemArrays are asked of the delegate on the GUI thread when the export starts, getVideoImageAtTime
// on the work thread. Ownership: make it with create(); the export's threads keep it alive while they run.
// The delegate (the main window) is not owned and must outlive the export, or be
// cleared with setDelegate(nullptr) on the GUI thread.
// Photos: the reading of every photo the frames are drawn from tells this export's
// photoDecodes() what it found (PhotoDecodeReport, through fm::SharedState while the
// export runs). A photo the check before the first frame would refuse now (cut short or
// damaged on disk since) fails the export at the next frame described, naming its file;
// those damaged but decoding are drawn as they decode and kept in the report for the
// export's end to name.
//
// Sound files: a piece reaching past the end of its file's data (a file cut short since
// the check before the first frame), or whose sound runs out before the end its file had
// when the piece opened it, fails the export, naming it: a missing end is never written
// as silence. A stretch of a file that does not decode (damage in its middle) leaves the
// export to be made, and is kept (undecodedSound) for its end to name with the file.
//
// Failure: no error stops the GUI, and no exception leaves a thread of the export; a
// failed export (a piece cannot be written or there is no memory for it, a piece or mix
// written cannot be read back whole for the mix or its sound runs out while it is mixed,
// the disk is or would be full, a frame cannot be made, a photo no longer reads, the target
// exists or cannot be written) ends finished with isFailed() and a reason in errorString()
// that names the piece or photo, and leaves no target and no temporary file. A show with
// sound is never written without it, or with part of it silenced.

#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/MusicConverter.h"
#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"
#include "Fenmoor/Source/Convert/UndecodedSound.h"
#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "Fenmoor/Source/Convert/WrittenPieces.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Guarded.h"

#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PhotoDecodeReport;
class TimelineOutputMovie;

class TimelineConverter : public TimelineConverterDelegate,
                          public VCVideoConverterDelegate,
                          public std::enable_shared_from_this<TimelineConverter> {
public:
    static constexpr double kShortestPiece = 0.09;
    static constexpr size_t kMaxPlacedStreams = 20;
    // Audio pieces encoded at the same time, at most.
    static constexpr size_t kMostPieceThreads = 8;
    // Seconds: a piece up to this long waits for the picture as a float WAV file.
    static constexpr double kLongestPcmPiece = 3.0 * 3600.0;
    static const QString kAudioTempPrefix; // "CONVERT_AUDIO_TEMP_PATH_PREFIX"
    static const QString kTempPrefix; // "CONVERT_TEMP_PATH_PREFIX"

    static std::shared_ptr<TimelineConverter> create();
    ~TimelineConverter() override;

    void setFormat(const LMFFMovieFileOutputFormat& format) { format_.set(format); }
    LMFFMovieFileOutputFormat format() const { return format_.get(); }
    void setDelegate(TimelineConverterDelegate* delegate) { delegate_.store(delegate); }
    // How free room is told (the disks' own when unset); before exportToFile.
    void setFreeSpaceProbe(ExportSpace::FreeSpaceProbe probe) { freeSpace_.set(std::move(probe)); }
    // What a DVD export builds from the movie once it is written, counted in the room
    // the export needs (none by default); before exportToFile.
    void setDiscBuild(ExportSpace::DiscBuild build) { discBuild_.set(std::move(build)); }
    // Called on the piece's thread just before each sound piece is encoded, with its
    // index among the pieces encoded; what it throws fails the piece as any fault there
    // would (tests inject faults here). Before exportToFile.
    void setPieceHook(std::function<void(size_t)> hook) { pieceHook_.set(std::move(hook)); }
    // Called on the audio thread just before each written file (a piece, or a mix of
    // pieces) is opened to be placed in the mix, with its path (tests remove or damage it
    // there, or hold the export). Before exportToFile.
    void setPlaceHook(std::function<void(const QString&)> hook) { placeHook_.set(std::move(hook)); }

    void exportToFile(const QString& path);
    // The size the timeline is drawn at for an output of `format`: empty for the export
    // size itself, or, when the output's picture (its display size: a 16:9 DVD's 720 x 480
    // shows 853 x 480) is smaller, the export size fitted into it, with even sides.
    static QSizeF renderSizeFor(const QSizeF& exportSize, const LMFFMovieFileOutputFormat& format);
    void cancel();

    double progress() const;
    double audioProgress() const;
    double currentAudioProgress() const;
    bool isConvertFinished() const { return !audioJoiner_.load() && !videoConverter_.get(); }
    // What the export still does, in words for the person ("the sound of “song.m4a” to be
    // read"), as a stop waits for it; empty once finished.
    QString stillAtWork() const;
    bool isCanceled() const { return isCancel_.load(); }
    bool isFailed() const { return failed_.load(); }
    QString errorString() const { return errorString_.get(); }
    // The video converter while the video phase runs; null before and after.
    std::shared_ptr<VCVideoConverter> videoConverter() const { return videoConverter_.get(); }
    // What the reading of the photos found during the last exportToFile (null before).
    std::shared_ptr<const PhotoDecodeReport> photoDecodes() const { return photoDecodes_.get(); }
    // The sound files whose data did not decode in stretches their pieces play, found by
    // the last exportToFile so far.
    std::vector<UndecodedSound> undecodedSound() const { return undecodedSound_.get(); }
    // A piece may reach this far past the end of its file's data: the last packets of a
    // compressed stream end a little before its stated length.
    static constexpr double kPieceReachSlack = 0.25;

    void converterDidFinished(VCVideoConverter* converter) override;
    // Removes this export's own folder of pieces (on its end).
    void clearTempResource();

    double videoDuration() override;
    QImage getVideoImageAtTime(double seconds) override;
    DeferredFrame getVideoFrameAtTime(double seconds) override;
    MusicItems getMusicItemArrays() override;
    QString clipAtTime(double seconds) override;

private:
    struct AudioTimes {
        double allAudioTime = 0.0;
        double convertedAudioTime = 0.0;
        double convertingAudioTime = 0.0;
    };

    TimelineConverter();
    // Audio phase, on its own thread; then the video phase is started on the GUI thread.
    void runAudioPhase(MusicItems pieces, std::shared_ptr<VCVideoConverter> converter,
        std::shared_ptr<TimelineOutputMovie> timelineMovie);
    LMFFMovie::Ptr extractAudio(const MusicItems& pieces);
    // A piece written to its temporary file, and where it goes on the timeline. Pieces
    // wait as files: a show of thousands of pieces (a short clip looped over hours) would
    // otherwise hold thousands of open files and decoders until they are mixed.
    struct EncodedPiece {
        QString path;
        fftime position = 0;
        bool written = false;
    };
    // The audio medias of a written file, placed at `position`, for the mix. A file that
    // cannot be read back whole (gone, damaged, cut short, without sound) fails the export
    // with its reason, naming it, and gives none.
    LMFFMovie::MediaList readBack(const QString& path, fftime position);
    // Every piece encoded, several at once, each on one thread; answered in the pieces'
    // order. After a failure or a cancel the pieces not yet done stay unwritten.
    std::vector<EncodedPiece> encodePieces(
        const std::vector<std::shared_ptr<TimelineOutputMusicItem>>& pieces);
    void encodePiece(
        MusicConverter& converter, size_t index, const TimelineOutputMusicItem& piece, EncodedPiece* encoded);
    // Encodes one stretch to a fresh temporary file, records it among the written pieces
    // as `what` with the frames written, and answers its path; empty (with failed_ set
    // unless canceled) when it cannot be written.
    QString encodeStretch(MusicConverter& converter, const LMFFMovie::Ptr& movie, double from, double length,
        double fadeIn, double fadeOut, const QString& what);
    // The words naming a piece: "the sound of “song.mp3” (piece 2 of the show's sound)".
    static QString pieceWords(const TimelineOutputMusicItem& piece, size_t index);
    void startVideoPhase(const std::shared_ptr<VCVideoConverter>& converter,
        const std::shared_ptr<TimelineOutputMovie>& timelineMovie, const LMFFMovie::Ptr& audio);
    void fail(const QString& reason);
    // Ends the export at once, failed, as an export that never began.
    void endAtOnce(const std::shared_ptr<VCVideoConverter>& converter);

    fm::Guarded<LMFFMovieFileOutputFormat> format_;
    fm::Guarded<ExportSpace::FreeSpaceProbe> freeSpace_;
    fm::Guarded<ExportSpace::DiscBuild> discBuild_;
    fm::Guarded<std::function<void(size_t)>> pieceHook_;
    fm::Guarded<std::function<void(const QString&)>> placeHook_;
    // This export's own folder of pieces: made by the audio phase, removed at the end.
    fm::Guarded<QString> piecesFolder_;
    fm::Guarded<std::shared_ptr<PhotoDecodeReport>> photoDecodes_;
    fm::Guarded<std::vector<UndecodedSound>> undecodedSound_;
    std::atomic<TimelineConverterDelegate*> delegate_ {nullptr};
    MusicConverter musicConverter_; // merges
    // The files of sound written for the mix, held against what is read back from them.
    const std::shared_ptr<WrittenPieces> writtenPieces_ = std::make_shared<WrittenPieces>();
    // The converters of the pieces being encoded, and the files they open and read, so
    // that a cancel reaches them.
    fm::Guarded<std::vector<MusicConverter*>> pieceConverters_;
    fm::Guarded<std::vector<std::shared_ptr<LMMediaSource>>> piecesOpening_;
    // The file names of the pieces being read and encoded now (one entry per piece).
    fm::Guarded<QStringList> piecesReading_;
    // The video converter of the running video phase (or the one prepared for it while
    // the audio phase runs: pendingConverter_).
    fm::Guarded<std::shared_ptr<VCVideoConverter>> videoConverter_;
    fm::Guarded<std::shared_ptr<VCVideoConverter>> pendingConverter_;
    // The show is drawn in order from exportToFile until the end (GUI thread only).
    std::optional<VideoDecoding::InOrderDrawing> inOrder_;
    // The export is busy from exportToFile until the end.
    std::atomic<bool> audioJoiner_ {false};
    std::atomic<bool> hasAudio_ {false};
    std::atomic<bool> hasVideo_ {false};
    std::atomic<bool> isCancel_ {false};
    std::atomic<bool> failed_ {false};
    fm::Guarded<QString> errorString_;
    fm::Guarded<AudioTimes> audioTimes_;
    // The highest progress shown so far, so that the value never goes back.
    mutable std::atomic<double> shownProgress_ {0.0};
};
