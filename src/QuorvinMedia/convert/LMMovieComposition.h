#pragma once
// LMMovieComposition: one movie file made from single streams (tracks) of other media
// files, each placed at a position on the output time line, without decoding: packets
// are read, retimed and written in one-second slices of output time, so the muxer's
// interleaving queue stays short. LMMovieCompositionTrack is one such stream.
//
// Threads: exportToFile runs on the caller's thread; cancel() and progress() may come
// from any thread. Tracks are set up before an export and not changed during it.
// Ownership: shared; each track owns its own opened source.
// Failure: exportToFile returns false with lastError(): an unknown container, an output
// that is one of the inputs (refused before anything is touched), an output that cannot
// be opened, a header or packet that cannot be written, a cancel. Nothing is left
// behind at the path then. A track without a usable stream is left out (map −1).

#include "QuorvinMedia/demux/LMMediaSource.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class LMMovieCompositionTrack : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(LMMovieCompositionTrack)

public:
    using Ptr = std::shared_ptr<LMMovieCompositionTrack>;

    static Ptr track();
    // One track per stream of the file, each with a source of its own; empty when the
    // file has no streams or cannot be opened.
    static std::vector<Ptr> tracksWithPath(const QString& path);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    std::shared_ptr<LMMediaSource> source() const { return source_; }
    QString path() const { return path_; }
    // Makes a new, unopened source on the path.
    void setPath(const QString& path);
    int32_t track_index() const { return track_; }
    void setTrack(int32_t index) { track_ = index; }
    int32_t map() const { return map_; }
    void setMap(int32_t index) { map_ = index; }
    double position() const { return position_; }
    void setPosition(double seconds) { position_ = seconds; }
    // Stored and archived; the export does not apply it.
    double rate() const { return rate_; }
    void setRate(double rate) { rate_ = rate; }
    QString languageCode() const { return languageCode_; }
    void setLanguageCode(const QString& code) { languageCode_ = code; }
    double dts() const { return dts_; }
    bool finished() const { return finished_; }

    bool open();
    double duration() const;
    double startTime() const;
    AVStream* avstream();
    const AVCodecParameters* codecParameters();
    int codecID();
    int mediaType();
    bool isVideo() { return mediaType() == AVMEDIA_TYPE_VIDEO; }
    bool isAudio() { return mediaType() == AVMEDIA_TYPE_AUDIO; }
    bool isSubtitle() { return mediaType() == AVMEDIA_TYPE_SUBTITLE; }

    bool readSourceFrame(AVPacket* packet);
    // The next packet of this track's stream (others are dropped); false at the end.
    bool readFrame(AVPacket* packet);
    // Back to the start of the source for a new export.
    void rewind();

private:
    std::shared_ptr<LMMediaSource> source_;
    QString path_;
    int32_t track_ = 0;
    int32_t map_ = -1;
    double position_ = 0.0;
    double rate_ = 1.0;
    QString languageCode_;
    double dts_ = 0.0;
    bool finished_ = false;
};
FM_REGISTER_ARCHIVABLE(LMMovieCompositionTrack)

class LMMovieComposition {
public:
    using TrackList = std::vector<LMMovieCompositionTrack::Ptr>;

    LMMovieComposition();

    TrackList tracks() const { return tracks_.get(); }
    // A new track on the file's first stream at that position, appended.
    LMMovieCompositionTrack::Ptr insert(const QString& path, double position, double rate);
    void insertTrack(const LMMovieCompositionTrack::Ptr& track);

    double progress() const;
    void cancel() { is_cancelled.store(true); }
    double total_duration() const { return total_duration_.load(); }
    double export_duration() const { return export_duration_.load(); }
    QString lastError() const { return lastError_.get(); }

    bool exportToFile(const QString& path);

private:
    fm::Guarded<TrackList> tracks_;
    std::atomic<bool> is_cancelled {false};
    std::atomic<double> total_duration_ {0.0};
    std::atomic<double> export_duration_ {0.0};
    fm::Guarded<QString> lastError_;
};
