#pragma once
// LMMediaSource: one input file and its demuxer context. It opens the file, finds how
// long each stream's data really reads (a file cut short keeps the header that tells its
// whole length; its streams last what the data holds), finds the real start time of its
// pictures, answers questions about the container (formats,
// codecs, chapters, DRM) and splits the file into medias to read (createMedias).
// Subclasses supply DVD titles, custom input I/O and subtitle files through the hooks.
//
// Threads: one reader at a time (the demuxer context is not shared); interrupt() may be
// called from any thread and makes a blocking open or read return promptly; an
// interrupted source opens no more.
// Ownership: make sources with mediaWithPath (or std::make_shared): medias keep a shared
// reference to their source. The source owns its AVFormatContext, closed on release.
// Failure: open() returns false, leaves the source closed and keeps the reason in
// lastError(); every query on a closed source returns 0, empty or null.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/core/lm_time.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class LMFFMedia;
struct LMFileMeasure;

class LMMediaSource : public std::enable_shared_from_this<LMMediaSource> {
public:
    static std::shared_ptr<LMMediaSource> mediaWithPath(const QString& path);
    explicit LMMediaSource(QString path);
    virtual ~LMMediaSource();
    LMMediaSource(const LMMediaSource&) = delete;
    LMMediaSource& operator=(const LMMediaSource&) = delete;

    // Opens the file once; a second call does nothing. False when it cannot be read as
    // media (missing, unreadable, not a known container, no streams, interrupted): an
    // interrupted source does not even try.
    bool open();
    bool isOpen() const { return formatContext_ != nullptr; }
    AVFormatContext* formatContext() const { return formatContext_.get(); }
    QString lastError() const { return lastError_; }

    QString path() const { return fullpath; }
    virtual QString name() const;
    virtual QString sourceKey() const;

    // The file as one media per kind: [video, audio] when it has both, one media when it
    // has one kind, nothing when it has neither (or cannot be opened). Each media reads
    // the file through its own source, and an interrupt of this source reaches the
    // other's too (its open included). Sources whose bytes hold several pieces (a DVD
    // title's runs) lay their medias out one after another instead. A file carrying
    // several programs (a broadcast multiplex) gives the streams of one: the program of
    // its largest picture (lm_largest_picture_service), unless `streams` names them. The
    // video media reads one video stream: the best (lm_best_stream), as the file's length
    // and its thumbnail take it; the audio media the sound tracks the clip plays
    // (lm_played_sound_tracks: all of them, or its main track alone where they are
    // alternatives).
    virtual std::vector<std::shared_ptr<LMFFMedia>> createMedias();
    std::vector<std::shared_ptr<LMFFMedia>> createMediasWithStreams(
        const std::optional<std::set<int>>& streams);

    // A new, unopened source of the same kind on the same path.
    virtual std::shared_ptr<LMMediaSource> copy() const;

    bool isDRM() const;
    fftime start_time() const;
    fftime duration() const;
    // What its header says the file lasts, when its data holds less (a file cut short);
    // 0 when the data holds what the header says.
    fftime claimedDuration() const { return claimedDuration_; }
    // What one reading of the file found (its streams' lengths, the key pictures and clock
    // steps of a stream without an index); null for a source not measured (a DVD's, one
    // read through custom I/O, one that cannot seek, one written here).
    const std::shared_ptr<const LMFileMeasure>& measure() const { return measure_; }
    // How many streams the file's opening found (its measurement's): a reading adds those
    // that appear later in the file (an MPEG transport or program stream's) after them.
    unsigned knownStreams() const { return knownStreams_; }
    // The file is one this program has just written and closed itself (a converted DVD
    // title): its lengths and its continuous clock are as its writer made them, so its
    // open does not read it through to measure it. Set before open(); a copy keeps it.
    void setWrittenHere(bool writtenHere) { writtenHere_ = writtenHere; }
    // How far the file's audio reaches towards local time `t` (microseconds from its
    // start): its packets are read, not decoded, from a second before t until one reaches
    // t. Answers t when one does, else where the last one read ends (0 when none is: the
    // file ends before that second), with the demuxer's words in lastError() when a read
    // failed rather than the file ended. The demuxer is left at the start; the medias seek
    // before they read anyway.
    fftime audioReachesTo(fftime t);
    QString formatName() const;
    QStringList codecs() const;
    int find_best_video_stream() const;
    // Records with "index", "id", "start", "stop" (microseconds) and "title" when set.
    QList<QVariantMap> find_chapters() const;
    static QString getMetadataValueForKey(const QString& key, const AVDictionary* dict);

    // Diagnostics: log lines only.
    void print_source_stream_info();
    static void logFormatContext(const AVFormatContext* context);
    static void logMedadata(const AVDictionary* dict);

    // Hooks for subclasses.
    virtual bool isDVD() const { return false; }
    virtual bool isSubtitle() const { return false; }
    virtual const std::array<uint32_t, 16>* palette() const { return nullptr; }
    virtual AVIOContext* avio_context() { return nullptr; }
    virtual int64_t filesize() const { return 0; }
    virtual std::optional<QStringList> audioNames() const { return std::nullopt; }
    virtual std::optional<QStringList> subtitleNames() const { return std::nullopt; }
    // A source whose bytes come only through avio_context: without one it does not open
    // (its path is a name for the demuxer, not a file to fall back to).
    virtual bool requiresCustomIO() const { return false; }

    // While it lives, the sources this thread opens are opened for their first picture (a
    // thumbnail): they are not measured (they last what their header says, are sought as
    // their demuxer seeks, and never wait for another thread's measuring of their file),
    // but for those whose header tells no length at all (written to a pipe: measured near
    // their end), and their streams are found from their key pictures
    // (findStreamsFromKeyPictures). The setting before it afterwards.
    class FirstPictureOnThisThread {
    public:
        FirstPictureOnThisThread();
        ~FirstPictureOnThisThread();
        FirstPictureOnThisThread(const FirstPictureOnThisThread&) = delete;
        FirstPictureOnThisThread& operator=(const FirstPictureOnThisThread&) = delete;

    private:
        bool before_;
    };
    // avformat_find_stream_info with the probe's decoders decoding key pictures only: the
    // streams' parameters are found as well from a camcorder's or a recorder's stream, for
    // a few of its pictures' decodes rather than a dozen. The same answer.
    static int findStreamsFromKeyPictures(AVFormatContext* context);

    // Makes blocking FFmpeg calls on this source give up. clearInterrupt() (on the
    // reading thread) re-arms the source; a seek then resumes reading.
    void interrupt() { interrupted_->store(true); }
    void clearInterrupt();
    bool isInterrupted() const { return interrupted_->load(); }

protected:
    // Closes the demuxer context. A subclass that owns the context's custom I/O calls it
    // in its destructor, before the I/O goes.
    void closeInput() { formatContext_.reset(); }

private:
    struct PlayedStreams {
        int video = -1;
        std::set<int> audios;
    };
    static int interruptCallback(void* opaque);
    // A new demuxer context on the file, its header read; null (the reason in lastError_)
    // when it cannot be opened.
    ff::FormatInput openInput();
    // Measures the streams of a file of its own (read from the disk and able to seek):
    // their lengths and the pictures' sizes probing did not find. False when interrupted.
    bool measureStreams(AVFormatContext* context);
    // The streams a clip of the media plays of those it opened.
    PlayedStreams playedStreams(const LMFFMedia& media);
    // The video stream a clip of the file shows (of its service, in a multiplex); -1 when
    // it has none.
    static int playedVideoStream(AVFormatContext* context);
    // The file's measurement (LMFileMeasure), kept or made now; null when interrupted, when
    // it cannot be made, or when the one kept does not fit the streams found.
    std::shared_ptr<const LMFileMeasure> obtainMeasure(AVFormatContext* context);
    // Whether the measurement has the context's `known` streams (those its opening found),
    // of their kinds, in their order.
    static bool fits(const LMFileMeasure& measure, const AVFormatContext* context, unsigned known);
    // Each audio and video stream as long as its data reads, not as its header says: a
    // file cut short lasts what it holds, one written without its length what it holds.
    void applyMeasure(AVFormatContext* context, const LMFileMeasure& measure);
    // Where the measured streams start (microseconds): the file's start, but in a
    // multiplex, the start of the service measured.
    static fftime measuredStart(const AVFormatContext* context, const LMFileMeasure& measure);
    void applyRealStartTime(AVFormatContext* context);
    void probeStreamDurations(AVFormatContext* context);

    ff::FormatInput formatContext_;
    QString fullpath;
    QString lastError_;
    fftime claimedDuration_ = 0;
    bool writtenHere_ = false;
    unsigned knownStreams_ = 0;
    std::shared_ptr<const LMFileMeasure> measure_;
    // Shared with the source that reads the other streams of the same file
    // (createMediasWithStreams), so that one interrupt reaches both; set before either is
    // read.
    std::shared_ptr<std::atomic<bool>> interrupted_ = std::make_shared<std::atomic<bool>>(false);
};
