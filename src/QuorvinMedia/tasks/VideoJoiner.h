#pragma once
// VideoJoiner: a job that joins movies into one, run by the helper program Brindlet
// ("Brindlet joiner <job file>"). The job is a keyed archive whose root object is the
// joiner: "path" (the joined movie) and "tracks", each a VideoJoinerItem with "path"
// (a source movie), "position" (where it starts in the joined movie, seconds) and
// "rate" (its playback rate).
//
// exportMovie writes the job into a file made exclusively (QTemporaryFile) in the
// folder "Video--Joiner--Temp" of the private temporary root, runs the helper, waits
// for it, removes the file, and answers whether the helper succeeded (started, ended
// normally, exit code 0) and the joined movie exists.
//
// Threads: the fields are Guarded values (any thread); exportMovie blocks its caller.
// Ownership: shared; tracks are replaced as a whole list.
// Failure: joinerWithPath gives null for a file that is missing or not a job (logged);
// exportMovie gives false with a log line; nothing is thrown.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class VideoJoinerItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(VideoJoinerItem)

public:
    VideoJoinerItem() = default;
    VideoJoinerItem(QString path, double position, double rate);

    QString path() const { return path_.get(); }
    void setPath(const QString& p) { path_.set(p); }
    double position() const { return position_.load(); }
    void setPosition(double v) { position_.store(v); }
    double rate() const { return rate_.load(); }
    void setRate(double v) { rate_.store(v); }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    fm::Guarded<QString> path_;
    std::atomic<double> position_ {0.0};
    std::atomic<double> rate_ {0.0};
};

FM_REGISTER_ARCHIVABLE(VideoJoinerItem)

class VideoJoiner : public fm::Archivable, public std::enable_shared_from_this<VideoJoiner> {
    FM_ARCHIVABLE_CLASS(VideoJoiner)

public:
    using Tracks = std::vector<std::shared_ptr<VideoJoinerItem>>;

    static constexpr const char* kTaskName = "joiner";
    static constexpr const char* kTempPrefix = "Video--Joiner--Temp";

    static std::shared_ptr<VideoJoiner> create() { return std::make_shared<VideoJoiner>(); }
    // Reads a job file; null when it cannot be read as one.
    static std::shared_ptr<VideoJoiner> joinerWithPath(const QString& path);

    QString path() const { return path_.get(); }
    void setPath(const QString& p) { path_.set(p); }
    Tracks tracks() const { return tracks_.get(); }
    void setTracks(Tracks t) { tracks_.set(std::move(t)); }
    // Appends a track (a new list with the item added).
    void join(const QString& path, double position, double rate);

    // The job's archive bytes (empty when it cannot be archived).
    QByteArray archivedData() const;
    // The name pattern of a job file: the folder in the private temporary root, then
    // "Video--Joiner--Temp-<pid>-XXXXXX". Empty when the folder cannot be made safe.
    static QString tempFilePath();
    bool exportMovie();

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    fm::Guarded<QString> path_;
    fm::Guarded<Tracks> tracks_;
};

FM_REGISTER_ARCHIVABLE(VideoJoiner)
