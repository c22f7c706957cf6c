#pragma once
// MovieConversion: the timeline's conversion to one movie file as the export coordinator
// drives it: a format, a frame and sound source, a target path; then it is polled until
// it has finished, and cancelled when the person closes the progress window. The
// application's form is TimelineMovieConversion, over the timeline export
// (TimelineConverter); tests put a fake in its place.
//
// Threads: GUI thread, except progress and the state queries (any thread).

#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/TimelineConverterDelegate.h"
#include "Fenmoor/Source/Convert/UndecodedSound.h"
#include "QuorvinMedia/core/lm_format.h"

#include <QString>

#include <functional>
#include <memory>

class PhotoDecodeReport;
class TimelineConverter;

class MovieConversion {
public:
    virtual ~MovieConversion() = default;
    virtual void setFormat(const LMFFMovieFileOutputFormat& format) = 0;
    // A DVD's build after the movie (its title), for the room the export needs; before
    // exportToFile.
    virtual void setDiscBuild(const ExportSpace::DiscBuild& /*build*/) { }
    // Starts on threads of its own and returns at once. The source is shared so that
    // it outlives every frame the conversion still asks for.
    virtual void exportToFile(const QString& path, std::shared_ptr<TimelineConverterDelegate> source) = 0;
    virtual bool isConvertFinished() const = 0;
    // Finished without its file; errorString says why.
    virtual bool isFailed() const = 0;
    virtual QString errorString() const = 0;
    virtual double progress() const = 0;
    // Harmless once finished.
    virtual void cancel() = 0;
    // What it still does, in words for the person ("the sound of “song.m4a” to be read"),
    // while a stop waits for it; empty when nothing (or when it cannot tell).
    virtual QString stillAtWork() const { return {}; }
    // What the reading of the movie's photos has found so far (TimelineConverter's
    // photoDecodes); none before exportToFile.
    virtual std::shared_ptr<const PhotoDecodeReport> photoDecodes() const { return nullptr; }
    // The sound files whose data did not decode in stretches the movie plays
    // (TimelineConverter's undecodedSound); none before exportToFile.
    virtual std::vector<UndecodedSound> undecodedSound() const { return {}; }
};

using MovieConversionFactory = std::function<std::unique_ptr<MovieConversion>()>;

class TimelineMovieConversion : public MovieConversion {
public:
    TimelineMovieConversion();
    ~TimelineMovieConversion() override;

    void setFormat(const LMFFMovieFileOutputFormat& format) override;
    void setDiscBuild(const ExportSpace::DiscBuild& build) override;
    void exportToFile(const QString& path, std::shared_ptr<TimelineConverterDelegate> source) override;
    bool isConvertFinished() const override;
    bool isFailed() const override;
    QString errorString() const override;
    double progress() const override;
    void cancel() override;
    QString stillAtWork() const override;
    std::shared_ptr<const PhotoDecodeReport> photoDecodes() const override;
    std::vector<UndecodedSound> undecodedSound() const override;

    const std::shared_ptr<TimelineConverter>& converter() const { return converter_; }

private:
    std::shared_ptr<TimelineConverter> converter_;
    std::shared_ptr<TimelineConverterDelegate> source_;
};
